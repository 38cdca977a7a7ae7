// The engine's data files: the installed folder beside the executable first, file by file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "morlix/render/core/engine.hpp"

namespace morlix::shell {
namespace {

// Fixture that gives each test a fresh temporary root with a "bin" folder to pass as the
// executable's folder, and build-tree paths in build_ that engine_options_near falls back to for
// any file it does not find installed.
class EngineData : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random seed and the test's name together form the folder name, so each test of this
    // fixture gets its own folder.
    root_ =
        std::filesystem::temp_directory_path() /
        ("morlix-engine-data-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(root_ / "bin");
    build_.model_path = "/build/model.onnx";
    build_.assets.solid_font = "/build/solid.ttf";
    build_.assets.hollow_font = "/build/hollow.ttf";
    build_.assets.arcade_font = "/build/arcade.ttf";
    build_.assets.sans_font = "/build/sans.ttf";
    // The tests never install a fallback font, and the first test expects this value to come
    // through unchanged.
    build_.assets.fallback_font = "/usr/share/fallback.ttf";
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Puts a small file at share/morlix-studio/<relative> under the root, which is a sibling of
  // "bin", and returns its full path for the tests to compare with the chosen paths.
  std::filesystem::path install(const std::string& relative) {
    const auto path = root_ / "share/morlix-studio" / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "data";
    return path;
  }

  std::filesystem::path root_;
  render::core::EngineOptions build_;
};

TEST_F(EngineData, TakesEveryInstalledFile) {
  const auto model = install("model/isnet_fp32.onnx");
  const auto solid = install("fonts/pokemon_solid.ttf");
  const auto hollow = install("fonts/pokemon_hollow.ttf");
  const auto arcade = install("fonts/morlix_arcade.ttf");
  const auto sans = install("fonts/Outfit_900Black.ttf");
  const auto options = render::core::engine_options_near(root_ / "bin", build_);
  EXPECT_EQ(options.model_path, model.string());
  EXPECT_EQ(options.assets.solid_font, solid.string());
  EXPECT_EQ(options.assets.hollow_font, hollow.string());
  EXPECT_EQ(options.assets.arcade_font, arcade.string());
  EXPECT_EQ(options.assets.sans_font, sans.string());
  EXPECT_EQ(options.assets.fallback_font, "/usr/share/fallback.ttf");
}

TEST_F(EngineData, FallsBackToTheBuildTreeForWhatIsMissing) {
  const auto model = install("model/isnet_fp32.onnx");
  // A directory sits where the solid font would be, so a path that exists but is not a regular
  // file must not be taken.
  std::filesystem::create_directories(root_ / "share/morlix-studio/fonts/pokemon_solid.ttf");
  const auto options = render::core::engine_options_near(root_ / "bin", build_);
  EXPECT_EQ(options.model_path, model.string());
  EXPECT_EQ(options.assets.solid_font, "/build/solid.ttf");  // a folder is not a font
  EXPECT_EQ(options.assets.hollow_font, "/build/hollow.ttf");
  EXPECT_EQ(options.assets.sans_font, "/build/sans.ttf");
}

TEST_F(EngineData, UsesTheBuildTreeWithoutAnInstalledFolderOrExecutablePath) {
  // An empty path covers an unknown executable location, and both calls must return the build-tree
  // values.
  for (const auto& dir : {root_ / "bin", std::filesystem::path()}) {
    const auto options = render::core::engine_options_near(dir, build_);
    EXPECT_EQ(options.model_path, "/build/model.onnx");
    EXPECT_EQ(options.assets.arcade_font, "/build/arcade.ttf");
  }
}

}  // namespace
}  // namespace morlix::shell
