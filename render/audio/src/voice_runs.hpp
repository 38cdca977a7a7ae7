#pragma once
// Which espeak-ng voice says which part of the announced answer: each run of the name in a
// voice that reads its script, so a speech engine never names the characters it cannot read.
#include <string>
#include <string_view>
#include <vector>

#include "morlix/render/scene.hpp"

namespace morlix::reveal::audio {

struct VoiceRun {
  std::string text;   // UTF-8, as that voice should read it
  std::string voice;  // espeak-ng voice name
  // The job's own voice must speak; a run in another script's voice is left unspoken when
  // the installed speech data lacks that voice.
  bool required = true;
};

// The espeak-ng voice that reads names written in `script` (an ICU UScriptCode), or empty
// when no installed voice reads it. Latin is not listed: it is read in the job's voice, or
// in Vietnamese where its letters are Vietnamese.
std::string_view voice_for_script(int script);

// "It's", then each run of the submitted name: letters of one script in the voice that reads
// it, joined by spaces, with the closing "!" on the last. Letters no voice reads, symbols and
// emoji are dropped. Latin letters the job's voice would spell out are folded to their base
// letters (or given to the Vietnamese voice, for Vietnamese names).
std::vector<VoiceRun> answer_runs(std::string_view submitted, render::Language lang);

}  // namespace morlix::reveal::audio
