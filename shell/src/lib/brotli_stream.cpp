/*
 * Decompresses one whole Brotli stream with the streaming decoder. It copies the input in
 * fixed-size chunks and appends each chunk of output to the result. The decoder allocates through
 * per-thread callbacks backed by a small best-fit cache of freed blocks, so a thread that decodes
 * again reuses the same memory. Each block keeps its size in a header placed just before the
 * pointer handed out.
 */
#include "brotli_stream.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

namespace morlix::shell {
namespace {

// The decoder's working memory (its ring buffer, up to the window size, and its tables) is kept
// per thread and reused by the next request; only the result buffer is fresh every time. Without
// this, a ring buffer just above the allocator's mmap threshold is mapped, faulted in and unmapped
// on every request, which costs more than the decoding itself.
class DecoderMemory {
 public:
  DecoderMemory() = default;
  DecoderMemory(const DecoderMemory&) = delete;
  DecoderMemory& operator=(const DecoderMemory&) = delete;
  ~DecoderMemory() {
    for (Header* h : spare_) std::free(h);
  }

  // Best fit: the smallest spare block of at least size bytes is chosen. For example, with spares
  // of 64 KiB and 1 MiB, a request for 48 KiB takes the whole 64 KiB block.
  void* take(std::size_t size) {
    auto best = spare_.end();
    for (auto it = spare_.begin(); it != spare_.end(); ++it) {
      if ((*it)->size >= size && (best == spare_.end() || (*it)->size < (*best)->size)) best = it;
    }
    Header* h = nullptr;
    if (best != spare_.end()) {
      h = *best;
      spare_.erase(best);
      spare_bytes_ -= h->size;
    } else {
      // A new block is the header plus size bytes, and its recorded size is what later requests
      // are matched against.
      h = static_cast<Header*>(std::malloc(sizeof(Header) + size));
      if (!h) return nullptr;
      h->size = size;
    }
    // The caller's pointer starts just past the header, and alignas on Header keeps that pointer
    // max-aligned.
    return h + 1;
  }

  void give(void* p) {
    if (!p) return;
    Header* h = static_cast<Header*>(p) - 1;
    // Past 16 spare blocks, or past 8 MiB kept in total, a returned block is freed instead of
    // cached.
    if (spare_.size() >= kMaxBlocks || spare_bytes_ + h->size > kMaxBytes) {
      std::free(h);
      return;
    }
    spare_bytes_ += h->size;
    spare_.push_back(h);
  }

 private:
  struct alignas(std::max_align_t) Header {
    std::size_t size;
  };
  static constexpr std::size_t kMaxBlocks = 16;
  static constexpr std::size_t kMaxBytes = std::size_t{8} << 20;

  std::vector<Header*> spare_;
  std::size_t spare_bytes_ = 0;
};

// Each thread has its own cache, so take and give need no lock. Blocks still cached are freed when
// the thread ends.
thread_local DecoderMemory decoder_memory;

void* take_memory(void*, std::size_t size) { return decoder_memory.take(size); }
void give_memory(void*, void* p) { decoder_memory.give(p); }

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const noexcept { BrotliDecoderDestroyInstance(s); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

}  // namespace

std::optional<std::vector<std::uint8_t>> decompress_brotli(std::span<const std::uint8_t> stream) {
  // The decoder is created and destroyed inside this call, so its blocks always return to the
  // cache of the thread that gave them out.
  Decoder decoder{BrotliDecoderCreateInstance(take_memory, give_memory, nullptr)};
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(stream.size());
  std::array<std::uint8_t, kBrotliChunkBytes> in_buf{};
  std::array<std::uint8_t, kBrotliChunkBytes> out_buf{};

  std::size_t consumed = 0;
  std::size_t avail_in = 0;
  const std::uint8_t* next_in = in_buf.data();
  for (;;) {
    // A new chunk is copied only once the decoder has taken every byte of the last one. For
    // example, a 10000-byte stream is fed as 4096, 4096 and then 1808 bytes.
    if (avail_in == 0 && consumed < stream.size()) {
      const std::size_t n = std::min(in_buf.size(), stream.size() - consumed);
      std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(consumed), n, in_buf.begin());
      consumed += n;
      avail_in = n;
      next_in = in_buf.data();
    }
    std::size_t avail_out = out_buf.size();
    std::uint8_t* next_out = out_buf.data();
    const BrotliDecoderResult r = BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in,
                                                                &avail_out, &next_out, nullptr);
    // The bytes written by this call are kept before the result is examined, including the final
    // bytes on success.
    out.insert(out.end(), out_buf.begin(),
               out_buf.begin() + static_cast<std::ptrdiff_t>(out_buf.size() - avail_out));
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // A finished stream with input still buffered or not yet copied counts as stray bytes.
        if (avail_in != 0 || consumed != stream.size()) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        // The next turn hands the decoder an empty output buffer, and the input it has not taken
        // stays in avail_in.
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // Asking for more input when nothing is left to copy means the stream was cut short.
        if (consumed == stream.size()) return std::nullopt;  // truncated
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace morlix::shell
