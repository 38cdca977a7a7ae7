#pragma once
// Reads an encoded file back with Debian's ffprobe / ffmpeg, as a player would see it.
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace morlix::render::testing {

// ffprobe's streams and format, as JSON.
nlohmann::json probe(const std::filesystem::path& file);

// Names of the top-level MP4 boxes, in file order.
std::vector<std::string> top_level_boxes(const std::vector<std::uint8_t>& bytes);

// The first decoded frame as packed RGB24.
std::vector<std::uint8_t> first_frame_rgb(const std::filesystem::path& file);

// A fresh private folder, removed with everything in it when the owner goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::size_t entries() const;

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

}  // namespace morlix::render::testing
