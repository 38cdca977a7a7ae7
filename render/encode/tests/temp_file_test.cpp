// Temporary videos left by a killed process go at the next start; files in use stay.
#include "temp_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace morlix::render::encode {
namespace {

TEST(TempFileSweep, RemovesOrphansAndKeepsFilesInUse) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("morlix-sweep-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const char* old_tmpdir = std::getenv("TMPDIR");
  const std::string saved = old_tmpdir ? old_tmpdir : "";
  ::setenv("TMPDIR", folder.c_str(), 1);
  {
    // What a SIGKILLed encoder leaves: a file of ours that nobody holds any more.
    std::ofstream(folder / "morlix-video-AbC123.mp4") << "half a video";
    std::filesystem::last_write_time(
        folder / "morlix-video-AbC123.mp4",
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    // Just created by another process that has not locked it yet: not an orphan.
    std::ofstream(folder / "morlix-video-Fresh1.mp4") << "";
    std::ofstream(folder / "unrelated.mp4") << "someone else's";
    auto live = TempFile::create(".mp4");
    ASSERT_TRUE(live) << live.error().detail;
    EXPECT_EQ(TempFile::sweep_orphans(), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder / "morlix-video-AbC123.mp4"));
    EXPECT_TRUE(std::filesystem::exists(live->path()));
    EXPECT_TRUE(std::filesystem::exists(folder / "morlix-video-Fresh1.mp4"));
    EXPECT_TRUE(std::filesystem::exists(folder / "unrelated.mp4"));
  }
  EXPECT_EQ(TempFile::sweep_orphans(), 0u);
  if (old_tmpdir)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace morlix::render::encode
