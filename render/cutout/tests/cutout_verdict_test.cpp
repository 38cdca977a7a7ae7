// The verdict on drawn masks shaped like the photos people send: portraits, far-away walkers,
// faces filling the frame, couples.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "morlix/render/verdict.hpp"

namespace morlix::render {
namespace {

// A person standing: head, body and legs, centred on x, feet at `feet`, `tall` pixels high.
void draw_person(cv::Mat& canvas, int x, int feet, int tall) {
  // The head radius is an eighth of the height, and at least 1 so a tiny figure still gets a head;
  // at 480 rows with tall = 360, head = 45 and the circle's top touches feet - tall.
  const int head = std::max(1, tall / 8);
  cv::circle(canvas, {x, feet - tall + head}, head, 255, cv::FILLED);
  // The body starts under the head and runs tall/2 down, so it ends at feet - tall/4; with tall =
  // 360 it is 2*(360/7) = 102 wide, from feet - 270 to feet - 90.
  cv::rectangle(canvas, cv::Rect(x - tall / 7, feet - tall + 2 * head, 2 * (tall / 7), tall / 2),
                255, cv::FILLED);
  // Each leg starts at feet - tall/3, above the body's end at feet - tall/4, so legs and body join
  // into one region; with tall = 360 they overlap by 30 rows.
  cv::rectangle(canvas, cv::Rect(x - tall / 8, feet - tall / 3, tall / 10 + 1, tall / 3), 255,
                cv::FILLED);
  // The right leg starts at x + tall/40 while the left ends near x - tall/8 + tall/10, leaving a
  // gap of background between the legs.
  cv::rectangle(canvas, cv::Rect(x + tall / 40, feet - tall / 3, tall / 10 + 1, tall / 3), 255,
                cv::FILLED);
}

// Head and shoulders, cut at the bottom edge, as a phone portrait frames them.
void draw_bust(cv::Mat& canvas, double head_radius_share) {
  const int w = canvas.cols, h = canvas.rows;
  // The head radius is scaled by the canvas width, so a portrait canvas (480 wide) gets a smaller
  // head than a landscape one (640 wide).
  const int r = static_cast<int>(head_radius_share * w);
  cv::circle(canvas, {w / 2, h / 2 - r / 2}, r, 255, cv::FILLED);
  cv::rectangle(canvas, cv::Rect(w / 2 - r / 2, h / 2, r, h / 2), 255, cv::FILLED);  // neck
  // Angles 180 to 360 fill the upper half of the ellipse, centred on the bottom edge; at 640 wide
  // a share of 0.18 gives r = 115 and shoulders 506 wide, clear of the sides, while 0.34 gives r =
  // 217 and 954, past both sides.
  cv::ellipse(canvas, {w / 2, h}, {static_cast<int>(r * 2.2), static_cast<int>(r * 1.4)}, 0, 180,
              360, 255, cv::FILLED);
}

struct Case {
  const char* what;
  std::function<void(cv::Mat&)> draw;
  CutoutVerdict expected;
};

TEST(CutoutVerdict, JudgesDrawnMasks) {
  const std::vector<Case> cases = {
      {"portrait bust", [](cv::Mat& m) { draw_bust(m, 0.18); }, CutoutVerdict::ok},
      {"full-length person",
       [](cv::Mat& m) { draw_person(m, m.cols / 2, m.rows - 20, m.rows * 3 / 4); },
       CutoutVerdict::ok},
      {"person with a small dog",
       [](cv::Mat& m) {
         draw_person(m, m.cols / 2, m.rows - 10, m.rows * 3 / 4);
         // The dog is a separate 80x50 ellipse that does not touch the person, yet the verdict
         // stays ok.
         cv::ellipse(m, {m.cols * 4 / 5, m.rows - 40}, {40, 25}, 0, 0, 360, 255, cv::FILLED);
       },
       CutoutVerdict::ok},
      {"two walkers far away",
       [](cv::Mat& m) {
         draw_person(m, m.cols / 3, m.rows * 2 / 3, m.rows / 10);
         draw_person(m, m.cols / 3 + 40, m.rows * 2 / 3, m.rows / 10);
       },
       CutoutVerdict::small_subject},
      {"one tiny figure", [](cv::Mat& m) { draw_person(m, m.cols / 5, m.rows / 2, m.rows / 6); },
       CutoutVerdict::small_subject},
      {"face filling the frame",
       [](cv::Mat& m) {
         // Semi-axes of 0.6 of the width and 0.7 of the height exceed half the canvas, so the
         // ellipse runs past every edge.
         cv::ellipse(m, {m.cols / 2, m.rows / 2 + 40}, {m.cols * 6 / 10, m.rows * 7 / 10}, 0, 0,
                     360, 255, cv::FILLED);
       },
       CutoutVerdict::close_up},
      {"everything but a corner",
       [](cv::Mat& m) {
         m.setTo(255);
         // Only a quarter-disc in the top-left corner is cleared back to background.
         cv::circle(m, {0, 0}, m.cols / 3, 0, cv::FILLED);
       },
       CutoutVerdict::close_up},
      {"a couple side by side",
       [](cv::Mat& m) {
         draw_person(m, m.cols / 3, m.rows - 10, m.rows * 3 / 4);
         // The second figure is 2/3 of the height against 3/4, so the two are of comparable size.
         draw_person(m, m.cols * 2 / 3 + 20, m.rows - 10, m.rows * 2 / 3);
       },
       CutoutVerdict::several_subjects},
      {"a larger bust touching only the bottom", [](cv::Mat& m) { draw_bust(m, 0.2); },
       CutoutVerdict::ok},
      {"a bust filling the frame", [](cv::Mat& m) { draw_bust(m, 0.34); }, CutoutVerdict::close_up},
  };
  for (const Case& c : cases) {
    for (const cv::Size size : {cv::Size(640, 480), cv::Size(480, 640), cv::Size(1600, 1200)}) {
      cv::Mat canvas = cv::Mat::zeros(size, CV_8UC1);
      // Drawn at 640x480's scale and stretched, so every size shows the same shape.
      cv::Mat drawn = cv::Mat::zeros(
          size.width > size.height ? cv::Size(640, 480) : cv::Size(480, 640), CV_8UC1);
      c.draw(drawn);
      cv::resize(drawn, canvas, size, 0, 0, cv::INTER_LINEAR);
      // A freshly allocated single-channel Mat is continuous, so datastart to dataend is
      // width*height bytes in row order.
      Mask mask{canvas.cols, canvas.rows,
                std::vector<std::uint8_t>(canvas.datastart, canvas.dataend)};
      // Compared through to_string so a failure shows both verdicts as text.
      EXPECT_EQ(to_string(judge_cutout(mask)), to_string(c.expected))
          << c.what << " at " << size.width << "x" << size.height;
    }
  }
}

}  // namespace
}  // namespace morlix::render
