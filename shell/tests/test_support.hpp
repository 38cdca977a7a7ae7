/*
 * Helpers shared by the shell tests. They read files and convert between bytes and text, build an
 * AssetStore in memory from key and byte pairs through a perfect hash, and send one request to a
 * scheme handler, returning its response. OwnedStore keeps the files, entries, keys and slots its
 * AssetStore points into, so the store is usable only while the OwnedStore lives. ask pairs a
 * CaptureSink with a promise so that a handler answering through its Responder comes back as a
 * plain return value.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "asset_store.hpp"
#include "morlix/platform/scheme.hpp"
#include "perfect_hash.hpp"

namespace morlix::shell::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // Reads through the stream buffer to the end in binary mode, so every byte is kept as it is,
  // whitespace included.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Every file of a built UI folder by its asset key.
inline std::map<std::string, Bytes> ui_files(const std::filesystem::path& dist) {
  std::map<std::string, Bytes> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dist)) {
    if (e.is_regular_file()) {
      // The key is the path relative to dist with forward slashes and a leading slash, so
      // dist/assets/app.css becomes "/assets/app.css".
      files["/" + std::filesystem::relative(e.path(), dist).generic_string()] = read_file(e.path());
    }
  }
  return files;
}

// A store built at run time from (key, bytes) pairs; owns everything it points at.
class OwnedStore {
 public:
  explicit OwnedStore(std::map<std::string, Bytes> files) : files_(std::move(files)) {
    for (const auto& [key, bytes] : files_) {
      // entries_ and keys_ hold views into files_, which is not changed after this loop, so these
      // views stay valid for the object's life.
      entries_.push_back({key, bytes});
      keys_.push_back(key);
    }
    auto hash = find_perfect_hash(keys_);
    // With no perfect hash over these keys, construction throws, so the failure shows up here
    // rather than at a later lookup.
    if (!hash) throw std::runtime_error("no perfect hash");
    slots_ = hash->slots;
    store_ = AssetStore(AssetTable{entries_, slots_, hash->seed, {}, {}});
  }
  // Copying is deleted because a copy's AssetStore would still point into the original's members.
  OwnedStore(const OwnedStore&) = delete;
  OwnedStore& operator=(const OwnedStore&) = delete;

  static std::unique_ptr<OwnedStore> of_files(const std::map<std::string, std::string>& files) {
    std::map<std::string, Bytes> bytes;
    for (const auto& [key, content] : files) bytes[key] = bytes_of(content);
    return std::make_unique<OwnedStore>(std::move(bytes));
  }

  const AssetStore& store() const noexcept { return store_; }

 private:
  std::map<std::string, Bytes> files_;
  std::vector<StoredAsset> entries_;
  std::vector<std::string_view> keys_;
  std::vector<std::int32_t> slots_;
  AssetStore store_;
};

// Hands a response back to the test through a future.
class CaptureSink final : public platform::ResponseSink {
 public:
  explicit CaptureSink(std::promise<platform::SchemeResponse>& promise) : promise_(promise) {}
  void deliver(platform::SchemeResponse response) override {
    promise_.set_value(std::move(response));
  }

 private:
  std::promise<platform::SchemeResponse>& promise_;
};

// The answer a scheme handler gives to one request, waited for.
inline platform::SchemeResponse ask(const platform::SchemeHandler& handler,
                                    platform::SchemeRequest request) {
  std::promise<platform::SchemeResponse> promise;
  auto answer = promise.get_future();
  handler(std::move(request), platform::Responder(std::make_unique<CaptureSink>(promise)));
  // Blocks until the handler delivers a response; a handler that never answers leaves the test
  // waiting here.
  return answer.get();
}

inline std::string header(const platform::SchemeResponse& r, std::string_view name) {
  for (const auto& [n, v] : r.headers) {
    if (n == name) return v;
  }
  // A marker rather than an empty string, so a missing header and an empty one look different in a
  // failure.
  return "<missing>";
}

}  // namespace morlix::shell::testing
