// Loudness and true peak as ffmpeg's ebur128 filter reads them from a file's audio stream: an
// independent measure of what our own meter claims.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <regex>
#include <string>

namespace morlix::reveal::audio {

struct Ebur128 {
  double integrated;
  double true_peak;
};

inline std::optional<Ebur128> measure_with_ffmpeg(const std::string& file) {
  const std::string cmd = std::string(MORLIX_FFMPEG) + " -hide_banner -nostats -i '" + file +
                          "' -map 0:a -af ebur128=peak=true -f null - 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  if (!pipe) return std::nullopt;
  std::string out;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, pipe.get()) != nullptr) out += buf;
  const std::size_t summary = out.rfind("Summary:");
  if (summary == std::string::npos) return std::nullopt;
  const std::string tail = out.substr(summary);
  std::smatch i, p;
  if (!std::regex_search(tail, i, std::regex(R"(I:\s+(-?[0-9.]+) LUFS)")) ||
      !std::regex_search(tail, p, std::regex(R"(Peak:\s+(-?[0-9.]+) dBFS)"))) {
    return std::nullopt;
  }
  return Ebur128{std::stod(i[1].str()), std::stod(p[1].str())};
}

}  // namespace morlix::reveal::audio
