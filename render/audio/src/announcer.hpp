#pragma once
// The announcer's voice: espeak-ng speech, resampled to 48 kHz and dressed up to
// sound like a presenter on a studio floor.
#include <string>
#include <vector>

#include "morlix/render/result.hpp"

namespace morlix::reveal::audio {

struct Delivery {
  int rate_wpm = 160;  // speaking speed
  int pitch = 50;      // espeak base pitch, 0..100
  int range = 50;      // espeak pitch range, 0..100
};

// Mono speech at 48 kHz with the presenter treatment (tone, compression), dry.
render::Result<std::vector<float>> speak(const std::string& text, const Delivery& delivery,
                                         const std::string& espeak_data);

// First sample where the voice is clearly under way (its 5 ms level passes a
// tenth of the loudest 5 ms level), or the length when there is none.
std::size_t voice_onset(const std::vector<float>& mono);

}  // namespace morlix::reveal::audio
