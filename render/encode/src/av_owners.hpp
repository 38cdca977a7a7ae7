/*
 * Wraps FFmpeg's C allocations in unique_ptr deleters, plus a small owner for option dictionaries,
 * so each object is released once on whatever path a function returns. The deleters that call
 * FFmpeg's pointer-to-pointer free functions pass the address of their own parameter, so the null
 * that FFmpeg writes back touches only that copy. av_error_text turns FFmpeg's negative return
 * codes into readable text.
 */
#pragma once
// Owners for FFmpeg's C objects, so every exit path frees them.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace morlix::render::encode {

struct CodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
// An output context owns its file handle too: close it before freeing.
struct OutputContextFree {
  void operator()(AVFormatContext* f) const {
    // AVFMT_NOFILE formats never open a file, so pb is closed only for formats that do.
    // avformat_free_context does not close pb itself, so the close must come first.
    if (f->pb != nullptr && (f->oformat->flags & AVFMT_NOFILE) == 0) avio_closep(&f->pb);
    avformat_free_context(f);
  }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextFree>;

// Cannot be copied, since two copies would free the same list. out() lets avcodec_open2 and
// avformat_write_header replace the list with the entries they did not use, and the destructor
// frees whatever is left.
class Dictionary {
 public:
  Dictionary() = default;
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;
  ~Dictionary() { av_dict_free(&dict_); }
  void set(const char* key, const std::string& value) {
    // With flags 0 the value is copied, and setting a key again replaces its earlier value.
    av_dict_set(&dict_, key, value.c_str(), 0);
  }
  AVDictionary** out() { return &dict_; }

 private:
  AVDictionary* dict_ = nullptr;
};

inline std::string av_error_text(int code) {
  // The buffer is zero-filled, so it is a valid empty string even if nothing is written into it.
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace morlix::render::encode
