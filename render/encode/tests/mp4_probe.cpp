/*
 * Reads an encoded file back as a player would: ffprobe and ffmpeg, at the paths given by
 * MORLIX_FFPROBE and MORLIX_FFMPEG, run through a shell with their standard output captured, while
 * top_level_boxes walks MP4 box headers directly. ScratchDir gives a test its own folder for those
 * files.
 */
#include "mp4_probe.hpp"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace morlix::render::testing {
namespace {

// Reads the command's standard output in 64 KiB chunks until end of file; the PipeClose deleter
// calls pclose however the function leaves.
std::string run(const std::string& command) {
  struct PipeClose {
    void operator()(FILE* f) const { pclose(f); }
  };
  std::unique_ptr<FILE, PipeClose> pipe(popen(command.c_str(), "r"));
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string out;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
  return out;
}

// Single quotes keep a path with spaces as one shell argument.
std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

}  // namespace

nlohmann::json probe(const std::filesystem::path& file) {
  return nlohmann::json::parse(run(std::string(MORLIX_FFPROBE) +
                                   " -v error -show_streams -show_format -of json " +
                                   quoted(file)));
}

// Each box opens with a 4-byte big-endian size and a 4-byte type; for example, 00 00 00 20 means
// 32 bytes, so the next box starts 32 bytes on. Size 1 means a 64-bit size in the next eight
// bytes. Any size below 8, including 0, stops the walk, as does a header cut short at the end.
std::vector<std::string> top_level_boxes(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at + 8 <= bytes.size()) {
    std::uint64_t size = (std::uint64_t{bytes[at]} << 24) | (std::uint64_t{bytes[at + 1]} << 16) |
                         (std::uint64_t{bytes[at + 2]} << 8) | std::uint64_t{bytes[at + 3]};
    names.emplace_back(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
    if (size == 1 && at + 16 <= bytes.size()) {
      size = 0;
      for (std::size_t i = 0; i < 8; ++i) size = (size << 8) | bytes[at + 8 + i];
    }
    if (size < 8) break;
    at += size;
  }
  return names;
}

std::vector<std::uint8_t> first_frame_rgb(const std::filesystem::path& file) {
  // -frames:v 1 decodes a single frame, and rawvideo rgb24 writes its bare pixels, three bytes
  // each, to standard output.
  const std::string raw = run(std::string(MORLIX_FFMPEG) + " -v error -i " + quoted(file) +
                              " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
  return std::vector<std::uint8_t>(raw.begin(), raw.end());
}

ScratchDir::ScratchDir() {
  // mkdtemp replaces the XXXXXX in place and creates the folder with mode 0700;
  // temp_directory_path throws here when there is no temporary folder.
  std::string pattern =
      (std::filesystem::temp_directory_path() / "morlix-encode-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // The error_code form keeps the destructor from throwing.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::size_t ScratchDir::entries() const {
  // Counts direct entries only, not the contents of subfolders.
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(path_)) ++n;
  return n;
}

void write_file(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace morlix::render::testing
