/*
 * Keeps the page zoom level in a small text file. zoom_file picks the file's path from the
 * environment values, load_zoom reads one positive number from it, and save_zoom writes one. An
 * empty path from zoom_file makes both of the others do nothing.
 */
#include "zoom_store.hpp"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace morlix::shell {
namespace {

constexpr std::size_t kMaxFileBytes = 64;

}  // namespace

std::filesystem::path zoom_file(std::string_view studio_folder, const char* xdg_config_home,
                                const char* home) {
  std::filesystem::path base;
  // The XDG rule: a relative value is invalid and ignored.
  if (xdg_config_home && *xdg_config_home == '/') {
    base = xdg_config_home;
  } else if (home && *home == '/') {
    // For example, XDG_CONFIG_HOME unset and HOME="/home/u" give
    // "/home/u/.config/<studio_folder>/zoom".
    base = std::filesystem::path(home) / ".config";
  } else {
    return {};
  }
  return base / studio_folder / "zoom";
}

std::optional<double> load_zoom(const std::filesystem::path& file) {
  if (file.empty()) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(kMaxFileBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  double level = 0;
  // The newline that save_zoom writes after the number is trimmed above, so from_chars must
  // consume the whole remaining text.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), level);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // from_chars also accepts "inf" and "nan", so finiteness is checked as well as the sign.
  if (!std::isfinite(level) || level <= 0) return std::nullopt;
  return level;
}

bool save_zoom(const std::filesystem::path& file, double level) {
  if (file.empty() || !std::isfinite(level) || level <= 0) return false;
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return false;
  // The pid in the temporary name keeps two running processes from writing the same file. The
  // block below closes the stream before the rename replaces the old file in one step.
  const std::filesystem::path part = file.string() + ".part-" + std::to_string(::getpid());
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    char text[32];
    const auto [end, failed] = std::to_chars(text, text + sizeof text, level);
    if (failed != std::errc()) return false;
    out.write(text, end - text);
    out.put('\n');
    if (!out.flush()) {
      std::filesystem::remove(part, error);
      return false;
    }
  }
  std::filesystem::rename(part, file, error);
  if (!error) return true;
  std::filesystem::remove(part, error);
  return false;
}

}  // namespace morlix::shell
