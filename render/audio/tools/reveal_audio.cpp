// Writes a reveal's soundtrack (and its voice alone) as WAV files, to listen to and
// measure while developing: morlix-reveal-audio NAME OUT.wav [VOICE.wav]
#include <chrono>
#include <cstdio>

#include "morlix/reveal/timeline.hpp"
#include "reveal_mix.hpp"
#include "wav_file.hpp"

using namespace morlix;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s NAME OUT.wav [VOICE.wav]\n", argv[0]);
    return 2;
  }
  render::Scene scene;
  scene.name = argv[1];
  const auto t0 = std::chrono::steady_clock::now();
  auto mixed = reveal::audio::mix_reveal(scene, reveal::kDuration, "");
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (!mixed) {
    std::fprintf(stderr, "failed: %s\n", mixed.error().detail.c_str());
    return 1;
  }
  std::printf("synthesised in %.0f ms; loudness %.2f LUFS; question at %.3f s, answer at %.3f s\n",
              ms, mixed->loudness, mixed->question_onset, mixed->answer_onset);
  if (!reveal::audio::write_wav(argv[2], mixed->mix, render::kAudioSampleRate, 2)) return 1;
  if (argc > 3 && !reveal::audio::write_wav(argv[3], mixed->voice, render::kAudioSampleRate, 2))
    return 1;
  return 0;
}
