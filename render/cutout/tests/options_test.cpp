/*
 * Checks how make_isnet_cutout handles bad settings and bad model files, using no real model: an
 * unusable input size, a missing model path and a file that is not a model each give an error
 * value instead of a stage.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "morlix/render/stages.hpp"

namespace morlix::render {
namespace {

TEST(MakeIsnetCutout, RejectsInputSizesTheNetworkCannotTake) {
  // The model path does not exist, so finding "multiple of 64" shows that the size is checked
  // before any loading. 4096 is a multiple of 64 and is still refused, so the size also has an
  // upper bound.
  for (int size : {0, -64, 32, 100, 700, 4096}) {
    const auto made = make_isnet_cutout({.model_path = "/nonexistent", .input_size = size});
    ASSERT_FALSE(made.has_value()) << size;
    EXPECT_NE(made.error().detail.find("multiple of 64"), std::string::npos) << size;
  }
}

TEST(MakeIsnetCutout, AMissingModelPointsToTheSetUp) {
  // 768 passes the size check, so this error comes from the missing file itself and maps to HTTP
  // 500.
  const auto made = make_isnet_cutout({.model_path = "/nonexistent/isnet.onnx", .input_size = 768});
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(http_status(made.error().code), 500);
  EXPECT_NE(made.error().detail.find("set-up"), std::string::npos);
}

TEST(MakeIsnetCutout, AFileThatIsNoModelIsAnErrorNotACrash) {
  // The process id in the name keeps concurrent test runs from writing to the same file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("morlix-not-a-model-" + std::to_string(::getpid()) + ".onnx");
  {
    // The inner scope closes the stream, so the bytes are flushed to the file before the stage
    // tries to load it.
    std::ofstream out(path, std::ios::binary);
    out << "this is not a protobuf";
  }
  const auto made = make_isnet_cutout({.model_path = path.string(), .input_size = 256});
  // The file is removed before any ASSERT can return early, so it is cleaned up whatever the
  // outcome.
  std::filesystem::remove(path);
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(http_status(made.error().code), 500);
  EXPECT_FALSE(made.error().detail.empty());
}

}  // namespace
}  // namespace morlix::render
