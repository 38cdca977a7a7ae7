// What a smaller network input costs the cut-out and what it saves, measured in one run:
// - for each photo, one pass at 512, 640 and 768 (best of --reps): time, the mask's agreement
//   (IoU) with the 768 mask, the verdict, and the undecided share the first-pass rule reads;
// - the product's road (first pass at 512, 768 when doubtful) against 768 alone, each on its
//   own network carried from photo to photo as a process would: time, whether the fallback
//   fired, the final mask's IoU with the 768 mask; then the fallback rate and the time ratio.
// Times are the process's CPU time (both threads), less at the mercy of other work on shared
// cores than the clock; the clock's figure is printed beside it.
//   taskset -c 0,1 cutout_size_study [--reps N] [PHOTO...]
// Without photos it takes Debian's (python3-skimage, python3-matplotlib, opencv-doc).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <string>
#include <vector>

#include "first_pass.hpp"
#include "morlix/render/verdict.hpp"
#include "subject_check.hpp"

using namespace morlix::render;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSizes[] = {512, 640, 768};
constexpr int kFirst = 512;
constexpr int kFull = 768;
// A final mask further than this from the 768 one counts as a loss the fallback missed.
constexpr double kLossIou = 0.95;

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Timed {
  cutout::Cut cut;
  cv::Mat map;  // only for single passes
  double cpu = 0;
  double wall = 0;
};

template <typename F>
Timed timed(F&& run) {
  Timed t;
  const double cpu = cpu_seconds();
  const auto wall = Clock::now();
  run(t);
  t.cpu = cpu_seconds() - cpu;
  t.wall = std::chrono::duration<double>(Clock::now() - wall).count();
  return t;
}

// Debian's photos of people, pets and objects; the walkers come from a video.
const char* const kDefaultPhotos[] = {
    "/usr/lib/python3/dist-packages/skimage/data/astronaut.png",
    "/usr/lib/python3/dist-packages/skimage/data/camera.png",
    "/usr/lib/python3/dist-packages/skimage/data/chelsea.png",
    "/usr/lib/python3/dist-packages/skimage/data/coffee.png",
    "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg",
    "/usr/share/doc/opencv-doc/examples/data/basketball1.png",
    "/usr/share/doc/opencv-doc/examples/data/basketball2.png",
    "/usr/share/doc/opencv-doc/examples/data/messi5.jpg",
    "/usr/share/doc/opencv-doc/examples/data/vtest.avi",
};
// Frames taken from a video, 8 s apart at its 10 frames a second.
constexpr int kVideoFrames[] = {0, 80, 160, 240};

struct Photo {
  std::string name;
  RgbaImage image;
};

RgbaImage from_bgr(const cv::Mat& bgr) {
  cv::Mat rgba;
  cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
  return RgbaImage{rgba.cols, rgba.rows, std::vector<std::uint8_t>(rgba.datastart, rgba.dataend)};
}

std::vector<Photo> load(const std::string& path) {
  const std::string stem = std::filesystem::path(path).stem().string();
  std::vector<Photo> photos;
  if (path.ends_with(".avi")) {
    cv::VideoCapture video(path);
    for (int frame : kVideoFrames) {
      cv::Mat bgr;
      video.set(cv::CAP_PROP_POS_FRAMES, frame);
      if (video.read(bgr)) photos.push_back({stem + "_" + std::to_string(frame), from_bgr(bgr)});
    }
    return photos;
  }
  const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
  if (!bgr.empty()) photos.push_back({stem, from_bgr(bgr)});
  return photos;
}

Timed single_pass(cutout::IsnetModel& model, const RgbaImage& photo, int size, int reps) {
  Timed best;
  for (int i = 0; i < reps; ++i) {
    Timed t = timed([&](Timed& out) {
      out.map = model.probability(photo, size);
      out.cut.soft = cutout::soft_mask_from_probability(out.map, photo);
      out.cut.clear = cutout::has_clear_subject(out.cut.soft.evidence);
      out.cut.input_size = size;
    });
    if (i == 0 || t.cpu < best.cpu) best = std::move(t);
  }
  return best;
}

double iou(const cutout::Cut& a, const cutout::Cut& b) {
  if (!a.clear && !b.clear) return 1.0;
  std::size_t both = 0;
  std::size_t either = 0;
  for (std::size_t i = 0; i < a.soft.mask.alpha.size(); ++i) {
    const bool in_a = a.clear && a.soft.mask.alpha[i] >= 128;
    const bool in_b = b.clear && b.soft.mask.alpha[i] >= 128;
    both += (in_a && in_b) ? 1u : 0u;
    either += (in_a || in_b) ? 1u : 0u;
  }
  return either == 0 ? 1.0 : static_cast<double>(both) / static_cast<double>(either);
}

std::string verdict_of(const cutout::Cut& cut) {
  if (!cut.clear) return "no_subject";
  return std::string(to_string(judge_cutout(cut.soft.mask)));
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 2;
  std::vector<std::string> photos;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--reps" && i + 1 < argc) {
      reps = std::max(1, std::atoi(argv[++i]));
    } else {
      photos.push_back(arg);
    }
  }
  if (photos.empty()) photos.assign(std::begin(kDefaultPhotos), std::end(kDefaultPhotos));
  cv::setNumThreads(2);
  // Each road keeps its own network, so neither pays for the other's change of input size.
  auto sizes_net = cutout::IsnetModel::load(MORLIX_MODEL_PATH);
  auto product_net = cutout::IsnetModel::load(MORLIX_MODEL_PATH);
  if (!sizes_net || !product_net) {
    std::fprintf(stderr, "cannot load the model at %s\n", MORLIX_MODEL_PATH);
    return 1;
  }

  std::printf("%-16s %4s %7s %7s %5s %5s %-16s %6s\n", "photo", "size", "wall_ms", "cpu_ms", "x768",
              "iou", "verdict", "undec");
  std::vector<std::string> road_lines;
  int fired = 0;
  int losses = 0;
  int counted = 0;
  double product_cpu = 0;
  double full_cpu = 0;
  bool warm = false;
  std::vector<Photo> loaded;
  for (const std::string& path : photos) {
    std::vector<Photo> from_file = load(path);
    if (from_file.empty()) std::fprintf(stderr, "cannot read %s (skipped)\n", path.c_str());
    for (Photo& p : from_file) loaded.push_back(std::move(p));
  }
  for (const Photo& each : loaded) {
    const RgbaImage& photo = each.image;
    const std::string& name = each.name;
    if (!warm) {
      // A network's first run sets it up; a preloaded product pays that before any job.
      (void)cutout::cut_with_first_pass(*product_net, photo, kFirst, kFull);
      warm = true;
    }
    std::vector<Timed> passes;
    for (int size : kSizes) passes.push_back(single_pass(*sizes_net, photo, size, reps));
    const Timed& full = passes.back();
    for (std::size_t s = 0; s < passes.size(); ++s) {
      const Timed& p = passes[s];
      std::printf("%-16s %4d %7.0f %7.0f %5.2f %5.3f %-16s %6.3f\n", name.c_str(), kSizes[s],
                  p.wall * 1e3, p.cpu * 1e3, p.cpu / full.cpu, iou(p.cut, full.cut),
                  verdict_of(p.cut).c_str(), cutout::undecided_share(p.map));
    }
    const Timed road = timed([&](Timed& out) {
      out.cut = cutout::cut_with_first_pass(*product_net, photo, kFirst, kFull);
    });
    const bool fell_back = road.cut.input_size == kFull;
    const double agreement = iou(road.cut, full.cut);
    fired += fell_back ? 1 : 0;
    losses += agreement < kLossIou ? 1 : 0;
    ++counted;
    product_cpu += road.cpu;
    full_cpu += full.cpu;
    char line[200];
    std::snprintf(line, sizeof line, "%-16s %-9s %7.0f %7.0f %5.2f %5.3f %-16s", name.c_str(),
                  fell_back ? "fallback" : "first", road.wall * 1e3, road.cpu * 1e3,
                  road.cpu / full.cpu, agreement, verdict_of(road.cut).c_str());
    road_lines.emplace_back(line);
  }
  if (counted == 0) return 1;
  std::printf(
      "\nfirst pass %d, fallback %d, against %d alone (x768: CPU time of the road over "
      "one 768 pass)\n",
      kFirst, kFull, kFull);
  std::printf("%-16s %-9s %7s %7s %5s %5s %-16s\n", "photo", "road", "wall_ms", "cpu_ms", "x768",
              "iou", "verdict");
  for (const std::string& line : road_lines) std::printf("%s\n", line.c_str());
  std::printf(
      "\nfallback fired on %d of %d photos (%.0f %%); final masks under IoU %.2f with "
      "768: %d\n",
      fired, counted, 100.0 * fired / counted, kLossIou, losses);
  std::printf("cut-out CPU time, first-pass road over 768 alone, summed over the photos: %.2f\n",
              product_cpu / full_cpu);
  return 0;
}
