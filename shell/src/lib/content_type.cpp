/*
 * Picks a MIME type for a served file from its name and its leading bytes. A known text extension
 * wins outright. Otherwise fixed byte signatures at fixed offsets are tried, then a few binary
 * extensions. Anything still unknown is served as text/html. Container formats get extra checks at
 * a second offset, and HTML gets a tolerant test on its opening tag.
 */
#include "content_type.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace morlix::shell {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Returns false rather than reading past the end when the data is shorter than offset plus magic.
// For example, 3 bytes never match a 4-byte magic.
bool starts_with(Bytes bytes, std::size_t offset, std::string_view magic) noexcept {
  if (bytes.size() < offset + magic.size()) return false;
  for (std::size_t i = 0; i < magic.size(); ++i) {
    if (bytes[offset + i] != static_cast<std::uint8_t>(magic[i])) return false;
  }
  return true;
}

char ascii_upper(std::uint8_t c) noexcept {
  // Only a to z change, and every other byte passes through. This lets the upper-case openings be
  // compared directly.
  return static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
}

// An HTML document: optional leading white space, then one of the usual opening tags, compared
// without regard to ASCII case, followed by '>' or a space.
bool looks_like_html(Bytes bytes) noexcept {
  static constexpr std::array<std::string_view, 17> kOpenings = {"<!DOCTYPE HTML",
                                                                 "<HTML",
                                                                 "<HEAD",
                                                                 "<SCRIPT",
                                                                 "<IFRAME",
                                                                 "<H1",
                                                                 "<DIV",
                                                                 "<FONT",
                                                                 "<TABLE",
                                                                 "<A",
                                                                 "<STYLE",
                                                                 "<TITLE",
                                                                 "<B",
                                                                 "<BODY",
                                                                 "<BR",
                                                                 "<P",
                                                                 "<!--"};
  // Skips tab, LF, FF, CR and space. If the input is all blanks, start ends at its size and no
  // opening can match.
  std::size_t start = 0;
  while (start < bytes.size() &&
         (bytes[start] == '\t' || bytes[start] == '\n' || bytes[start] == '\f' ||
          bytes[start] == '\r' || bytes[start] == ' ')) {
    ++start;
  }
  for (std::string_view opening : kOpenings) {
    const std::size_t end = start + opening.size();
    // A byte must follow the opening so it can be checked. For example, "  <p>" matches at start 2
    // with '>' at 4, while a file holding just "<p" does not.
    if (bytes.size() <= end) continue;
    bool same = true;
    for (std::size_t i = 0; i < opening.size() && same; ++i) {
      same = ascii_upper(bytes[start + i]) == opening[i];
    }
    // The byte after the tag must be '>' or a space, so "<pre>" does not count as "<P" and
    // "<bold>" does not count as "<B".
    if (same && (bytes[end] == '>' || bytes[end] == ' ')) return true;
  }
  return false;
}

bool is_mp4(Bytes bytes) noexcept {
  // The marker sits at offset 4 and the brand at offset 8, and 12 bytes must be present to read
  // the whole brand.
  if (!starts_with(bytes, 4, "ftyp") || bytes.size() < 12) return false;
  static constexpr std::array<std::string_view, 9> kBrands = {
      "isom", "iso2", "iso5", "mp41", "mp42", "avc1", "dash", "M4V ", "mmp4"};
  return std::ranges::any_of(kBrands, [&](std::string_view b) { return starts_with(bytes, 8, b); });
}

}  // namespace

std::string lower_extension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  // The extension is the text after the last dot. For example, "a.tar.GZ" gives "gz" and a
  // trailing dot gives an empty string. With no dot the whole path is used, so "LICENSE" gives
  // "license".
  std::string ext{dot == std::string_view::npos ? path : path.substr(dot + 1)};
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return ext;
}

std::string_view sniff_content_type(Bytes bytes) noexcept {
  struct Signature {
    std::size_t offset;
    std::string_view magic;
    std::string_view type;
  };
  using namespace std::string_view_literals;
  static constexpr std::array<Signature, 17> kSignatures = {{
      {0, "\xFF\xD8\xFF"sv, "image/jpeg"},
      {0, "\x89PNG"sv, "image/png"},
      {0, "GIF8"sv, "image/gif"},
      {0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
      {0, "%PDF"sv, "application/pdf"},
      {0, "PK\x03\x04"sv, "application/zip"},
      {0, "\x1F\x8B"sv, "application/gzip"},
      {0, "\x00\x61\x73\x6D"sv, "application/wasm"},
      {0, "\x1A\x45\xDF\xA3"sv, "video/webm"},
      {0, "OggS"sv, "audio/ogg"},
      {0, "ID3"sv, "audio/mpeg"},
      {0, "fLaC"sv, "audio/x-flac"},
      {0, "wOFF"sv, "application/font-woff"},
      {0, "wOF2"sv, "application/font-woff"},
      {0, "\x00\x01\x00\x00\x00"sv, "application/font-sfnt"},
      {0, "OTTO"sv, "application/font-sfnt"},
      {0,
       "\x7F"
       "ELF"sv,
       "application/x-executable"},
  }};
  // The first signature that matches in table order wins.
  for (const Signature& s : kSignatures) {
    if (starts_with(bytes, s.offset, s.magic)) return s.type;
  }
  // RIFF files are told apart by the form type at offset 8.
  if (starts_with(bytes, 0, "RIFF") && starts_with(bytes, 8, "WEBP")) return "image/webp";
  if (starts_with(bytes, 0, "RIFF") && starts_with(bytes, 8, "WAVE")) return "audio/x-wav";
  if (is_mp4(bytes)) return "video/mp4";
  // HTML is tried only after every binary signature has failed.
  if (looks_like_html(bytes)) return "text/html";
  return {};
}

// For example, "/app.CSS" is text/css by name, while "/logo" whose bytes begin with the PNG
// signature becomes image/png.
std::string_view content_type_for(std::string_view path, Bytes bytes) {
  const std::string ext = lower_extension(path);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kByName = {{
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  }};
  for (const auto& [name, type] : kByName) {
    if (ext == name) return type;
  }
  // Signatures come after the text extensions, so a ".html" file whose bytes look like a zip is
  // still text/html. A ".bin" file with a known signature takes the sniffed type instead of
  // octet-stream.
  if (const std::string_view sniffed = sniff_content_type(bytes);
      !sniffed.empty() && sniffed != "text/plain") {
    return sniffed;
  }
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kBinary = {{
      {"bin", "application/octet-stream"},
      {"ico", "image/vnd.microsoft.icon"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
  }};
  for (const auto& [name, type] : kBinary) {
    if (ext == name) return type;
  }
  // This covers a file that matched nothing, for example "/about" with no extension and bytes
  // matching no signature.
  return "text/html";
}

}  // namespace morlix::shell
