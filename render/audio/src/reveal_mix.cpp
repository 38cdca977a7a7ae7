#include "reveal_mix.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "announced_line.hpp"
#include "announcer.hpp"
#include "dsp.hpp"
#include "loudness.hpp"
#include "morlix/render/stages.hpp"
#include "morlix/reveal/timeline.hpp"
#include "music.hpp"

namespace morlix::reveal::audio {
namespace {

constexpr double kVoiceGain = 1.7;
constexpr double kRoomWet = 0.16;
constexpr double kDuckDb = -7.0;
// Room left between the last word and the next moment (the flash, the fade) for the
// room's echo and a breath.
constexpr double kVoiceClearance = 0.3;

// Lays `mono` into the stereo voice stem so that its onset falls at `at` seconds;
// returns where the onset landed.
double place(std::vector<float>& voice, const std::vector<float>& mono, double at) {
  const std::size_t onset = voice_onset(mono);
  const std::size_t target = to_index(at);
  const std::size_t frames = voice.size() / 2;
  // A start before zero just drops the leading silence.
  const std::size_t skip = onset > target ? onset - target : 0;
  const std::size_t start = target + skip - onset;
  const std::vector<float> left_room = small_room(mono, 0, 0.72);
  const std::vector<float> right_room = small_room(mono, 1, 0.72);
  for (std::size_t i = skip; i < left_room.size(); ++i) {
    const std::size_t f = start + i - skip;
    if (f >= frames) break;
    const double dry = i < mono.size() ? mono[i] : 0.0;
    voice[f * 2] += static_cast<float>((dry + left_room[i] * kRoomWet) * kVoiceGain);
    voice[f * 2 + 1] += static_cast<float>((dry + right_room[i] * kRoomWet) * kVoiceGain);
  }
  return static_cast<double>(target) / kRate;
}

// Music steps back while the announcer talks.
void duck(std::vector<float>& music, const std::vector<float>& voice) {
  const double attack = std::exp(-1.0 / (0.015 * kRate));
  const double release = std::exp(-1.0 / (0.25 * kRate));
  const double floor = db_to_gain(kDuckDb);
  double env = 0;
  for (std::size_t f = 0; f < music.size() / 2; ++f) {
    const double x = std::max(std::abs(voice[f * 2]), std::abs(voice[f * 2 + 1]));
    env = x > env ? attack * env + (1 - attack) * x : release * env + (1 - release) * x;
    const double amount = std::min(1.0, env / 0.1);
    const double g = 1 - (1 - floor) * amount;
    music[f * 2] = static_cast<float>(music[f * 2] * g);
    music[f * 2 + 1] = static_cast<float>(music[f * 2 + 1] * g);
  }
}

}  // namespace

render::Result<RevealMix> mix_reveal(const render::Scene& scene, double duration,
                                     const std::string& espeak_data) {
  if (!(duration > 0) || duration > 60)
    return render::fail(render::ErrorCode::internal, "The soundtrack length is out of range.");
  const std::size_t frames = to_index(duration);

  // The question is asked steadily; the answer comes higher and brighter. Both in the
  // job's language, each finished before the next moment it must leave room for.
  const std::string_view voice = voice_name(scene.lang);
  auto question = speak_within(spoken_question(scene.lang), voice, Delivery{155, 42, 70},
                               kFlashStart - kQuestionVoice - kVoiceClearance, espeak_data);
  if (!question) return std::unexpected(question.error());
  // Each run of the name in a voice that reads its script.
  const std::vector<VoiceRun> answer_words = answer_runs(scene.name, scene.lang);
  auto answer = speak_within(answer_words, Delivery{140, 58, 95},
                             kFadeOutStart - kReveal - kVoiceClearance, espeak_data);
  if (!answer) return std::unexpected(answer.error());

  RevealMix out;
  out.voice.assign(frames * 2, 0.0f);
  out.question_onset = place(out.voice, *question, kQuestionVoice);
  out.answer_onset = place(out.voice, *answer, kReveal);

  MusicStems music = render_music(duration);
  std::vector<float> backing(frames * 2, 0.0f);
  for (std::size_t i = 0; i < backing.size(); ++i) backing[i] = music.bed[i] + music.effects[i];
  // Nothing under 35 Hz: small speakers cannot play it and it would only eat headroom.
  Biquad sub_left = Biquad::high_pass(35, 0.7), sub_right = Biquad::high_pass(35, 0.7);
  for (std::size_t f = 0; f < frames; ++f) {
    backing[f * 2] = static_cast<float>(sub_left.process(backing[f * 2]));
    backing[f * 2 + 1] = static_cast<float>(sub_right.process(backing[f * 2 + 1]));
  }
  duck(backing, out.voice);

  out.mix.resize(frames * 2);
  for (std::size_t i = 0; i < out.mix.size(); ++i) out.mix[i] = backing[i] + out.voice[i];
  // The voice stem follows the mix's overall gain so the two stay comparable.
  const double before = integrated_loudness(out.mix);
  out.loudness = normalise(out.mix, kTargetLufs, kCeilingDbtp);
  if (std::isfinite(before) && std::isfinite(out.loudness)) {
    const double gain = db_to_gain(out.loudness - before);
    for (float& s : out.voice) s = static_cast<float>(s * gain);
  }
  return out;
}

}  // namespace morlix::reveal::audio

namespace morlix::render {
namespace {

class RevealAudio final : public AudioSynth {
 public:
  explicit RevealAudio(AssetPaths assets) : assets_(std::move(assets)) {}
  Result<AudioTrack> synthesize(const Scene& scene, double duration_seconds) override {
    auto mixed = reveal::audio::mix_reveal(scene, duration_seconds, assets_.espeak_data);
    if (!mixed) return std::unexpected(mixed.error());
    AudioTrack track;
    track.samples = std::move(mixed->mix);
    return track;
  }

 private:
  AssetPaths assets_;
};

}  // namespace

std::unique_ptr<AudioSynth> make_reveal_audio(const AssetPaths& assets) {
  return std::make_unique<RevealAudio>(assets);
}

}  // namespace morlix::render
