// Feeds arbitrary bytes as a submitted name through the split into voiced runs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "announced_line.hpp"
#include "voice_runs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morlix;
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  for (auto lang : {render::Language::en, render::Language::tr, render::Language::fr}) {
    const auto runs = reveal::audio::answer_runs(name, lang);
    // The prefix opens in the job's voice and the last run closes the line.
    if (runs.empty() || runs.front().voice != reveal::voice_name(lang)) __builtin_trap();
    if (runs.front().text.rfind(reveal::spoken_prefix(lang), 0) != 0) __builtin_trap();
    if (runs.back().text.empty() || runs.back().text.back() != '!') __builtin_trap();
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const auto& run = runs[i];
      if (run.voice.empty() || run.text.empty()) __builtin_trap();
      // Neighbours in one voice are one run, said in one breath.
      if (i > 0 && runs[i - 1].voice == run.voice) __builtin_trap();
      if (run.required && run.voice != reveal::voice_name(lang)) __builtin_trap();
      const std::u32string letters = reveal::decode_utf8(run.text);
      if (reveal::encode_utf8(letters) != run.text) __builtin_trap();
      for (char32_t c : letters) {
        // Nothing a voice would name aloud.
        if (reveal::is_emoji_part(c) || c == 0xFFFD || c < 0x20) __builtin_trap();
      }
    }
  }
  return 0;
}
