// Feeds arbitrary bytes as a submitted name through every line builder.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "announced_line.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  for (auto lang :
       {morlix::render::Language::en, morlix::render::Language::tr, morlix::render::Language::fr}) {
    const std::u32string line = morlix::reveal::answer_line(name, lang);
    const std::string spoken = morlix::reveal::spoken_answer(name, lang);
    // Round trip: what we encode must decode to the same letters.
    if (morlix::reveal::decode_utf8(morlix::reveal::encode_utf8(line)) != line) __builtin_trap();
    if (line.size() < 6 || spoken.size() < 4) __builtin_trap();
    // Nothing of an emoji reaches the voice.
    for (char32_t c : morlix::reveal::decode_utf8(spoken)) {
      if (morlix::reveal::is_emoji_part(c)) __builtin_trap();
    }
  }
  return 0;
}
