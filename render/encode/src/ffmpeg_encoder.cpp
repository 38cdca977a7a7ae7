// H.264 (libx264) and AAC into an MP4 whose index comes first, through FFmpeg's libraries.
// The MP4 muxer rewrites its own output to move the index to the front, so it writes to a
// private temporary file that is read back and removed.
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

#include "av_owners.hpp"
#include "morlix/render/stages.hpp"
#include "temp_file.hpp"

namespace morlix::render {
namespace {

using encode::av_error_text;

// The AAC bit rate in bits per second, used for the stereo track.
constexpr int kAudioBitRate = 192000;

// Moves through the states fresh, then open, then finished, and any failure leaves it broken. Each
// public method checks the state first, so a call out of order returns an error instead of
// touching FFmpeg objects that were freed or never made. The expected order is open once,
// push_frame repeatedly, then finish once.
class FfmpegEncoder final : public VideoEncoder {
 public:
  explicit FfmpegEncoder(EncoderOptions options) : options_(std::move(options)) {}

  Status open(int width, int height, int fps, const AudioTrack& audio) override {
    if (state_ != State::fresh)
      return fail(ErrorCode::internal, "The video encoder was already opened.");
    // Even dimensions are required because YUV 4:2:0 halves both chroma dimensions.
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0 || fps <= 0 || fps > 240) {
      return fail(ErrorCode::internal, "The video size or frame rate is not one H.264 can carry.");
    }
    // Rejects anything but one or two channels at 8..192 kHz. The interleaved samples must also
    // divide evenly into frames; for example, 3 floats with 2 channels are refused.
    if (audio.channels < 1 || audio.channels > 2 || audio.sample_rate < 8000 ||
        audio.sample_rate > 192000 ||
        audio.samples.size() % static_cast<std::size_t>(audio.channels) != 0) {
      return fail(ErrorCode::internal, "The sound track's format is not usable.");
    }
    width_ = width;
    height_ = height;
    fps_ = fps;
    // While the steps below run, a half-built encoder cannot be reopened or fed frames; abort_with
    // also drops the container and the temporary file.
    state_ = State::broken;  // until everything below has worked
    // The order matters. open_video and open_audio read the container's GLOBALHEADER flag and add
    // streams to it, and start_file writes a header that must list both streams.
    if (auto s = open_output(); !s) return abort_with(s);
    if (auto s = open_video(); !s) return abort_with(s);
    if (auto s = open_audio(); !s) return abort_with(s);
    if (auto s = convert_audio(audio); !s) return abort_with(s);
    if (auto s = start_file(); !s) return abort_with(s);
    state_ = State::open;
    return {};
  }

  Status push_frame(std::span<const std::uint8_t> rgba) override {
    if (state_ != State::open) return fail(ErrorCode::internal, "The video encoder is not open.");
    const std::size_t stride = static_cast<std::size_t>(width_) * 4;
    // Frames must be tightly packed RGBA, width * 4 bytes per row; a 1920 x 1080 frame is
    // 8,294,400 bytes.
    if (rgba.size() != stride * static_cast<std::size_t>(height_)) {
      return fail(ErrorCode::internal, "A video frame has the wrong size.");
    }
    AVFrame* frame = video_frame_.get();
    // The encoder may still hold a reference to the previous frame's buffers, so this gives the
    // frame its own buffers again before they are overwritten.
    if (int rc = av_frame_make_writable(frame); rc < 0) return abort_with(av_failure("frame", rc));
    const std::uint8_t* planes[1] = {rgba.data()};
    const int strides[1] = {static_cast<int>(stride)};
    sws_scale(sws_.get(), planes, strides, 0, height_, frame->data, frame->linesize);
    // pts counts frames in the 1 / fps time base, so frame n is shown at n / fps seconds.
    frame->pts = frames_++;
    if (auto s = encode(video_.get(), video_stream_, frame); !s) return abort_with(s);
    // Keep the sound level with the picture so the muxer interleaves without buffering.
    if (auto s = encode_audio(audio_samples_for(frames_), false); !s) return abort_with(s);
    return {};
  }

  Result<std::vector<std::uint8_t>> finish() override {
    if (state_ != State::open) return fail(ErrorCode::internal, "The video encoder is not open.");
    // Marked broken before any work, so both a failure and a second call end in an error.
    state_ = State::broken;
    if (frames_ == 0) return abort_with(fail(ErrorCode::internal, "The video has no frames."));
    // Drain the video, then the rest of the sound with its short final frame, then the audio
    // encoder, and only then write the trailer. The trailer is where faststart rewrites the file.
    if (auto s = encode(video_.get(), video_stream_, nullptr); !s) return abort_with(s);
    if (auto s = encode_audio(audio_samples_for(frames_), true); !s) return abort_with(s);
    if (auto s = encode(audio_.get(), audio_stream_, nullptr); !s) return abort_with(s);
    if (int rc = av_write_trailer(format_.get()); rc < 0)
      return abort_with(av_failure("trailer", rc));
    // The deleter closes pb, so every byte is in the file before it is read back.
    format_.reset();  // closes the file
    std::ifstream in(file_->path(), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    // Reading to the end sets eofbit, so only a failure other than reaching the end counts as an
    // error.
    if (!in.good() && !in.eof())
      return abort_with(fail(ErrorCode::internal, "The encoded video could not be read."));
    // Removes the temporary file once its bytes are in memory.
    file_.reset();
    state_ = State::finished;
    return bytes;
  }

 private:
  enum class State { fresh, open, finished, broken };

  static std::unexpected<Error> av_failure(const char* step, int code) {
    return fail(ErrorCode::internal,
                std::string("Video encoding failed (") + step + "): " + av_error_text(code));
  }

  // Drops the container and the temporary file at once and passes the error on.
  std::unexpected<Error> abort_with(const Status& status) {
    // The container is dropped before the file so that the file is closed before it is removed.
    format_.reset();
    file_.reset();
    state_ = State::broken;
    return std::unexpected(status.error());
  }

  Status open_output() {
    // The muxer's faststart pass rewrites its output file, which is why the output goes to a
    // temporary file rather than to memory.
    auto file = encode::TempFile::create(".mp4");
    if (!file) return std::unexpected(file.error());
    file_.emplace(std::move(*file));
    AVFormatContext* raw = nullptr;
    const std::string path = file_->path().string();
    // Naming "mp4" picks the muxer directly instead of guessing it from the file name. The path is
    // only recorded here; start_file opens the file.
    if (int rc = avformat_alloc_output_context2(&raw, nullptr, "mp4", path.c_str()); rc < 0) {
      return av_failure("container", rc);
    }
    format_.reset(raw);
    // One packet is allocated here and reused by encode for every stream.
    packet_.reset(av_packet_alloc());
    if (!packet_) return fail(ErrorCode::internal, "Out of memory while encoding the video.");
    return {};
  }

  Status open_video() {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr)
      return fail(ErrorCode::engine_unavailable, "FFmpeg was built without libx264.");
    video_.reset(avcodec_alloc_context3(codec));
    if (!video_) return fail(ErrorCode::internal, "Out of memory while encoding the video.");
    AVCodecContext* c = video_.get();
    c->width = width_;
    c->height = height_;
    // A time base of 1 / fps makes each pts a plain frame index.
    c->time_base = AVRational{1, fps_};
    c->framerate = AVRational{fps_, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // At 30 fps this is a key frame every 60 frames.
    c->gop_size = fps_ * 2;  // a key frame every two seconds keeps seeking snappy
    c->thread_count = options_.threads;
    // These colour tags must agree with the limited-range BT.709 conversion that sws is set up
    // with below.
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    // MP4 stores codec headers in the stream's extradata, not in the packets.
    if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0)
      c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // avcodec_open2 takes the options it recognises and leaves the rest in the dictionary, which
    // is freed without an error.
    encode::Dictionary opts;
    opts.set("preset", options_.preset);
    opts.set("crf", std::to_string(options_.crf));
    if (!options_.tune.empty()) opts.set("tune", options_.tune);
    if (!options_.x264_params.empty()) opts.set("x264-params", options_.x264_params);
    opts.set("profile", "high");
    if (int rc = avcodec_open2(c, codec, opts.out()); rc < 0) return av_failure("H.264 set-up", rc);

    video_stream_ = avformat_new_stream(format_.get(), nullptr);
    if (video_stream_ == nullptr)
      return fail(ErrorCode::internal, "Out of memory while encoding the video.");
    // The muxer may change the stream's time base when the header is written, which is why encode
    // rescales each packet.
    video_stream_->time_base = c->time_base;
    video_stream_->avg_frame_rate = c->framerate;
    if (int rc = avcodec_parameters_from_context(video_stream_->codecpar, c); rc < 0) {
      return av_failure("H.264 parameters", rc);
    }

    video_frame_.reset(av_frame_alloc());
    if (!video_frame_) return fail(ErrorCode::internal, "Out of memory while encoding the video.");
    video_frame_->format = AV_PIX_FMT_YUV420P;
    video_frame_->width = width_;
    video_frame_->height = height_;
    // Alignment 0 lets FFmpeg choose the plane alignment and linesize.
    if (int rc = av_frame_get_buffer(video_frame_.get(), 0); rc < 0) return av_failure("frame", rc);

    sws_.reset(sws_getContext(width_, height_, AV_PIX_FMT_RGBA, width_, height_, AV_PIX_FMT_YUV420P,
                              SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!sws_) return fail(ErrorCode::internal, "The colour converter could not be set up.");
    // Full-range sRGB in, BT.709 limited range out, as the stream is tagged.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // In these arguments 1 marks the full-range input and 0 the limited-range output. Brightness
    // is 0, and contrast and saturation are 1 << 16, which is 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(sws_.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    return {};
  }

  Status open_audio() {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (codec == nullptr)
      return fail(ErrorCode::engine_unavailable, "FFmpeg was built without an AAC encoder.");
    audio_.reset(avcodec_alloc_context3(codec));
    if (!audio_) return fail(ErrorCode::internal, "Out of memory while encoding the video.");
    AVCodecContext* c = audio_.get();
    // Planar float, which matches the separate left_ and right_ planes that encode_audio copies
    // from.
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // The output is always 48 kHz stereo whatever the input track is; convert_audio resamples to
    // match.
    c->sample_rate = kAudioSampleRate;
    c->time_base = AVRational{1, kAudioSampleRate};
    c->bit_rate = kAudioBitRate;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (int rc = av_channel_layout_copy(&c->ch_layout, &stereo); rc < 0)
      return av_failure("AAC", rc);
    if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0)
      c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Intensity and mid/side stereo coding move quantisation error between the channels and
    // lift low-frequency peaks up to 1.7 dB past the mix's true-peak ceiling; at this bit rate
    // plain left/right coding loses nothing audible.
    encode::Dictionary opts;
    opts.set("aac_is", "0");
    opts.set("aac_ms", "0");
    if (int rc = avcodec_open2(c, codec, opts.out()); rc < 0) return av_failure("AAC set-up", rc);

    audio_stream_ = avformat_new_stream(format_.get(), nullptr);
    if (audio_stream_ == nullptr)
      return fail(ErrorCode::internal, "Out of memory while encoding the video.");
    audio_stream_->time_base = c->time_base;
    if (int rc = avcodec_parameters_from_context(audio_stream_->codecpar, c); rc < 0) {
      return av_failure("AAC parameters", rc);
    }

    audio_frame_.reset(av_frame_alloc());
    if (!audio_frame_) return fail(ErrorCode::internal, "Out of memory while encoding the video.");
    audio_frame_->format = AV_SAMPLE_FMT_FLTP;
    audio_frame_->sample_rate = kAudioSampleRate;
    // frame_size is set by avcodec_open2 above. Every full audio frame carries exactly this many
    // samples, and encode_audio lowers nb_samples only for the final short frame.
    audio_frame_->nb_samples = c->frame_size;
    if (int rc = av_channel_layout_copy(&audio_frame_->ch_layout, &stereo); rc < 0) {
      return av_failure("AAC", rc);
    }
    if (int rc = av_frame_get_buffer(audio_frame_.get(), 0); rc < 0) return av_failure("frame", rc);
    return {};
  }

  // Brings the whole track to 48 kHz planar stereo up front; it is a few megabytes at most.
  Status convert_audio(const AudioTrack& audio) {
    // Counts samples per channel, since the input is interleaved. An empty track leaves left_ and
    // right_ empty, and encode_audio then fills the whole length with silence.
    const int in_samples =
        static_cast<int>(audio.samples.size() / static_cast<std::size_t>(audio.channels));
    if (in_samples == 0) return {};
    AVChannelLayout in_layout{};
    // A one-channel input gets the default mono layout, and swr spreads it to both output
    // channels.
    av_channel_layout_default(&in_layout, audio.channels);
    AVChannelLayout out_layout = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* raw = nullptr;
    if (int rc = swr_alloc_set_opts2(&raw, &out_layout, AV_SAMPLE_FMT_FLTP, kAudioSampleRate,
                                     &in_layout, AV_SAMPLE_FMT_FLT, audio.sample_rate, 0, nullptr);
        rc < 0) {
      return av_failure("sound conversion", rc);
    }
    encode::SwrPtr swr(raw);
    if (int rc = swr_init(swr.get()); rc < 0) return av_failure("sound conversion", rc);
    // swr's estimate plus a tenth of a second of room for the samples that the flush below
    // releases; at 48 kHz that room is 4800 samples.
    const int capacity = swr_get_out_samples(swr.get(), in_samples) + kAudioSampleRate / 10;
    left_.assign(static_cast<std::size_t>(capacity), 0.0f);
    right_.assign(static_cast<std::size_t>(capacity), 0.0f);
    std::uint8_t* out[2] = {reinterpret_cast<std::uint8_t*>(left_.data()),
                            reinterpret_cast<std::uint8_t*>(right_.data())};
    const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(audio.samples.data())};
    const int converted = swr_convert(swr.get(), out, capacity, in, in_samples);
    if (converted < 0) return av_failure("sound conversion", converted);
    // Flushed samples are appended after the converted ones; if 47,990 were converted, the flush
    // writes from index 47,990 onwards.
    std::uint8_t* tail[2] = {out[0] + static_cast<std::size_t>(converted) * sizeof(float),
                             out[1] + static_cast<std::size_t>(converted) * sizeof(float)};
    // A null input drains the resampler's buffered delay.
    const int flushed = swr_convert(swr.get(), tail, capacity - converted, nullptr, 0);
    if (flushed < 0) return av_failure("sound conversion", flushed);
    // Trims both planes to the number of samples actually produced.
    left_.resize(static_cast<std::size_t>(converted + flushed));
    right_.resize(static_cast<std::size_t>(converted + flushed));
    return {};
  }

  Status start_file() {
    const std::string path = file_->path().string();
    if (int rc = avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE); rc < 0) {
      return av_failure("file", rc);
    }
    encode::Dictionary opts;
    // faststart moves the index to the front of the file when the trailer is written.
    opts.set("movflags", "+faststart");
    if (int rc = avformat_write_header(format_.get(), opts.out()); rc < 0) {
      return av_failure("header", rc);
    }
    return {};
  }

  std::int64_t audio_samples_for(std::int64_t frames) const {
    // Multiplying before dividing keeps the result exact where it can be: 210 frames at 30 fps and
    // 48 kHz give 336,000 samples.
    return frames * kAudioSampleRate / fps_;
  }

  // Encodes sound up to sample `until`: whole codec frames only, unless this is the end.
  // Past the track's end the video goes on in silence; sound beyond the video is cut.
  Status encode_audio(std::int64_t until, bool last) {
    AVFrame* frame = audio_frame_.get();
    const std::int64_t frame_size = audio_->frame_size;
    const auto have = static_cast<std::int64_t>(left_.size());
    // With a frame size of 1024, until at 1600 and audio_pos_ at 1024, count is 576. That partial
    // frame waits unless this is the last call.
    while (audio_pos_ < until) {
      const std::int64_t count = std::min(frame_size, until - audio_pos_);
      if (count < frame_size && !last) break;
      if (int rc = av_frame_make_writable(frame); rc < 0) return av_failure("frame", rc);
      frame->nb_samples = static_cast<int>(count);
      auto* l = reinterpret_cast<float*>(frame->data[0]);
      auto* r = reinterpret_cast<float*>(frame->data[1]);
      for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t at = audio_pos_ + i;
        // Positions past the converted track are encoded as silence. Samples beyond `until` are
        // never encoded, so a track longer than the video is cut.
        const bool inside = at < have;
        l[i] = inside ? left_[static_cast<std::size_t>(at)] : 0.0f;
        r[i] = inside ? right_[static_cast<std::size_t>(at)] : 0.0f;
      }
      // The audio time base is 1 / sample rate, so pts is the sample index.
      frame->pts = audio_pos_;
      audio_pos_ += count;
      if (auto s = encode(audio_.get(), audio_stream_, frame); !s) return s;
    }
    return {};
  }

  // Sends one frame (or the end, with nullptr) and writes every packet that comes out.
  Status encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame) {
    // With nullptr this puts the encoder into draining mode, so the loop then collects every
    // remaining packet.
    if (int rc = avcodec_send_frame(codec, frame); rc < 0) return av_failure("encode", rc);
    for (;;) {
      const int rc = avcodec_receive_packet(codec, packet_.get());
      // EAGAIN means the encoder needs more input; EOF means it has been fully drained.
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
      if (rc < 0) return av_failure("encode", rc);
      // Converts timestamps from the codec's time base to whatever time base the muxer settled on
      // for the stream.
      av_packet_rescale_ts(packet_.get(), codec->time_base, stream->time_base);
      packet_->stream_index = stream->index;
      // The muxer takes over the packet's data and leaves the packet blank, so the same packet can
      // receive the next one.
      if (int wrc = av_interleaved_write_frame(format_.get(), packet_.get()); wrc < 0) {
        return av_failure("write", wrc);
      }
    }
  }

  EncoderOptions options_;
  State state_ = State::fresh;
  int width_ = 0;
  int height_ = 0;
  int fps_ = 0;
  // Declared before the container so the file is removed only after it is closed.
  std::optional<encode::TempFile> file_;
  encode::OutputContextPtr format_;
  encode::CodecContextPtr video_;
  encode::CodecContextPtr audio_;
  // These streams belong to format_ and are valid only while it lives.
  AVStream* video_stream_ = nullptr;
  AVStream* audio_stream_ = nullptr;
  encode::FramePtr video_frame_;
  encode::FramePtr audio_frame_;
  encode::PacketPtr packet_;
  encode::SwsPtr sws_;
  // The whole track after conversion, one plane per channel, which encode_audio reads up to the
  // position it has reached.
  std::vector<float> left_;
  std::vector<float> right_;
  // frames_ counts the video frames pushed so far; audio_pos_ is the next sample index to encode.
  std::int64_t frames_ = 0;
  std::int64_t audio_pos_ = 0;
};

}  // namespace

std::unique_ptr<VideoEncoder> make_ffmpeg_encoder(const EncoderOptions& options) {
  // FFmpeg's own chatter would break the service's one-line-per-event logs; every failure
  // reaches the caller as an error value with FFmpeg's reason in it.
  static std::once_flag quiet;
  // call_once sets FFmpeg's process-wide log level a single time, even when several threads make
  // encoders at once.
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
  return std::make_unique<FfmpegEncoder>(options);
}

// Removing temporary files left behind is delegated to TempFile, and whatever sweep_orphans
// returns is passed back unchanged.
std::size_t sweep_encoder_leftovers() { return encode::TempFile::sweep_orphans(); }

}  // namespace morlix::render
