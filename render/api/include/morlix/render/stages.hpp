#pragma once
// The pipeline's stages: decode -> cut-out -> silhouette -> compose -> audio -> encode.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "morlix/render/image.hpp"
#include "morlix/render/result.hpp"
#include "morlix/render/scene.hpp"

namespace morlix::render {

// Finds the subject. One instance serves one thread at a time.
class Cutout {
 public:
  virtual ~Cutout() = default;
  // Fails with ErrorCode::no_subject (kNoClearSubject) when nothing stands out.
  virtual Result<Mask> cut(const RgbaImage& photo) = 0;
};
inline constexpr std::string_view kNoClearSubject =
    "No clear subject was found in the photo. Try a photo where one person, pet or object "
    "stands out from its background.";

struct CutoutOptions {
  std::string model_path;
  int input_size = 768;  // square network input; a multiple of 64
  // A quicker pass first, kept unless its mask looks doubtful; 0 or >= input_size for none.
  // Off by default: on the photos measured, two in three needed the full pass as well, and a
  // fallback costs more than the full pass alone (tools: cutout_size_study).
  int first_pass_size = 0;
};
Result<std::unique_ptr<Cutout>> make_isnet_cutout(const CutoutOptions& options);

// Black where the mask says subject, transparent elsewhere; same size as the photo.
RgbaImage make_silhouette(const RgbaImage& photo, const Mask& mask);

// Builds its layers once in prepare(), then draws any frame cheaply.
class Composer {
 public:
  virtual ~Composer() = default;
  virtual Status prepare(const Scene& scene) = 0;
  virtual int frame_count() const = 0;
  // Writes frame `index` as RGBA8, frame_size() of the prepared scene's format, into `rgba`.
  virtual void render_frame(int index, std::span<std::uint8_t> rgba) = 0;
};
std::unique_ptr<Composer> make_reveal_composer(const AssetPaths& assets);

class AudioSynth {
 public:
  virtual ~AudioSynth() = default;
  virtual Result<AudioTrack> synthesize(const Scene& scene, double duration_seconds) = 0;
};
std::unique_ptr<AudioSynth> make_reveal_audio(const AssetPaths& assets);

// H.264 High yuv420p + AAC 48 kHz stereo in MP4 with the index at the front.
class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;
  virtual Status open(int width, int height, int fps, const AudioTrack& audio) = 0;
  virtual Status push_frame(std::span<const std::uint8_t> rgba) = 0;
  virtual Result<std::vector<std::uint8_t>> finish() = 0;
};

// Chosen by measurement on the reveal's own frames (tools/bench.d/encode-study.sh): the fast
// preset, tuned for flat colours, with veryfast's macroblock-tree rate control kept, without
// which the neon theme's grid nearly doubles the file.
struct EncoderOptions {
  int crf = 19;
  std::string preset = "superfast";
  std::string tune = "animation";                        // empty: none
  std::string x264_params = "mbtree=1:rc-lookahead=10";  // x264's own key=value:... list
  int threads = 0;                                       // 0: let the codec choose
};
std::unique_ptr<VideoEncoder> make_ffmpeg_encoder(const EncoderOptions& options);
// Removes the encoder's temporary files that no live encoder holds (left by a killed
// process); returns how many went.
std::size_t sweep_encoder_leftovers();

}  // namespace morlix::render
