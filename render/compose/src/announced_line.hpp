#pragma once
// The lines the video shows and the announcer says, built from the submitted name in the
// job's language.
#include <string>
#include <string_view>

#include "morlix/render/scene.hpp"

namespace morlix::reveal {

// Decodes UTF-8; every malformed sequence becomes U+FFFD so no input is lost silently.
std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view text);

// Trimmed, white-space runs collapsed to one space, control characters dropped,
// upper-cased by the rules of `lang` (Turkish "i" becomes "İ"); the job contract's blank name
// of `lang`, cased the same way, when nothing is left.
std::u32string announced_name(std::string_view submitted, render::Language lang);

// "{prefix} {NAME}!", the prefix in `lang` ("IT'S", "C'EST"): the studio preview's line.
std::u32string answer_line(std::string_view submitted, render::Language lang);
// The question shown while the silhouette is up.
std::u32string question_line(render::Language lang);

// The name as the announcer should read it: capitalised words rather than upper case,
// which a speech engine may spell out letter by letter, and no emoji, which it would
// name aloud. Empty when nothing speakable is left.
std::string spoken_name(std::string_view submitted, render::Language lang);
// What the announcer says while the silhouette is up, and on the flash.
std::string spoken_question(render::Language lang);
// The answer's opening words ("It's", "C'est") as the announcer says them.
std::string spoken_prefix(render::Language lang);
std::string spoken_answer(std::string_view submitted, render::Language lang);

// The espeak-ng voice of `lang`.
std::string_view voice_name(render::Language lang);

// Emoji and the joiners, selectors and modifiers that build emoji sequences.
bool is_emoji_part(char32_t c);

}  // namespace morlix::reveal
