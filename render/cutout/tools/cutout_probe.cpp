// Prints what the cut-out sees in photos (region shares, confidence, solidity, border
// contact) and whether it finds a clear subject, to tune the clean-up while developing:
//   morlix-cutout-probe [--out DIR] [--size NETWORK_INPUT] PHOTO...
// With --out, writes each photo's probability map and mask as PNG files.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "isnet_model.hpp"
#include "mask_cleanup.hpp"
#include "subject_check.hpp"

using namespace morlix::render;

// An option that takes a value consumes it only when one follows. A trailing "--out" or "--size"
// falls through and is treated as a photo path. atoi gives 0 for text that is not a number.
int main(int argc, char** argv) {
  std::string out;
  int size = 768;
  std::vector<std::string> photos;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (arg == "--size" && i + 1 < argc) {
      size = std::atoi(argv[++i]);
    } else {
      photos.push_back(arg);
    }
  }
  // The model path is fixed at build time; only the network input size is chosen on the command
  // line.
  auto model = cutout::IsnetModel::load(MORLIX_MODEL_PATH);
  if (!model) {
    std::fprintf(stderr, "%s\n", model.error().detail.c_str());
    return 1;
  }
  // The output directory is created once, before any photo is processed.
  if (!out.empty()) std::filesystem::create_directories(out);
  std::printf("%-24s %7s %7s %6s %6s %6s %6s %6s %4s  %s\n", "photo", "subject", "main", "conf",
              "solid", "spread", "bulk", "border", "regs", "verdict");
  for (const std::string& path : photos) {
    const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    // An unreadable photo is reported and skipped, and the exit status stays 0.
    if (bgr.empty()) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      continue;
    }
    cv::Mat rgba;
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    const RgbaImage photo{rgba.cols, rgba.rows,
                          std::vector<std::uint8_t>(rgba.datastart, rgba.dataend)};
    const cv::Mat probability = model->probability(photo, size);
    // The soft mask is derived from the map and the photo together, and its evidence fills every
    // column of the row printed below.
    const cutout::SoftMask soft = cutout::soft_mask_from_probability(probability, photo);
    const cutout::SubjectEvidence& e = soft.evidence;
    const std::string name = std::filesystem::path(path).stem().string();
    std::printf("%-24s %7.4f %7.4f %6.3f %6.3f %6.3f %6.3f %6.3f %4d  %s\n", name.c_str(),
                e.subject_share, e.main_share, e.main_confidence, e.main_solidity, e.main_spread,
                e.main_bulk, e.border_share, e.regions,
                cutout::has_clear_subject(e) ? "subject" : "no subject");
    if (!out.empty()) {
      cv::Mat map8;
      // Scales the 0..1 map to 0..255 with rounding, so 0.5 becomes 128.
      probability.convertTo(map8, CV_8U, 255.0);
      cv::imwrite(out + "/" + name + "_map.png", map8);
      // The alpha bytes are wrapped without copying; the const_cast only satisfies cv::Mat's
      // constructor.
      cv::imwrite(out + "/" + name + "_mask.png",
                  cv::Mat(photo.height, photo.width, CV_8UC1,
                          const_cast<std::uint8_t*>(soft.mask.alpha.data())));
    }
  }
  return 0;
}
