// The quick first pass on real photos: where it loses something (the astronaut's helmet, two
// basketball players merged into one, far-away walkers not found, a corner logo kept) the full
// pass must decide, and its mask must be the one a full pass alone gives; where it is sure, it
// stands.
#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "first_pass.hpp"
#include "morlix/render/stages.hpp"

namespace morlix::render {
namespace {

const std::string kModel = MORLIX_MODEL_PATH;
constexpr int kFirst = 512;
constexpr int kFull = 768;

RgbaImage from_bgr(const cv::Mat& bgr) {
  cv::Mat rgba;
  cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
  return RgbaImage{rgba.cols, rgba.rows, std::vector<std::uint8_t>(rgba.datastart, rgba.dataend)};
}

// A still, or the first frame of a video.
RgbaImage load(const std::string& path) {
  if (path.ends_with(".avi")) {
    cv::VideoCapture video(path);
    cv::Mat frame;
    if (!video.read(frame)) return {};
    return from_bgr(frame);
  }
  const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
  return bgr.empty() ? RgbaImage{} : from_bgr(bgr);
}

struct Photo {
  const char* path;
  const char* package;
  bool needs_full_pass;
};

class FirstPassOnPhotos : public ::testing::TestWithParam<Photo> {
 protected:
  // Three networks, loaded once for every photo: the first pass seen from inside, the cut-out
  // with a first pass, and the full pass alone.
  static void SetUpTestSuite() {
    if (!std::filesystem::exists(kModel)) return;
    auto model = cutout::IsnetModel::load(kModel);
    auto quick =
        make_isnet_cutout({.model_path = kModel, .input_size = kFull, .first_pass_size = kFirst});
    auto full =
        make_isnet_cutout({.model_path = kModel, .input_size = kFull, .first_pass_size = 0});
    if (!model || !quick || !full) return;
    model_ = std::make_unique<cutout::IsnetModel>(std::move(*model));
    quick_ = std::move(*quick);
    full_only_ = std::move(*full);
  }
  static void TearDownTestSuite() {
    model_.reset();
    quick_.reset();
    full_only_.reset();
  }
  void SetUp() override {
    if (!std::filesystem::exists(kModel)) GTEST_SKIP() << "cut-out model absent at " << kModel;
    ASSERT_TRUE(model_ && quick_ && full_only_) << "the model at " << kModel << " did not load";
    if (!std::filesystem::exists(GetParam().path))
      GTEST_SKIP() << GetParam().path << " absent (Debian " << GetParam().package << ")";
  }
  static inline std::unique_ptr<cutout::IsnetModel> model_;
  static inline std::unique_ptr<Cutout> quick_;
  static inline std::unique_ptr<Cutout> full_only_;
};

TEST_P(FirstPassOnPhotos, FallsBackExactlyWhereTheQuickPassLosesSomething) {
  const RgbaImage photo = load(GetParam().path);
  ASSERT_GT(photo.width, 0) << GetParam().path;
  const cutout::Cut cut = cutout::cut_with_first_pass(*model_, photo, kFirst, kFull);
  EXPECT_EQ(cut.input_size, GetParam().needs_full_pass ? kFull : kFirst) << GetParam().path;

  // What the service answers, through the public cut-out, against the full pass alone.
  const auto got = quick_->cut(photo);
  const auto reference = full_only_->cut(photo);
  ASSERT_EQ(got.has_value(), reference.has_value()) << GetParam().path;
  if (!got) return;
  if (GetParam().needs_full_pass) {
    EXPECT_TRUE(got->alpha == reference->alpha) << GetParam().path;
    return;
  }
  std::size_t both = 0;
  std::size_t either = 0;
  for (std::size_t i = 0; i < got->alpha.size(); ++i) {
    both += (got->alpha[i] >= 128 && reference->alpha[i] >= 128) ? 1u : 0u;
    either += (got->alpha[i] >= 128 || reference->alpha[i] >= 128) ? 1u : 0u;
  }
  EXPECT_GT(static_cast<double>(both) / static_cast<double>(either), 0.97) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Debian, FirstPassOnPhotos,
    ::testing::Values(Photo{MORLIX_SAMPLE_PHOTOS "/astronaut.png", "python3-skimage", true},
                      Photo{MORLIX_OPENCV_SAMPLES "/basketball1.png", "opencv-doc", true},
                      Photo{MORLIX_OPENCV_SAMPLES "/vtest.avi", "opencv-doc", true},
                      Photo{MORLIX_OPENCV_SAMPLES "/messi5.jpg", "opencv-doc", true},
                      Photo{MORLIX_SAMPLE_PHOTOS "/coffee.png", "python3-skimage", false},
                      Photo{MORLIX_SAMPLE_PHOTOS "/camera.png", "python3-skimage", false}),
    [](const auto& p) { return std::filesystem::path(p.param.path).stem().string(); });

}  // namespace
}  // namespace morlix::render
