/*
 * Tests the cut-out network and the cut-out stage built on it against a stored fixture photo and
 * its reference probability map. The IsnetModelTest fixture skips every derived test when the
 * model file is absent. Each test loads its own model or stage, so the tests share no state. The
 * map must match the reference within tight maximum and mean bounds, and a parameterised test
 * feeds deliberately wrong preprocessing through forward to show that those bounds would catch it.
 * The remaining tests check the mask against the thresholded reference, the no-subject error on
 * flat and transparent photos, subject detection on sample photos, and the refusal of malformed
 * images.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/dnn.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "isnet_model.hpp"
#include "morlix/render/stages.hpp"

namespace morlix::render {
namespace {

// Both paths come from compile definitions; SetUp checks that the model path exists before any
// test uses it.
const std::string kModel = MORLIX_MODEL_PATH;
const std::string kFixtures = MORLIX_CUTOUT_FIXTURES;

// The fixture is already the network's size, so no resampling blurs the comparison. Its map
// comes from an independent NumPy evaluation of the same graph:
//   render/model/verify_isnet.py reference isnet_fp32.onnx astronaut_256.png astronaut_256_map.png
constexpr int kFixtureSize = 256;
// OpenCV against the independent NumPy evaluation of the same graph.
constexpr double kMaxDeviation = 2e-4;
// The mean bound is a quarter of the maximum bound, so a few outlying pixels may come close to
// 2e-4 but a small drift spread over the whole map still fails.
constexpr double kMeanDeviation = 5e-5;

// imread decodes to BGR, and cvtColor reorders the channels to RGBA with alpha at 255. The freshly
// allocated result is continuous, so datastart..dataend is exactly width * height * 4 bytes in the
// packed layout that RgbaImage holds.
RgbaImage load_rgba(const std::string& path) {
  const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
  // A helper that returns a value cannot use ASSERT, so it throws instead; gtest reports the
  // uncaught exception as a failure of the calling test.
  if (bgr.empty()) throw std::runtime_error("cannot read fixture " + path);
  cv::Mat rgba;
  cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
  RgbaImage image;
  image.width = rgba.cols;
  image.height = rgba.rows;
  image.pixels.assign(rgba.datastart, rgba.dataend);
  return image;
}

// IMREAD_UNCHANGED keeps the PNG's 16 bits; without it imread would return 8 bits and the depth
// check would throw. Dividing by 65535 maps the stored range onto 0..1, so 65535 becomes 1.0 and
// 32768 becomes about 0.50001.
cv::Mat load_reference_map() {
  const cv::Mat stored = cv::imread(kFixtures + "/astronaut_256_map.png", cv::IMREAD_UNCHANGED);
  if (stored.empty() || stored.depth() != CV_16U) throw std::runtime_error("bad reference map");
  cv::Mat map;
  stored.convertTo(map, CV_32F, 1.0 / 65535.0);
  return map;
}

class IsnetModelTest : public ::testing::Test {
 protected:
  // GTEST_SKIP in SetUp stops the test body from running, and this holds for every fixture derived
  // from this one.
  void SetUp() override {
    if (!std::filesystem::exists(kModel)) {
      GTEST_SKIP() << "cut-out model absent at " << kModel << "; ./studio setup creates it";
    }
  }
};

TEST_F(IsnetModelTest, MapMatchesTheStoredReference) {
  auto model = cutout::IsnetModel::load(kModel);
  ASSERT_TRUE(model.has_value()) << model.error().detail;
  // The input size equals the fixture's own size, so the map comes back at 256 x 256, the same
  // size as the reference.
  const cv::Mat map = model->probability(load_rgba(kFixtures + "/astronaut_256.png"), kFixtureSize);
  const cv::Mat reference = load_reference_map();
  // This is an ASSERT because subtracting Mats of different sizes would throw inside the next
  // line.
  ASSERT_EQ(map.size(), reference.size());
  const cv::Mat deviation = cv::abs(map - reference);
  double max_deviation = 0;
  // Only the maximum is wanted, so the minimum pointer is null.
  cv::minMaxLoc(deviation, nullptr, &max_deviation);
  EXPECT_LT(max_deviation, kMaxDeviation);
  EXPECT_LT(cv::mean(deviation)[0], kMeanDeviation);
}

// Guards the tolerance above: the usual preprocessing slips must land far outside it.
struct Slip {
  // Shown with each failing expectation so the report names the slip that did not deviate.
  const char* what;
  bool swap_rb;
  // scale and mean go straight into blobFromImage, which subtracts the mean first and then
  // multiplies by the scale.
  double scale;
  cv::Scalar mean;
};

class PreprocessingSlip : public IsnetModelTest, public ::testing::WithParamInterface<Slip> {};

// The photo bypasses probability's own preprocessing. It is packed into a blob by hand with the
// slip's settings and passed straight to forward, whose map is compared with the reference.
TEST_P(PreprocessingSlip, LandsFarFromTheReference) {
  const Slip& slip = GetParam();
  auto model = cutout::IsnetModel::load(kModel);
  ASSERT_TRUE(model.has_value()) << model.error().detail;
  const RgbaImage photo = load_rgba(kFixtures + "/astronaut_256.png");
  // The Mat wraps the photo's bytes without copying them. The const_cast is needed only because
  // the cv::Mat constructor takes a non-const pointer; cvtColor only reads from it.
  const cv::Mat rgba(photo.height, photo.width, CV_8UC4,
                     const_cast<std::uint8_t*>(photo.pixels.data()));
  cv::Mat rgb;
  cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
  const cv::Mat blob = cv::dnn::blobFromImage(rgb, slip.scale, cv::Size(kFixtureSize, kFixtureSize),
                                              slip.mean, slip.swap_rb, false, CV_32F);
  // The subtraction requires forward to return a single-channel float map at the reference's 256 x
  // 256 size.
  const cv::Mat deviation = cv::abs(model->forward(blob) - load_reference_map());
  double max_deviation = 0;
  cv::minMaxLoc(deviation, nullptr, &max_deviation);
  // 100 * kMaxDeviation is 0.02, so each slip must move some pixel of the map by at least a
  // hundred times what the real comparison allows.
  EXPECT_GT(max_deviation, 100 * kMaxDeviation) << slip.what;
}

// With a mean of 128 and no scaling, the third case feeds values of roughly -128..127 where the
// second feeds 0..1.
INSTANTIATE_TEST_SUITE_P(
    Slips, PreprocessingSlip,
    ::testing::Values(Slip{"blue and red swapped", true, 1.0 / 256, cv::Scalar(128, 128, 128)},
                      Slip{"scaled to 0..1 without centring", false, 1.0 / 255, cv::Scalar()},
                      Slip{"centred but not scaled down", false, 1.0, cv::Scalar(128, 128, 128)}));

class IsnetCutoutTest : public IsnetModelTest {};

TEST_F(IsnetCutoutTest, CutsThePersonFromTheFixture) {
  // The stage is built from the same model at the fixture's size, so the network sees the photo
  // without any resampling.
  auto cutout = make_isnet_cutout({.model_path = kModel, .input_size = kFixtureSize});
  ASSERT_TRUE(cutout.has_value()) << cutout.error().detail;
  const RgbaImage photo = load_rgba(kFixtures + "/astronaut_256.png");
  const auto mask = (*cutout)->cut(photo);
  ASSERT_TRUE(mask.has_value()) << mask.error().detail;
  ASSERT_EQ(mask->width, photo.width);
  ASSERT_EQ(mask->height, photo.height);

  // The person as the thresholded reference shows her, up to the clean-up at the edges; at
  // this small input the network half believes in the shuttle too, a scrap that goes.
  const cv::Mat thresholded = load_reference_map() > 0.5;
  cv::Mat labels;
  cv::connectedComponents(thresholded, labels, 8, CV_32S);
  const cv::Mat reference = labels == labels.at<int>(30, 110);
  // These two preconditions make sure that the fixture still shows the shuttle scrap above 0.5 and
  // that this scrap is a separate blob, so the check on the mask at that point tests its removal.
  ASSERT_NE(thresholded.at<std::uint8_t>(60, 203), 0) << "the shuttle in the reference";
  ASSERT_EQ(reference.at<std::uint8_t>(60, 203), 0) << "the shuttle apart from the person";
  // The mask's alpha bytes are wrapped without copying; the const_cast only satisfies cv::Mat's
  // constructor.
  const cv::Mat coverage(mask->height, mask->width, CV_8U,
                         const_cast<std::uint8_t*>(mask->alpha.data()));
  // Coverage of 128 or more counts as inside, which splits the 0..255 alpha at its midpoint.
  const cv::Mat got = coverage >= 128;
  EXPECT_EQ(coverage.at<std::uint8_t>(60, 203), 0) << "the shuttle";
  // both / either is intersection over union. For example, 9,850 shared pixels out of 10,000
  // covered by either mask gives 0.985, which passes, while exactly 0.98 fails because the test
  // uses a strict GT.
  const double both = cv::countNonZero(got & reference);
  const double either = cv::countNonZero(got | reference);
  // Doubted holes filled and the edge refined against the photo move about one pixel in 100.
  EXPECT_GT(both / either, 0.98);
  EXPECT_EQ(coverage.at<std::uint8_t>(30, 110), 255) << "the hair";
  EXPECT_EQ(coverage.at<std::uint8_t>(20, 170), 0) << "the backdrop between head and shuttle";
}

// Builds a uniform image of width * height pixels with four bytes each. flat(300, 200, 128, 255)
// is 240,000 bytes of opaque mid-grey.
RgbaImage flat(int width, int height, std::uint8_t grey, std::uint8_t alpha) {
  RgbaImage image;
  image.width = width;
  image.height = height;
  for (int i = 0; i < width * height; ++i) {
    image.pixels.insert(image.pixels.end(), {grey, grey, grey, alpha});
  }
  return image;
}

struct EmptyCase {
  const char* what;
  RgbaImage photo;
};

class NoSubject : public IsnetModelTest, public ::testing::WithParamInterface<EmptyCase> {};

// A photo with no subject must come back as an error, not as an empty mask. That error carries the
// no_subject code, which maps to HTTP 422, and the fixed kNoClearSubject text.
TEST_P(NoSubject, IsReportedAsSuch) {
  auto cutout = make_isnet_cutout({.model_path = kModel, .input_size = kFixtureSize});
  ASSERT_TRUE(cutout.has_value()) << cutout.error().detail;
  const auto mask = (*cutout)->cut(GetParam().photo);
  ASSERT_FALSE(mask.has_value()) << GetParam().what;
  EXPECT_EQ(http_status(mask.error().code), 422);
  EXPECT_EQ(mask.error().code, ErrorCode::no_subject);
  EXPECT_EQ(mask.error().detail, kNoClearSubject);
}

// One case is opaque and featureless; the other has no visible pixel at all, since both its grey
// and its alpha are 0.
INSTANTIATE_TEST_SUITE_P(Photos, NoSubject,
                         ::testing::Values(EmptyCase{"flat grey", flat(300, 200, 128, 255)},
                                           EmptyCase{"fully transparent", flat(200, 200, 0, 0)}));

// Debian's scikit-image pictures at the service's own network size: textures and pages are
// refused, a person, a pet, an object and a small object in a big photo are not.
struct SamplePhoto {
  const char* name;
  bool subject;
};

class SampleSubject : public IsnetModelTest, public ::testing::WithParamInterface<SamplePhoto> {};

// Runs at a network size of 768 rather than the fixture's 256. A missing sample file skips only
// its own case.
TEST_P(SampleSubject, IsFoundOnlyWhereOneStandsOut) {
  const std::string path = std::string(MORLIX_SAMPLE_PHOTOS) + "/" + GetParam().name;
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " absent (Debian python3-skimage)";
  auto cutout = make_isnet_cutout({.model_path = kModel, .input_size = 768});
  ASSERT_TRUE(cutout.has_value()) << cutout.error().detail;
  RgbaImage photo = load_rgba(path);
  // The cup photo is pasted into the centre tile of a 3 x 3 canvas of grey 200. Row y goes to row
  // y + height, starting at column width. For a 400 x 400 photo the canvas is 1200 x 1200 and the
  // cup covers rows and columns 400..799. The ptrdiff_t casts keep the byte offsets out of int
  // arithmetic.
  if (std::string(GetParam().name) == "coffee.png") {
    // A small cup in the middle of a big plain photo.
    RgbaImage big = flat(photo.width * 3, photo.height * 3, 200, 255);
    for (int y = 0; y < photo.height; ++y) {
      std::copy_n(
          photo.pixels.begin() + static_cast<std::ptrdiff_t>(y) * photo.width * 4, photo.width * 4,
          big.pixels.begin() +
              (static_cast<std::ptrdiff_t>(y + photo.height) * big.width + photo.width) * 4);
    }
    photo = std::move(big);
  }
  const auto mask = (*cutout)->cut(photo);
  EXPECT_EQ(mask.has_value(), GetParam().subject) << GetParam().name;
  // A refusal must be specifically no_subject, so that any other error fails the case even when
  // subject is false.
  if (!mask) {
    EXPECT_EQ(mask.error().code, ErrorCode::no_subject);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Debian, SampleSubject,
    ::testing::Values(SamplePhoto{"chelsea.png", true}, SamplePhoto{"camera.png", true},
                      SamplePhoto{"coffee.png", true}, SamplePhoto{"brick.png", false},
                      SamplePhoto{"text.png", false}, SamplePhoto{"coins.png", false}),
    [](const auto& p) {
      std::string n = p.param.name;
      return n.substr(0, n.find('.'));
    });

TEST_F(IsnetCutoutTest, ADamagedImageIsRefused) {
  auto cutout = make_isnet_cutout({.model_path = kModel, .input_size = kFixtureSize});
  ASSERT_TRUE(cutout.has_value()) << cutout.error().detail;
  // A 10 x 10 image needs 400 bytes; truncating it to 50 leaves the header's size and the pixel
  // data inconsistent.
  RgbaImage damaged = flat(10, 10, 0, 255);
  damaged.pixels.resize(50);
  EXPECT_EQ(http_status((*cutout)->cut(damaged).error().code), 400);
  // A default-constructed image is also refused with 400, the same status as the truncated one.
  EXPECT_EQ(http_status((*cutout)->cut(RgbaImage{}).error().code), 400);
}

}  // namespace
}  // namespace morlix::render
