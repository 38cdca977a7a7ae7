#pragma once
// The lines the video shows and the announcer says, built from the submitted name.
#include <string>
#include <string_view>

namespace morlix::reveal {

// The default announced name when the submitted one is blank.
inline constexpr std::u32string_view kDefaultName = U"MORLIX";

// Decodes UTF-8; every malformed sequence becomes U+FFFD so no input is lost silently.
std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view text);

// Trimmed, white-space runs collapsed to one space, control characters dropped,
// upper-cased without language-specific rules; the default name when nothing is left.
std::u32string announced_name(std::string_view submitted);

// "IT'S {NAME}!"
std::u32string answer_line(std::string_view submitted);
// The question shown and asked while the silhouette is up.
std::u32string question_line();

// The name as the announcer should read it: capitalised words rather than
// upper case, which a speech engine may spell out letter by letter.
std::string spoken_name(std::string_view submitted);

}  // namespace morlix::reveal
