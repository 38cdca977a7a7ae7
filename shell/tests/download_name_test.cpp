// File names for the page's downloads: made safe for one folder, never taking an existing file.
#include "morlix/platform/download_name.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

namespace morlix::platform {
namespace {

// A suggested name and the exact name safe_download_name must return for it.
struct NameCase {
  const char* suggested;
  const char* safe;
};

TEST(SafeDownloadName, KeepsOrdinaryNamesAndDefusesPaths) {
  // Slashes, backslashes, control characters and DEL become underscores, and runs of dots shrink
  // to one. Leading and trailing dots are dropped, and a blank result becomes download. UTF-8
  // letters pass unchanged. So ../../.bashrc shrinks to ._._.bashrc, then loses its leading dot.
  const NameCase cases[] = {
      {"vidi_zovu_ash_ketchum.mp4", "vidi_zovu_ash_ketchum.mp4"},
      {"vidi_zovu_çağla_ı.mp4", "vidi_zovu_çağla_ı.mp4"},
      {"../../.bashrc", "_._.bashrc"},
      {"..", "download"},
      {".", "download"},
      {"", "download"},
      {"   ", "download"},
      {"/etc/passwd", "_etc_passwd"},
      {"a\\..\\b.mp4", "a_._b.mp4"},
      {".hidden.mp4", "hidden.mp4"},
      {"clip...mp4", "clip.mp4"},
      {"name.mp4.", "name.mp4"},
      {"tab\there\n.mp4", "tab_here_.mp4"},
      {"del\x7f.mp4", "del_.mp4"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(safe_download_name(c.suggested), c.safe) << c.suggested;
  }
}

TEST(SafeDownloadName, NeverLeavesASeparatorOrAParentStep) {
  // Whatever the input, the result holds no separator, never two dots in a row, and is never
  // empty.
  for (const std::string input : {"a/../../b", "..\\..\\x", "x/..", "....//....//", "/..", "../"}) {
    const std::string out = safe_download_name(input);
    EXPECT_EQ(out.find('/'), std::string::npos) << input;
    EXPECT_EQ(out.find('\\'), std::string::npos) << input;
    EXPECT_EQ(out.find(".."), std::string::npos) << input;
    EXPECT_FALSE(out.empty()) << input;
  }
}

TEST(SafeDownloadName, CutsLongNamesAtACharacterAndKeepsTheExtension) {
  std::string stem;
  // 150 two-byte letters plus .mp4 make 304 bytes. The result must fit in 200 bytes, be cut on a
  // whole character, and keep the extension.
  for (int i = 0; i < 150; ++i) stem += "ş";  // two bytes each
  const std::string out = safe_download_name(stem + ".mp4");
  EXPECT_LE(out.size(), 200u);
  EXPECT_TRUE(out.ends_with("ş.mp4")) << out;
}

TEST(FreeDownloadPath, NumbersTheNameBeforeItsExtension) {
  struct Case {
    const char* name;
    std::set<std::string> taken;
    const char* expected;
  };
  // The plain name wins when free. Otherwise " (n)" goes before the last extension, with n
  // counting up from 1. A taken "(1)" does not matter while the plain name is free.
  const Case cases[] = {
      {"v.mp4", {}, "v.mp4"},
      {"v.mp4", {"v.mp4"}, "v (1).mp4"},
      {"v.mp4", {"v.mp4", "v (1).mp4", "v (2).mp4"}, "v (3).mp4"},
      {"v.mp4", {"v (1).mp4"}, "v.mp4"},
      {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar (1).gz"},
      {"README", {"README"}, "README (1)"},
      {"hidden", {"hidden", "hidden (1)"}, "hidden (2)"},
  };
  for (const Case& c : cases) {
    // The callback stands in for the disk, so a set can drive the search; every probe must stay
    // inside the given folder.
    const auto path = free_download_path("/saved", c.name, [&](const std::filesystem::path& p) {
      EXPECT_EQ(p.parent_path(), "/saved");
      return c.taken.contains(p.filename().string());
    });
    EXPECT_EQ(path, std::filesystem::path("/saved") / c.expected) << c.name;
  }
}

TEST(FreeDownloadPath, SkipsFilesThatExistOnDisk) {
  // The folder name carries the run's random seed, and the folder is removed at the end.
  const auto folder =
      std::filesystem::temp_directory_path() /
      ("morlix-download-name-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "clip.mp4") << "first";
  std::ofstream(folder / "clip (1).mp4") << "second";
  const auto path = free_download_path(folder, "clip.mp4", [](const std::filesystem::path& p) {
    return std::filesystem::exists(p);
  });
  // The two files already on disk push the choice to (2).
  EXPECT_EQ(path, folder / "clip (2).mp4");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace morlix::platform
