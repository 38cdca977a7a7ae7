#include "morlix/platform/download_name.hpp"

#include <cstddef>

namespace morlix::platform {
namespace {

constexpr std::size_t kMaxNameBytes = 200;
constexpr std::string_view kFallbackName = "download";

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Cuts `text` to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string_view cut_utf8(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && is_continuation(text[bytes])) --bytes;
  return text.substr(0, bytes);
}

// Index of the extension's dot, or npos when the name has none (a leading dot does not count).
std::size_t extension_dot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == 0 || dot == std::string_view::npos ? std::string_view::npos : dot;
}

// Separators and control characters to "_", dot runs to one dot, leading dots and blanks and
// trailing dots and blanks removed. Applying it twice changes nothing more.
std::string cleaned(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) c = '_';
    if (c == '.' && !out.empty() && out.back() == '.') continue;
    out.push_back(c);
  }
  const std::size_t start = out.find_first_not_of(". ");
  out.erase(0, start == std::string::npos ? out.size() : start);
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  return out;
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  std::string out = cleaned(suggested);
  if (out.size() > kMaxNameBytes) {
    const std::size_t dot = extension_dot(out);
    const std::string_view extension = dot == std::string::npos || out.size() - dot > 16
                                           ? std::string_view()
                                           : std::string_view(out).substr(dot);
    const std::string_view stem = std::string_view(out).substr(0, out.size() - extension.size());
    // The cut may leave a dot or blank at the stem's end; cleaning again takes it away.
    out = cleaned(std::string(cut_utf8(stem, kMaxNameBytes - extension.size())) +
                  std::string(extension));
  }
  if (out.empty()) return std::string(kFallbackName);
  return out;
}

std::filesystem::path free_download_path(
    const std::filesystem::path& folder, std::string_view name,
    const std::function<bool(const std::filesystem::path&)>& taken) {
  const std::size_t dot = extension_dot(name);
  const std::string_view stem = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  std::filesystem::path candidate = folder / std::string(name);
  for (unsigned n = 1; taken(candidate); ++n) {
    candidate =
        folder / (std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension));
  }
  return candidate;
}

}  // namespace morlix::platform
