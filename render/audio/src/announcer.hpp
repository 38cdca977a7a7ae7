#pragma once
// The announcer's voice: espeak-ng speech, resampled to 48 kHz and dressed up to
// sound like a presenter on a studio floor.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "morlix/render/result.hpp"
#include "voice_runs.hpp"

namespace morlix::reveal::audio {

struct Delivery {
  int rate_wpm = 160;  // speaking speed
  int pitch = 50;      // espeak base pitch, 0..100
  int range = 50;      // espeak pitch range, 0..100
};

// Mono speech at 48 kHz with the presenter treatment (tone, compression), dry, in the
// espeak-ng voice `voice` (a language name such as "en-us", "tr", "fr").
render::Result<std::vector<float>> speak(const std::string& text, std::string_view voice,
                                         const Delivery& delivery, const std::string& espeak_data);
// As above, for runs each in their own voice, said one after the other as one line. A run
// that is not required is left out when its voice is not installed.
render::Result<std::vector<float>> speak(std::span<const VoiceRun> runs, const Delivery& delivery,
                                         const std::string& espeak_data);

// As speak(), but faster when needed so that the speech from its onset to its last word
// lasts at most `budget_seconds`: every word is kept, only the pace changes. Speech that
// still runs over at the fastest pace is faded out at the budget's end.
render::Result<std::vector<float>> speak_within(std::span<const VoiceRun> runs,
                                                const Delivery& delivery, double budget_seconds,
                                                const std::string& espeak_data);
render::Result<std::vector<float>> speak_within(const std::string& text, std::string_view voice,
                                                const Delivery& delivery, double budget_seconds,
                                                const std::string& espeak_data);

// What espeak-ng says for `run` in its voice, as IPA phonemes with words apart: the check that
// a voice reads rather than spells. A switch to another language shows as "(en)". Empty when
// the voice is not installed.
render::Result<std::string> run_phonemes(const VoiceRun& run, const std::string& espeak_data);

// First sample where the voice is clearly under way (its 5 ms level passes a
// tenth of the loudest 5 ms level), or the length when there is none.
std::size_t voice_onset(const std::vector<float>& mono);

// One past the last sample of the last word: the end of the last 5 ms block whose level
// passes 1/30 of the loudest (-30 dB, low enough for a closing "s"), or 0 when there is none.
std::size_t voice_end(const std::vector<float>& mono);

}  // namespace morlix::reveal::audio
