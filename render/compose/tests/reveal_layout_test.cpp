// The layout in every format: lines never over the subject, the subject filling its region
// and standing on the frame's edges where the photo cut it.
#include "reveal_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dev_assets.hpp"
#include "morlix/reveal/timeline.hpp"
#include "reveal_composer.hpp"

namespace morlix::reveal {
namespace {

using render::VideoFormat;

constexpr VideoFormat kFormats[] = {VideoFormat::landscape, VideoFormat::portrait,
                                    VideoFormat::square};

std::string format_name(VideoFormat f) {
  switch (f) {
    case VideoFormat::portrait:
      return "portrait";
    case VideoFormat::square:
      return "square";
    case VideoFormat::landscape:
      break;
  }
  return "landscape";
}

// ---- the plan alone ------------------------------------------------------------------------

struct PlanCase {
  const char* label;
  SubjectBounds subject;
  unsigned anchored;  // expected, in every format
};

class PlanLayout : public ::testing::TestWithParam<std::tuple<PlanCase, VideoFormat>> {};

TEST_P(PlanLayout, KeepsTheLinesOffTheSubjectAndStandsCutEdgesOnTheFrame) {
  const auto& [c, format] = GetParam();
  const render::FrameSize frame = render::frame_size(format);
  // A short line and a 60-character one, at their natural sizes.
  for (const LineSize answer : {LineSize{1100, 260}, LineSize{7600, 260}}) {
    const RevealLayout l = plan_layout(frame, c.subject, answer, LineSize{1500, 160});
    const Rect& t = l.text_box;
    ASSERT_GE(t.x, 0);
    ASSERT_GE(t.y, 0);
    ASSERT_LE(t.right(), frame.width);
    ASSERT_LE(t.bottom(), frame.height);
    // The subject at rest, bobbing included, keeps clear of the text box.
    const double left = l.subject_x, top = l.subject_y - 9;
    const double right = l.subject_x + c.subject.width * l.scale;
    const double bottom = l.subject_y + c.subject.height * l.scale + 9;
    const bool apart = right <= t.x || left >= t.right() || bottom <= t.y || top >= t.bottom();
    EXPECT_TRUE(apart) << c.label << " text " << t.x << "," << t.y << " " << t.width << "x"
                       << t.height << " subject " << left << "," << top << " - " << right << ","
                       << bottom;
    EXPECT_EQ(l.anchored, c.anchored) << c.label;
    EXPECT_EQ(l.floating, 0u) << c.label;
    // Anchored edges reach past the frame; free ones stay inside it.
    if ((c.anchored & kBottom) != 0) {
      EXPECT_GE(bottom - 9, frame.height + kAnchorSink - 1);
    }
    if ((c.anchored & kRight) != 0) {
      EXPECT_GE(right, frame.width);
    }
    if ((c.anchored & kLeft) != 0) {
      EXPECT_LE(left, 0);
    }
    if ((c.anchored & kLeft) == 0) {
      EXPECT_GT(left, 0) << c.label;
    }
    if ((c.anchored & kRight) == 0) {
      EXPECT_LT(right, frame.width) << c.label;
    }
    // The subject fills its region in at least one direction.
    const double fill = std::max((right - left) / l.subject_region.width,
                                 (c.subject.height * l.scale) / l.subject_region.height);
    EXPECT_GT(fill, 0.85) << c.label;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Subjects, PlanLayout,
    ::testing::Combine(
        ::testing::Values(
            PlanCase{"figure", {300, 600, 0}, 0u}, PlanCase{"small_object", {400, 300, 0}, 0u},
            PlanCase{"bust", {400, 450, kBottom}, kBottom},
            PlanCase{"cut_right", {200, 500, kRight | kBottom}, kRight | kBottom},
            PlanCase{"cut_left", {200, 300, kLeft}, kLeft},
            PlanCase{"wide_group", {900, 500, kLeft | kRight | kBottom}, kLeft | kRight | kBottom}),
        ::testing::ValuesIn(kFormats)),
    [](const auto& p) {
      return std::string(std::get<0>(p.param).label) + "_" + format_name(std::get<1>(p.param));
    });

TEST(PlanLayout, ACutEdgeThatCannotReachTheFrameIsReportedAsFloating) {
  // Cut off on all four sides: no layout stands every edge on the frame, so some fade.
  const RevealLayout l = plan_layout(render::frame_size(VideoFormat::landscape),
                                     SubjectBounds{600, 600, kLeft | kTop | kRight | kBottom},
                                     {1100, 260}, {1500, 160});
  EXPECT_NE(l.floating, 0u);
  EXPECT_EQ(l.floating & l.anchored, 0u);
}

// A close-up filling the photo, cut on three sides (a cat's face): the top never floats
// sliced flat in mid-frame; where the frame is wide enough every cut edge stands on it, and the
// subject stays off the lines in every format.
TEST(PlanLayout, AThreeSidedCloseUpNeverFloatsItsTop) {
  for (const unsigned cut : {kLeft | kTop | kBottom, kRight | kTop | kBottom}) {
    for (const VideoFormat format : kFormats) {
      const render::FrameSize frame = render::frame_size(format);
      const SubjectBounds face{450, 300, cut};
      const RevealLayout l = plan_layout(frame, face, {1100, 260}, {1500, 160});
      EXPECT_EQ(l.anchored & kTop, kTop) << format_name(format);
      EXPECT_EQ(l.floating & l.anchored, 0u);
      if (format == VideoFormat::landscape) {
        EXPECT_EQ(l.floating, 0u);
      }
      const Rect& t = l.text_box;
      const double right = l.subject_x + face.width * l.scale;
      const double bottom = l.subject_y + face.height * l.scale;
      const bool apart = right <= t.x || l.subject_x >= t.right() || bottom <= t.y - 9 ||
                         l.subject_y - 9 >= t.bottom();
      EXPECT_TRUE(apart) << format_name(format);
      // Cropping a cut side stays within bounds: most of the face is on screen.
      const double shown = (std::min<double>(right, frame.width) - std::max(l.subject_x, 0.0)) /
                           (face.width * l.scale);
      EXPECT_GT(shown, 0.65) << format_name(format);
    }
  }
}

// A wide subject in the tall frame: as large as a designer would frame it. Cut at a side, it
// runs out of the frame there and fills well over half the height; cut at the bottom, it
// stands on the frame's bottom; whole, it fills the width and stands low, not over a tall
// empty strip of backdrop.
struct WideCase {
  const char* label;
  unsigned cut;
  double min_height_share;  // of the frame below the lettering
  double max_air_below;     // frame pixels between the subject and the frame's bottom
};

class WidePortrait : public ::testing::TestWithParam<WideCase> {};

TEST_P(WidePortrait, FillsTheFrameAsADesignerWould) {
  const WideCase& c = GetParam();
  const render::FrameSize frame = render::frame_size(VideoFormat::portrait);
  const SubjectBounds bike{1000, 560, c.cut};
  const RevealLayout l = plan_layout(frame, bike, {1100, 260}, {1500, 160});
  const double left = l.subject_x, right = l.subject_x + bike.width * l.scale;
  const double top = l.subject_y, bottom = l.subject_y + bike.height * l.scale;
  EXPECT_EQ(l.floating, 0u) << c.label;
  EXPECT_GE(top - 9, l.text_box.bottom()) << c.label;
  EXPECT_GE((bottom - top) / l.subject_region.height, c.min_height_share) << c.label;
  EXPECT_LE(frame.height - bottom, c.max_air_below) << c.label;
  // Uncut sides stay inside the frame; a cut one runs out of it.
  EXPECT_EQ(left < 0, (c.cut & kLeft) != 0) << c.label << " left " << left;
  EXPECT_EQ(right > frame.width, (c.cut & kRight) != 0) << c.label << " right " << right;
  if ((c.cut & kBottom) != 0) {
    EXPECT_GE(bottom, frame.height + kAnchorSink - 1) << c.label;
  }
  // Most of it is still on screen.
  const double shown =
      (std::min<double>(right, frame.width) - std::max(left, 0.0)) / (bike.width * l.scale);
  EXPECT_GT(shown, 0.65) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, WidePortrait,
    ::testing::Values(WideCase{"whole", 0u, 0.33, 0.05 * 1920},
                      WideCase{"cut_right", kRight, 0.5, 0.05 * 1920},
                      WideCase{"cut_left", kLeft, 0.5, 0.05 * 1920},
                      WideCase{"cut_below", kBottom, 0.33, -kAnchorSink + 1},
                      WideCase{"cut_right_and_below", kRight | kBottom, 0.5, -kAnchorSink + 1},
                      WideCase{"group_cut_at_both_sides_and_below", kLeft | kRight | kBottom, 0.45,
                               -kAnchorSink + 1}),
    [](const auto& p) { return std::string(p.param.label); });

// Every frame from the pop-in to the end: an edge standing on the frame's edge stays past it,
// whatever the subject does (popping in, bobbing, breathing, the punch at the reveal).
struct StandCase {
  const char* label;
  unsigned anchored;
  int inner_w, inner_h;
};

class StandingEdges : public ::testing::TestWithParam<StandCase> {};

TEST_P(StandingEdges, NeverLiftOffTheFrame) {
  const StandCase& c = GetParam();
  constexpr int kW = 1080, kH = 1920, kPad = 48;
  SubjectPlacement place;
  place.pad = kPad;
  place.sprite_width = c.inner_w + 2 * kPad;
  place.sprite_height = c.inner_h + 2 * kPad;
  place.anchored = c.anchored;
  const bool left = (c.anchored & kLeft) != 0, right = (c.anchored & kRight) != 0;
  const double x0 = left && right ? (kW - c.inner_w) / 2.0 : left ? -kAnchorSink : 100;
  place.rest_x = static_cast<int>(x0) - kPad;
  place.rest_y = kH + kAnchorSink - c.inner_h - kPad;
  for (int index = 0; index < kFrameCount; ++index) {
    const double t = frame_time(index);
    const SubjectPose pose = subject_pose(t);
    if (!pose.visible) continue;
    const SpriteRect r = sprite_rect(place, pose);
    const double inner_left = r.x + kPad * r.scale;
    const double inner_right = inner_left + c.inner_w * r.scale;
    const double inner_bottom = r.y + (kPad + c.inner_h) * r.scale;
    if (left) {
      ASSERT_LE(inner_left, 0) << c.label << " at " << t;
    }
    if (right) {
      ASSERT_GE(inner_right, kW) << c.label << " at " << t;
    }
    ASSERT_GE(inner_bottom, kH) << c.label << " at " << t;
  }
}

INSTANTIATE_TEST_SUITE_P(Placements, StandingEdges,
                         ::testing::Values(StandCase{"bust", kBottom, 700, 900},
                                           StandCase{"cut_left", kLeft | kBottom, 700, 900},
                                           StandCase{"close_up", kLeft | kRight | kBottom, 1108,
                                                     1100}),
                         [](const auto& p) { return std::string(p.param.label); });

// ---- the composed frames -------------------------------------------------------------------

struct Occupancy {
  int width, height;
  std::vector<std::uint8_t> on;
  Occupancy(int w, int h) : width(w), height(h), on(static_cast<std::size_t>(w * h), 0) {}
  void mark(const Sprite& s, int x, int y) {
    for (int r = 0; r < s.height; ++r)
      for (int c = 0; c < s.width; ++c) {
        const int fx = x + c, fy = y + r;
        if (fx < 0 || fy < 0 || fx >= width || fy >= height) continue;
        if (s.px[static_cast<std::size_t>(r * s.width + c) * 4 + 3] != 0)
          on[static_cast<std::size_t>(fy * width + fx)] = 1;
      }
  }
  // Pixels of `s` at (x, y) that land on marked ones.
  int overlap(const Sprite& s, int x, int y) const {
    int n = 0;
    for (int r = 0; r < s.height; ++r)
      for (int c = 0; c < s.width; ++c) {
        const int fx = x + c, fy = y + r;
        if (fx < 0 || fy < 0 || fx >= width || fy >= height) continue;
        if (s.px[static_cast<std::size_t>(r * s.width + c) * 4 + 3] != 0 &&
            on[static_cast<std::size_t>(fy * width + fx)] != 0)
          ++n;
      }
    return n;
  }
  // The same for a sprite drawn where and as large as `r` says, through the frames' own
  // resampling: black on white, any darkened pixel counts.
  int overlap_scaled(const Sprite& s, const SpriteRect& r) const {
    if (std::abs(r.scale - 1) < 1e-9) {
      return overlap(s, static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)));
    }
    std::vector<std::uint8_t> white(static_cast<std::size_t>(width * height) * 4, 255);
    const ScaledBlend blend(width, height, s, r.x + s.width * r.scale / 2,
                            r.y + s.height * r.scale / 2, r.scale);
    blend.draw(FrameView{white, width, height});
    int n = 0;
    for (std::size_t i = 0; i < on.size(); ++i) n += on[i] != 0 && white[i * 4] < 255 ? 1 : 0;
    return n;
  }
};

struct FrameCase {
  const char* label;
  bool bust;
  const char* name;
};

class NoTextOverSubject : public ::testing::TestWithParam<std::tuple<FrameCase, VideoFormat>> {};

// At 1.5 s the question is up, at 6.0 s the answer: no silhouette pixel lies under either,
// for a one-word name and a 60-character one, in every format.
TEST_P(NoTextOverSubject, AtTheQuestionAndTheAnswer) {
  const auto& [c, format] = GetParam();
  const auto subject = dev::synthetic_subject(360, 480, c.bust);
  RevealComposer composer(dev::source_tree_assets());
  render::Scene scene;
  scene.photo = &subject.photo;
  scene.mask = &subject.mask;
  scene.silhouette = &subject.silhouette;
  scene.name = c.name;
  scene.format = format;
  ASSERT_TRUE(composer.prepare(scene).has_value());
  const render::FrameSize frame = composer.frame();
  ASSERT_EQ(frame.width, render::frame_size(format).width);

  for (const double t : {1.5, 6.0}) {
    const bool question = t < kReveal;
    Occupancy text(frame.width, frame.height);
    const TextPlacement rest = question ? composer.question_rest() : composer.answer_rest();
    const Sprite& line = question ? composer.question().sprite : composer.answer().sprite;
    ASSERT_GE(rest.x, 0);
    ASSERT_LE(rest.x + line.width, frame.width);
    text.mark(line, rest.x, rest.y);
    const int index = static_cast<int>(std::lround(t * render::kVideoFps));
    const SpriteRect r = sprite_rect(composer.subject().place, subject_pose(frame_time(index)));
    const Sprite& body = question ? composer.subject().silhouette : composer.subject().colour;
    EXPECT_EQ(text.overlap_scaled(body, r), 0) << c.label << " at " << t << " s";
  }
  if (c.bust) {
    // Standing on the frame's bottom edge, reaching past it.
    const SubjectPlacement& p = composer.subject().place;
    EXPECT_NE(p.anchored & kBottom, 0u);
    EXPECT_GE(p.rest_y + p.sprite_height - p.pad, frame.height + kAnchorSink - 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, NoTextOverSubject,
    ::testing::Combine(
        ::testing::Values(FrameCase{"figure_short", false, "AL"},
                          FrameCase{"figure_sixty", false,
                                    "MARIA DEL CARMEN DE LOS ANGELES SANTOS OLIVER Y GARCIA DE LA"},
                          FrameCase{"bust_short", true, "AL"},
                          // Marks above and below, and faces taller than the lettering's.
                          FrameCase{"figure_mixed_scripts", false,
                                    "\xe6\x9d\x8e \xd9\x85\xd8\xad\xd9\x85\xd8\xaf "
                                    "\xe0\xb8\xaa\xe0\xb8\xb5\xe0\xb9\x88 "
                                    "\xe0\xa4\x85\xe0\xa4\xae\xe0\xa4\xbf\xe0\xa4\xa4"},
                          FrameCase{"bust_mixed_sixty", true,
                                    "\xe9\x84\xad\xe9\xba\x97\xe9\xbe\x8d \xd7\x93\xd7\x95\xd7\x93 "
                                    "\xe0\xb8\xaa\xe0\xb8\xa1\xe0\xb8\x8a\xe0\xb8\xb2\xe0\xb8\xa2 "
                                    "MARIA DEL CARMEN DE LOS ANGELES SANTOS OLIVER"},
                          FrameCase{
                              "bust_sixty", true,
                              "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"}),
        ::testing::ValuesIn(kFormats)),
    [](const auto& p) {
      return std::string(std::get<0>(p.param).label) + "_" + format_name(std::get<1>(p.param));
    });

// The colour subject takes exactly the silhouette's place and shape at the reveal.
TEST(RevealPose, TheColourSubjectHasTheSilhouettesShape) {
  const auto subject = dev::synthetic_subject(300, 400, true);
  RevealComposer composer(dev::source_tree_assets());
  render::Scene scene;
  scene.photo = &subject.photo;
  scene.mask = &subject.mask;
  scene.silhouette = &subject.silhouette;
  scene.format = VideoFormat::portrait;
  ASSERT_TRUE(composer.prepare(scene).has_value());
  const Sprite& black = composer.subject().silhouette;
  const Sprite& colour = composer.subject().colour;
  ASSERT_EQ(black.width, colour.width);
  ASSERT_EQ(black.height, colour.height);
  int covered = 0;
  for (std::size_t i = 3; i < black.px.size(); i += 4) {
    ASSERT_EQ(black.px[i], colour.px[i]) << "pixel " << i / 4;
    covered += black.px[i] == 255 ? 1 : 0;
  }
  EXPECT_GT(covered, black.width * black.height / 5);
}

}  // namespace
}  // namespace morlix::reveal
