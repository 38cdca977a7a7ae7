// Writes chosen frames of a reveal as PNG files, to look at the picture while
// developing: morlix-reveal-frames [--photo P [--mask M]] [--theme T]
//   [--font-style F] [--format landscape|portrait|square] [--name N] [--times 1,3,3.7]
//   [--out DIR]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "dev_assets.hpp"
#include "morlix/render/stages.hpp"
#include "reveal_composer.hpp"
#include "morlix/reveal/timeline.hpp"

using namespace morlix;

namespace {

// An unknown id falls back to the contract's default, as a quick look while developing wants.
template <class E>
E parse_choice(const std::string& s) {
  return render::from_id<E>(s).value_or(render::ContractIds<E>::fallback);
}

// Elapsed steady-clock time in milliseconds, as a double.
double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::string photo_path, mask_path, theme = "classic", style = "solid", name = "ALEX", out = ".";
  std::string format = "landscape";
  std::string times = "1,3,3.7,5,6.5";
  // Options are read as key/value pairs. A last key with no value is ignored, and an unknown key
  // exits with status 2.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const std::string value = argv[i + 1];
    if (key == "--photo")
      photo_path = value;
    else if (key == "--mask")
      mask_path = value;
    else if (key == "--theme")
      theme = value;
    else if (key == "--font-style")
      style = value;
    else if (key == "--format")
      format = value;
    else if (key == "--name")
      name = value;
    else if (key == "--times")
      times = value;
    else if (key == "--out")
      out = value;
    else {
      std::fprintf(stderr, "unknown option %s\n", key.c_str());
      return 2;
    }
  }

  std::filesystem::create_directories(out);
  // A 600×800 synthetic subject is used unless --photo replaces it.
  reveal::dev::SyntheticSubject subject = reveal::dev::synthetic_subject(600, 800, false);
  if (!photo_path.empty()) {
    cv::Mat bgr = cv::imread(photo_path, cv::IMREAD_COLOR);
    if (bgr.empty()) {
      std::fprintf(stderr, "cannot read %s\n", photo_path.c_str());
      return 1;
    }
    cv::Mat rgba;
    // OpenCV reads colour images as BGR. The pixels are converted to RGBA and then copied from the
    // freshly made Mat's continuous buffer.
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    subject.photo.width = rgba.cols;
    subject.photo.height = rgba.rows;
    subject.photo.pixels.assign(rgba.datastart, rgba.dataend);
    cv::Mat m;
    if (mask_path.empty()) {
#ifdef MORLIX_HAVE_CUTOUT
      // When no mask is given, the cut-out model runs at size 768, and its mask is also written to
      // mask.png for inspection.
      auto cutout = render::make_isnet_cutout(render::CutoutOptions{MORLIX_MODEL, 768});
      if (!cutout) {
        std::fprintf(stderr, "cut-out model: %s\n", cutout.error().detail.c_str());
        return 1;
      }
      auto t_cut = std::chrono::steady_clock::now();
      auto mask = (*cutout)->cut(subject.photo);
      if (!mask) {
        std::fprintf(stderr, "cut-out: %s\n", mask.error().detail.c_str());
        return 1;
      }
      std::printf("cut-out: %.0f ms\n", ms_since(t_cut));
      // The Mat only wraps the mask's buffer, and that buffer ends with this scope, so the pixels
      // are cloned.
      m = cv::Mat(mask->height, mask->width, CV_8UC1, mask->alpha.data()).clone();
      cv::imwrite(out + "/mask.png", m);
#else
      std::fprintf(stderr, "--photo needs --mask (this build has no cut-out model)\n");
      return 2;
#endif
    } else {
      m = cv::imread(mask_path, cv::IMREAD_GRAYSCALE);
    }
    // A mask file that cannot be read gives an empty Mat, whose 0×0 size fails this check as well.
    if (m.cols != rgba.cols || m.rows != rgba.rows) {
      std::fprintf(stderr, "mask %s does not match the photo\n", mask_path.c_str());
      return 1;
    }
    subject.mask.width = m.cols;
    subject.mask.height = m.rows;
    subject.mask.alpha.assign(m.datastart, m.dataend);
    subject.silhouette = render::make_silhouette(subject.photo, subject.mask);
  }

  int stand_ins = 0;
  const render::AssetPaths assets = reveal::dev::source_tree_assets(&stand_ins);
  if (stand_ins > 0)
    std::fprintf(stderr, "note: %d lettering face(s) replaced by a stand-in\n", stand_ins);

  render::Scene scene;
  // The scene holds pointers into subject, so subject must outlive every prepare and render_frame
  // call.
  scene.photo = &subject.photo;
  scene.mask = &subject.mask;
  scene.silhouette = &subject.silhouette;
  scene.name = name;
  scene.theme = parse_choice<render::Theme>(theme);
  scene.font_style = parse_choice<render::FontStyle>(style);
  scene.format = parse_choice<render::VideoFormat>(format);
  // The format decides the frame size, which in turn sizes the shared frame buffer.
  const render::FrameSize size = render::frame_size(scene.format);

  auto composer = render::make_reveal_composer(assets);
  auto t0 = std::chrono::steady_clock::now();
  // Prepare must succeed before any frame is rendered.
  if (auto ok = composer->prepare(scene); !ok) {
    std::fprintf(stderr, "prepare failed: %s\n", ok.error().detail.c_str());
    return 1;
  }
  std::printf("prepare: %.1f ms\n", ms_since(t0));
  // Layout details exist only on the reveal composer, so they are printed only when the cast
  // succeeds.
  if (const auto* reveal = dynamic_cast<const reveal::RevealComposer*>(composer.get())) {
    const reveal::RevealLayout& l = reveal->layout();
    std::printf("layout: text side %d box %d,%d %dx%d; subject scale %.3f at %.0f,%.0f, "
                "anchored %x, floating %x\n",
                static_cast<int>(l.side), l.text_box.x, l.text_box.y, l.text_box.width,
                l.text_box.height, l.scale, l.subject_x, l.subject_y, l.anchored, l.floating);
  }
  t0 = std::chrono::steady_clock::now();
  // A second prepare on the same scene is timed to show the cost once the backdrop is cached.
  if (auto again = composer->prepare(scene); !again) return 1;
  std::printf("prepare again (backdrop cached): %.1f ms\n", ms_since(t0));

  // One RGBA buffer is reused for every requested frame.
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(size.width) *
                                  static_cast<std::size_t>(size.height) * 4);
  std::stringstream list(times);
  std::string item;
  while (std::getline(list, item, ',')) {
    const double t = std::stod(item);
    // A time in seconds becomes the nearest frame index; t = 1 gives index kVideoFps.
    const int index = static_cast<int>(std::lround(t * render::kVideoFps));
    t0 = std::chrono::steady_clock::now();
    composer->render_frame(index, frame);
    const double ms = ms_since(t0);
    cv::Mat rgba(size.height, size.width, CV_8UC4, frame.data());
    cv::Mat bgr;
    cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
    // Names carry the raw option strings, so the defaults give files such as
    // landscape_classic_solid_3.7s.png.
    const std::string file = out + "/" + format + "_" + theme + "_" + style + "_" + item + "s.png";
    cv::imwrite(file, bgr);
    std::printf("frame %d (%ss): %.2f ms -> %s\n", index, item.c_str(), ms, file.c_str());
  }
  return 0;
}
