// Writes a reveal's soundtrack (and its voice alone) as WAV files, to listen to and
// measure while developing: morlix-reveal-audio [--lang LANG] NAME OUT.wav [VOICE.wav], LANG being
// a language id of the job contract.
#include <chrono>
#include <cstdio>
#include <string_view>
#include <vector>

#include "announcer.hpp"
#include "morlix/reveal/timeline.hpp"
#include "reveal_mix.hpp"
#include "voice_runs.hpp"
#include "wav_file.hpp"

using namespace morlix;

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  render::Scene scene;
  if (args.size() >= 2 && args[0] == "--lang") {
    const auto lang = render::from_id<render::Language>(args[1]);
    if (!lang) {
      std::fprintf(stderr, "unknown language\n");
      return 2;
    }
    scene.lang = *lang;
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: %s [--lang LANG] NAME OUT.wav [VOICE.wav]\n", argv[0]);
    return 2;
  }
  scene.name = std::string(args[0]);
  const std::string out(args[1]);
  const auto t0 = std::chrono::steady_clock::now();
  auto mixed = reveal::audio::mix_reveal(scene, reveal::kDuration, "");
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (!mixed) {
    std::fprintf(stderr, "failed: %s\n", mixed.error().detail.c_str());
    return 1;
  }
  std::vector<float> left(mixed->voice.size() / 2);
  for (std::size_t i = 0; i < left.size(); ++i) left[i] = mixed->voice[i * 2];
  std::printf(
      "synthesised in %.0f ms; loudness %.2f LUFS; question at %.3f s, answer at %.3f s, "
      "voice ends at %.3f s\n",
      ms, mixed->loudness, mixed->question_onset, mixed->answer_onset,
      static_cast<double>(reveal::audio::voice_end(left)) / render::kAudioSampleRate);
  // What each voice makes of its run, to check by eye that nothing is spelled out.
  for (const auto& run : reveal::audio::answer_runs(scene.name, scene.lang)) {
    const auto phonemes = reveal::audio::run_phonemes(run, "");
    std::printf("  %-16s %s  [%s]\n", run.voice.c_str(), run.text.c_str(),
                phonemes ? phonemes->c_str() : "?");
  }
  if (!reveal::audio::write_wav(out, mixed->mix, render::kAudioSampleRate, 2)) return 1;
  if (args.size() > 2 &&
      !reveal::audio::write_wav(std::string(args[2]), mixed->voice, render::kAudioSampleRate, 2))
    return 1;
  return 0;
}
