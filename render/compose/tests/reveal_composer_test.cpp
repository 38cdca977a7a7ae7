#include "reveal_composer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <tuple>
#include <vector>

#include "dev_assets.hpp"
#include "lettering_look.hpp"
#include "morlix/reveal/timeline.hpp"

namespace morlix::reveal {
namespace {

using render::FontStyle;
using render::Theme;

constexpr std::size_t kFrameBytes =
    static_cast<std::size_t>(render::kVideoWidth) * render::kVideoHeight * 4;

struct Frame {
  std::vector<std::uint8_t> px = std::vector<std::uint8_t>(kFrameBytes, 0);
  const std::uint8_t* at(int x, int y) const {
    return &px[(static_cast<std::size_t>(y) * render::kVideoWidth + static_cast<std::size_t>(x)) *
               4];
  }
};

int frame_at(double seconds) { return static_cast<int>(std::lround(seconds * render::kVideoFps)); }

render::Scene scene_of(const dev::SyntheticSubject& s, Theme theme, FontStyle style,
                       std::string name) {
  render::Scene scene;
  scene.photo = &s.photo;
  scene.mask = &s.mask;
  scene.silhouette = &s.silhouette;
  scene.theme = theme;
  scene.font_style = style;
  scene.name = std::move(name);
  return scene;
}

// ---- every theme with every lettering -------------------------------------------------

class ThemeLetteringTest : public ::testing::TestWithParam<std::tuple<Theme, FontStyle>> {};

TEST_P(ThemeLetteringTest, RendersAMovingFrameSequence) {
  const auto [theme, style] = GetParam();
  const auto subject = dev::synthetic_subject(300, 400, false);
  RevealComposer composer(dev::source_tree_assets());
  const auto ok = composer.prepare(scene_of(subject, theme, style, "ALEX"));
  ASSERT_TRUE(ok.has_value()) << ok.error().detail;
  EXPECT_EQ(composer.frame_count(), kFrameCount);
  EXPECT_EQ(composer.answer().missing_glyphs, 0);

  Frame a, b;
  composer.render_frame(frame_at(2.0), a.px);
  composer.render_frame(frame_at(2.0) + 1, b.px);
  // The backdrop keeps moving: the left strip (never covered by subject or text) changes.
  int changed = 0;
  for (int y = 200; y < 880; y += 4)
    for (int x = 0; x < 220; x += 4) changed += std::abs(a.at(x, y)[0] - b.at(x, y)[0]) > 2 ? 1 : 0;
  EXPECT_GT(changed, 20);
}

INSTANTIATE_TEST_SUITE_P(All, ThemeLetteringTest,
                         ::testing::Combine(::testing::Values(Theme::classic, Theme::gold,
                                                              Theme::neon),
                                            ::testing::Values(FontStyle::solid, FontStyle::hollow,
                                                              FontStyle::arcade, FontStyle::sans)));

// ---- the subject: black in the silhouette phase, in colour after the reveal --------------

struct SubjectCase {
  const char* label;
  Theme theme;
  bool bust;  // cut off at the photo's bottom edge
};

class SubjectPhaseTest : public ::testing::TestWithParam<SubjectCase> {};

// Photo pixel (x, y) → frame pixel, with the composer's own placement and pose.
struct Mapper {
  const SubjectPlacement& place;
  SpriteRect rect;
  int frame_x(double px) const {
    return static_cast<int>(std::floor(static_cast<double>(std::lround(rect.x) + place.pad) +
                                       (px + 0.5 - place.crop_x) * place.scale));
  }
  int frame_y(double py) const {
    return static_cast<int>(std::floor(static_cast<double>(std::lround(rect.y) + place.pad) +
                                       (py + 0.5 - place.crop_y) * place.scale));
  }
};

bool interior(const render::Mask& m, int x, int y, int r, std::uint8_t value) {
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const int xx = x + dx, yy = y + dy;
      if (xx < 0 || yy < 0 || xx >= m.width || yy >= m.height) return false;
      if (m.alpha[static_cast<std::size_t>(yy * m.width + xx)] != value) return false;
    }
  return true;
}

TEST_P(SubjectPhaseTest, SilhouetteIsBlackThenTheColoursReturn) {
  const auto subject = dev::synthetic_subject(360, 480, GetParam().bust);
  RevealComposer composer(dev::source_tree_assets());
  ASSERT_TRUE(
      composer.prepare(scene_of(subject, GetParam().theme, FontStyle::sans, "ALEX")).has_value());
  const SubjectPlacement& place = composer.subject().place;
  ASSERT_EQ((place.anchored & kBottom) != 0, GetParam().bust);

  // Middle of the silhouette phase, after the pop has settled.
  const int mid = frame_at((kSilhouetteIn + kSilhouettePop + kFlashStart) / 2);
  Frame f;
  composer.render_frame(mid, f.px);
  const Mapper at_mid{place, sprite_rect(place, subject_pose(frame_time(mid)))};
  int checked = 0;
  for (int y = 0; y < subject.mask.height; y += 5) {
    for (int x = 0; x < subject.mask.width; x += 5) {
      if (!interior(subject.mask, x, y, 2, 255)) continue;
      const int fx = at_mid.frame_x(x), fy = at_mid.frame_y(y);
      if (fx < 0 || fy < 0 || fx >= render::kVideoWidth || fy >= render::kVideoHeight) continue;
      const std::uint8_t* p = f.at(fx, fy);
      ASSERT_LE(std::max({p[0], p[1], p[2]}), 6) << "subject pixel " << x << "," << y;
      ++checked;
    }
  }
  EXPECT_GT(checked, 500);
  // The backdrop around it is lit: sample the side strips, clear of the subject and halo.
  double luma = 0;
  int n = 0;
  for (int y = 250; y < 850; y += 10) {
    for (int x : {20, 80, 140, 1780, 1840, 1900}) {
      const std::uint8_t* p = f.at(x, y);
      luma += 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2];
      ++n;
    }
  }
  EXPECT_GT(luma / n, 35.0);

  // After the reveal, the subject's own colours are back where the mask says.
  const int after = frame_at(5.0);
  composer.render_frame(after, f.px);
  const Mapper at_end{place, sprite_rect(place, subject_pose(frame_time(after)))};
  int close = 0, total = 0;
  for (int y = 0; y < subject.mask.height; y += 5) {
    for (int x = 0; x < subject.mask.width; x += 5) {
      if (!interior(subject.mask, x, y, 2, 255)) continue;
      const int fx = at_end.frame_x(x), fy = at_end.frame_y(y);
      if (fx < 0 || fy < 0 || fx >= render::kVideoWidth || fy >= render::kVideoHeight) continue;
      const std::uint8_t* want =
          &subject.photo.pixels[static_cast<std::size_t>(y * subject.photo.width + x) * 4];
      const std::uint8_t* got = f.at(fx, fy);
      const int diff =
          std::abs(want[0] - got[0]) + std::abs(want[1] - got[1]) + std::abs(want[2] - got[2]);
      close += diff <= 24 ? 1 : 0;
      ++total;
    }
  }
  ASSERT_GT(total, 500);
  // Stripe edges resample softly; nearly every sample keeps its colour.
  EXPECT_GT(close, total * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(Subjects, SubjectPhaseTest,
                         ::testing::Values(SubjectCase{"classic_figure", Theme::classic, false},
                                           SubjectCase{"gold_bust", Theme::gold, true},
                                           SubjectCase{"neon_figure", Theme::neon, false}),
                         [](const auto& p) { return std::string(p.param.label); });

// ---- the flash ----------------------------------------------------------------------------

TEST(RevealComposer, FlashPeaksOnTheRevealFrame) {
  const auto subject = dev::synthetic_subject(300, 400, false);
  RevealComposer composer(dev::source_tree_assets());
  ASSERT_TRUE(
      composer.prepare(scene_of(subject, Theme::classic, FontStyle::solid, "ALEX")).has_value());
  auto mean_luma = [&](int index) {
    Frame f;
    composer.render_frame(index, f.px);
    double sum = 0;
    for (std::size_t i = 0; i < f.px.size(); i += 4 * 97)
      sum += 0.3 * f.px[i] + 0.59 * f.px[i + 1] + 0.11 * f.px[i + 2];
    return sum / static_cast<double>(f.px.size() / (4 * 97));
  };
  const int reveal = frame_at(kReveal);
  const double peak = mean_luma(reveal);
  EXPECT_GT(peak, 225.0);
  EXPECT_LT(mean_luma(reveal - 5), peak - 60);
  EXPECT_LT(mean_luma(reveal + 12), peak - 60);
}

// ---- the announced line ---------------------------------------------------------------------

struct TextCase {
  const char* label;
  Theme theme;
  FontStyle style;
  std::string name;
  int glyphs;  // "IT'S " + name + "!"
};

class AnswerLineTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(AnswerLineTest, IsDrawnWhollyInsideTheFrame) {
  const auto subject = dev::synthetic_subject(300, 400, false);
  RevealComposer composer(dev::source_tree_assets());
  ASSERT_TRUE(
      composer.prepare(scene_of(subject, GetParam().theme, GetParam().style, GetParam().name))
          .has_value());
  const LetteringSprite& line = composer.answer();
  EXPECT_EQ(line.glyph_count, GetParam().glyphs);
  EXPECT_EQ(line.missing_glyphs, 0);
  const TextPlacement rest = composer.answer_rest();
  ASSERT_GE(rest.x, 0);
  ASSERT_LE(rest.x + line.sprite.width, render::kVideoWidth);
  ASSERT_GE(rest.y, 0);
  ASSERT_LE(rest.y + line.sprite.height, render::kVideoHeight);

  // Once settled, every opaque pixel of the line shows exactly in the frame, and
  // the opaque fill covers a real part of the region.
  Frame f;
  composer.render_frame(frame_at(6.0), f.px);
  const Rgb fill = lettering_look(GetParam().theme).fill;
  int opaque = 0, fill_px = 0;
  for (int y = 0; y < line.sprite.height; ++y) {
    for (int x = 0; x < line.sprite.width; ++x) {
      const std::uint8_t* s =
          &line.sprite.px[static_cast<std::size_t>(y * line.sprite.width + x) * 4];
      if (s[3] != 255) continue;
      const std::uint8_t* p = f.at(rest.x + x, rest.y + y);
      ASSERT_NEAR(p[0], s[0], 1);
      ASSERT_NEAR(p[1], s[1], 1);
      ASSERT_NEAR(p[2], s[2], 1);
      ++opaque;
      fill_px += (s[0] == fill.r && s[1] == fill.g && s[2] == fill.b) ? 1 : 0;
    }
  }
  EXPECT_GT(fill_px, line.sprite.width * line.sprite.height / 50);
  EXPECT_GE(opaque, fill_px);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, AnswerLineTest,
    ::testing::Values(TextCase{"short_classic_solid", Theme::classic, FontStyle::solid, "ALEX", 10},
                      TextCase{"blank_is_default", Theme::gold, FontStyle::hollow, "   ", 12},
                      TextCase{"thirty_chars_arcade", Theme::neon, FontStyle::arcade,
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD", 36},
                      TextCase{"thirty_chars_sans", Theme::classic, FontStyle::sans,
                               "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 36},
                      TextCase{"thirty_with_spaces", Theme::gold, FontStyle::solid,
                               "MARIA DEL CARMEN SANTOS OLIVER", 36}),
    [](const auto& p) { return std::string(p.param.label); });

// While it slams in, the answer line grows or shrinks about its centre but never reaches
// past the frame's edges (a line as wide as a tall frame has no room to grow), and it moves.
TEST(AnswerLine, StaysInsideTheFrameWhileItSlamsIn) {
  const auto subject = dev::synthetic_subject(300, 400, false);
  for (const render::VideoFormat format :
       {render::VideoFormat::landscape, render::VideoFormat::portrait,
        render::VideoFormat::square}) {
    for (const std::string name : {"ALEX", "MARIA DEL CARMEN DE LOS ANGELES SANTOS OLIVER"}) {
      RevealComposer composer(dev::source_tree_assets());
      render::Scene scene = scene_of(subject, Theme::classic, FontStyle::solid, name);
      scene.format = format;
      ASSERT_TRUE(composer.prepare(scene).has_value());
      const render::FrameSize frame = render::frame_size(format);
      const Sprite& line = composer.answer().sprite;
      const TextPlacement rest = composer.answer_rest();
      const double cx = rest.x + line.width / 2.0, cy = rest.y + line.height / 2.0;
      double smallest = 1, largest = 1;
      for (int index = frame_at(kReveal); frame_time(index) < kReveal + kAnswerSlam; ++index) {
        const double s = composer.answer_scale(frame_time(index));
        smallest = std::min(smallest, s);
        largest = std::max(largest, s);
        const std::string at = name + " at " + std::to_string(frame_time(index)) + " s";
        EXPECT_GE(cx - s * line.width / 2, 0) << at;
        EXPECT_LE(cx + s * line.width / 2, frame.width) << at;
        EXPECT_GE(cy - s * line.height / 2, 0) << at;
        EXPECT_LE(cy + s * line.height / 2, frame.height) << at;
      }
      EXPECT_GT(largest - smallest, 0.2) << name;
    }
  }
}

TEST(AnswerLine, ALongNameShrinksButAShortOneDoesNot) {
  const auto subject = dev::synthetic_subject(300, 400, false);
  RevealComposer short_name(dev::source_tree_assets()), long_name(dev::source_tree_assets());
  ASSERT_TRUE(
      short_name.prepare(scene_of(subject, Theme::classic, FontStyle::sans, "AL")).has_value());
  ASSERT_TRUE(long_name
                  .prepare(scene_of(subject, Theme::classic, FontStyle::sans,
                                    "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD"))
                  .has_value());
  EXPECT_LT(long_name.answer().pixel_size, short_name.answer().pixel_size * 0.6);
  EXPECT_GT(long_name.answer().sprite.width, render::kVideoWidth * 8 / 10);
}

// A long name breaks over lines at its spaces where that draws it bigger (a tall frame has the
// height for it), still inside its box; a single word cannot break.
TEST(AnswerLine, ALongNameBreaksAtSpacesInATallFrame) {
  const auto subject = dev::synthetic_subject(300, 400, false);
  const std::string spaced = "MARIA DEL CARMEN DE LOS ANGELES SANTOS OLIVER Y GARCIA DE LA";
  const std::string unbroken = "MARIADELCARMENDELOSANGELESSANTOSOLIVERYGARCIADELAMARIADELCAR";
  ASSERT_EQ(spaced.size(), 60u);
  for (const auto format : {render::VideoFormat::portrait, render::VideoFormat::square}) {
    RevealComposer a(dev::source_tree_assets()), b(dev::source_tree_assets());
    render::Scene sa = scene_of(subject, Theme::classic, FontStyle::solid, spaced);
    render::Scene sb = scene_of(subject, Theme::classic, FontStyle::solid, unbroken);
    sa.format = sb.format = format;
    ASSERT_TRUE(a.prepare(sa).has_value());
    ASSERT_TRUE(b.prepare(sb).has_value());
    EXPECT_GT(a.answer().pixel_size, b.answer().pixel_size * 1.25);
    // Whole, less the spaces it broke at; the word too long to read whole at the least size
    // is shortened to its start, an ellipsis and the "!" rather than shrunk past it.
    EXPECT_GE(a.answer().glyph_count, static_cast<int>(spaced.size()) - 4);
    EXPECT_LT(b.answer().glyph_count, static_cast<int>(unbroken.size()));
    EXPECT_EQ(a.answer().missing_glyphs, 0);
    const Rect& box = a.layout().text_box;
    EXPECT_LE(a.answer().sprite.width, box.width);
    EXPECT_LE(a.answer().sprite.height, box.height);
  }
}

// ---- several workers at once ---------------------------------------------------------------

// Workers share the theme backdrops; composers built and drawn side by side give
// exactly the frames one composer gives alone.
TEST(RevealComposer, ParallelComposersDrawTheSameFrames) {
  const auto subject = dev::synthetic_subject(300, 400, false);
  const int index = frame_at(2.5);
  Frame alone;
  {
    RevealComposer c(dev::source_tree_assets());
    ASSERT_TRUE(c.prepare(scene_of(subject, Theme::gold, FontStyle::sans, "ALEX")).has_value());
    c.render_frame(index, alone.px);
  }
  std::vector<Frame> frames(4);
  std::vector<std::thread> workers;
  for (Frame& f : frames) {
    workers.emplace_back([&subject, &f, index] {
      RevealComposer c(dev::source_tree_assets());
      if (c.prepare(scene_of(subject, Theme::gold, FontStyle::sans, "ALEX")))
        c.render_frame(index, f.px);
    });
  }
  for (auto& w : workers) w.join();
  for (const Frame& f : frames) EXPECT_TRUE(f.px == alone.px);
}

// ---- edges of an enlarged subject -----------------------------------------------------------

// A small photo shown six times its size: the edge stays anti-aliased (partly covered pixels
// along it) but about one frame pixel wide, not a six-pixel blur.
TEST(RevealComposer, AnEnlargedSmallSubjectKeepsACrispAntiAliasedEdge) {
  constexpr int kSize = 80;
  dev::SyntheticSubject s;
  s.photo.width = s.mask.width = kSize;
  s.photo.height = s.mask.height = kSize;
  s.photo.pixels.assign(kSize * kSize * 4, 200);
  s.mask.alpha.assign(kSize * kSize, 0);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // A disc whose edge covers about one photo pixel, as the model's soft output does.
      const double r = std::hypot(x + 0.5 - kSize / 2.0, y + 0.5 - kSize / 2.0);
      s.mask.alpha[static_cast<std::size_t>(y * kSize + x)] =
          static_cast<std::uint8_t>(std::lround(std::clamp(30.5 - r, 0.0, 1.0) * 255));
    }
  s.silhouette = dev::silhouette_of(s.mask);
  RevealComposer composer(dev::source_tree_assets());
  ASSERT_TRUE(composer.prepare(scene_of(s, Theme::classic, FontStyle::solid, "AL")).has_value());
  ASSERT_GE(composer.subject().place.scale, 4.0);
  for (const Sprite* layer : {&composer.subject().silhouette, &composer.subject().colour}) {
    int crossing_rows = 0, partial_total = 0;
    for (int y = 0; y < layer->height; ++y) {
      // Partly covered pixels where the row first enters the disc.
      int partial = 0;
      for (int x = 0; x < layer->width; ++x) {
        const std::uint8_t a = layer->px[static_cast<std::size_t>(y * layer->width + x) * 4 + 3];
        if (a == 255) break;
        if (a > 8 && a < 247) ++partial;
      }
      if (partial == 0) continue;
      ++crossing_rows;
      partial_total += partial;
    }
    ASSERT_GT(crossing_rows, 100);
    // Where the edge runs across the row it spans about one pixel; where it runs along it
    // (top and bottom of the disc) more, so the mean is what says "crisp".
    EXPECT_LT(static_cast<double>(partial_total) / crossing_rows, 2.5);
    EXPECT_GT(partial_total, crossing_rows / 2);  // anti-aliased, not a hard step
  }
}

// ---- what the subject hides ----------------------------------------------------------------

// The backdrop is left undrawn where the subject covers it; a frame buffer reused from an
// earlier frame (as the encoder's relay does) must still come out exactly as a fresh one,
// while the iris opens, at rest, while popping in and in the reveal's punch, in every format
// and theme.
TEST(RevealComposer, AReusedBufferGivesTheSameFrame) {
  const auto subject = dev::synthetic_subject(300, 400, true);
  for (const auto format : {render::VideoFormat::landscape, render::VideoFormat::portrait,
                            render::VideoFormat::square}) {
    for (const Theme theme : {Theme::classic, Theme::neon}) {
      render::Scene scene = scene_of(subject, theme, FontStyle::solid, "ALEX");
      scene.format = format;
      RevealComposer c(dev::source_tree_assets());
      ASSERT_TRUE(c.prepare(scene).has_value());
      const render::FrameSize size = render::frame_size(format);
      const auto bytes =
          static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 4;
      for (const double t : {0.1, 0.5, 0.6, 2.0, 3.72, 3.8, 5.0}) {
        std::vector<std::uint8_t> fresh(bytes, 0), reused(bytes, 0x5a);
        c.render_frame(frame_at(t), fresh);
        c.render_frame(frame_at(t), reused);
        ASSERT_TRUE(fresh == reused) << "format " << static_cast<int>(format) << " t " << t;
      }
    }
  }
}

// ---- failures -----------------------------------------------------------------------------

TEST(RevealComposerErrors, AnEmptyMaskIsNoSubject) {
  auto subject = dev::synthetic_subject(100, 100, false);
  std::fill(subject.mask.alpha.begin(), subject.mask.alpha.end(), std::uint8_t{0});
  RevealComposer composer(dev::source_tree_assets());
  const auto r = composer.prepare(scene_of(subject, Theme::classic, FontStyle::sans, "A"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(http_status(r.error().code), 422);
  EXPECT_EQ(r.error().detail, "No subject found in the photo.");
}

TEST(RevealComposerErrors, MismatchedLayersAndMissingFacesFailCleanly) {
  auto subject = dev::synthetic_subject(100, 100, false);
  subject.mask.width = 50;
  RevealComposer composer(dev::source_tree_assets());
  const auto r = composer.prepare(scene_of(subject, Theme::classic, FontStyle::sans, "A"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(http_status(r.error().code), 500);

  const auto good = dev::synthetic_subject(100, 100, false);
  render::AssetPaths assets = dev::source_tree_assets();
  assets.arcade_font = "/nonexistent/face.ttf";
  RevealComposer missing(assets);
  const auto m = missing.prepare(scene_of(good, Theme::classic, FontStyle::arcade, "A"));
  ASSERT_FALSE(m.has_value());
  EXPECT_NE(m.error().detail.find("/nonexistent/face.ttf"), std::string::npos);
  // An unprepared composer draws black rather than stale or uninitialised pixels.
  Frame f;
  f.px.assign(kFrameBytes, 7);
  missing.render_frame(0, f.px);
  EXPECT_EQ(f.px[1234], 0);
}

TEST(RevealComposerErrors, AShortBufferIsLeftAlone) {
  const auto subject = dev::synthetic_subject(100, 100, false);
  RevealComposer composer(dev::source_tree_assets());
  ASSERT_TRUE(composer.prepare(scene_of(subject, Theme::neon, FontStyle::sans, "A")).has_value());
  std::vector<std::uint8_t> small(100, 9);
  composer.render_frame(10, small);
  EXPECT_EQ(small[50], 9);
}

}  // namespace
}  // namespace morlix::reveal
