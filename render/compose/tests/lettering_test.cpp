#include <gtest/gtest.h>

#include "announced_line.hpp"
#include "dev_assets.hpp"
#include "lettering_faces.hpp"
#include "lettering_look.hpp"
#include "lettering_sprite.hpp"
#include "reveal_composer.hpp"

namespace morlix::reveal {
namespace {

using render::FontStyle;

class TurkishCoverageTest : public ::testing::TestWithParam<FontStyle> {};

// Every letter of a Turkish name gets a real glyph: from the lettering face when it
// has one, from the fallback face otherwise; never the empty box.
TEST_P(TurkishCoverageTest, EveryLetterHasAGlyph) {
  const render::AssetPaths assets = dev::source_tree_assets();
  auto faces = LetteringFaces::open(lettering_path(assets, GetParam()), assets.fallback_font);
  ASSERT_TRUE(faces.has_value()) << faces.error().detail;
  const std::u32string line = answer_line(
      "\xc5\x9e\x45YMA \xc4\xb0\xc4\x9e\x44IR \xc4\xb1\xc5\x9f\xc4\x9f \xc3\x87\xc3\x96\xc3\x9c",
      render::Language::tr);
  const ShapedLine shaped = faces->shape(line, 120, 0.05);
  ASSERT_FALSE(shaped.glyphs.empty());
  for (const PlacedGlyph& g : shaped.glyphs) {
    EXPECT_NE(g.glyph_id, 0u) << "U+" << std::hex << static_cast<unsigned>(g.codepoint);
    if (!faces->has_glyph(0, g.codepoint)) {
      EXPECT_EQ(g.face, 1) << "U+" << std::hex << static_cast<unsigned>(g.codepoint);
    }
  }
  for (char32_t c : U"\u0130\u015e\u011e\u0131\u015f\u011f") {
    if (c == 0) continue;
    EXPECT_TRUE(faces->has_glyph(0, c) || faces->has_glyph(1, c));
  }
  // Pen positions only move forward: fallback letters sit in line, not on top of others.
  for (std::size_t i = 1; i < shaped.glyphs.size(); ++i) {
    EXPECT_GE(shaped.glyphs[i].x, shaped.glyphs[i - 1].x);
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, TurkishCoverageTest,
                         ::testing::Values(FontStyle::solid, FontStyle::hollow, FontStyle::arcade,
                                           FontStyle::sans));

TEST(Lettering, ALetterNoFaceHasIsCountedAsMissing) {
  const render::AssetPaths assets = dev::source_tree_assets();
  auto faces = LetteringFaces::open(assets.arcade_font, assets.fallback_font);
  ASSERT_TRUE(faces.has_value());
  // U+10FFFD is a private-use letter no face here carries.
  const LetteringSprite s =
      render_lettering(*faces, U"A\U0010FFFDB", 80, 1800, lettering_look(render::Theme::classic),
                       lettering_metrics(FontStyle::arcade));
  EXPECT_EQ(s.glyph_count, 3);
  EXPECT_EQ(s.missing_glyphs, 1);
}

TEST(Lettering, FallbackCapitalsStandAsTallAsTheLettering) {
  const render::AssetPaths assets = dev::source_tree_assets();
  auto faces = LetteringFaces::open(assets.arcade_font, assets.fallback_font);
  ASSERT_TRUE(faces.has_value());
  auto cap = [](FT_Face face) {
    FT_Load_Char(face, 'H', FT_LOAD_NO_HINTING);
    return static_cast<double>(face->glyph->metrics.height) / 64.0;
  };
  faces->set_size(100);
  EXPECT_NEAR(cap(faces->face(1)), cap(faces->face(0)), 2.0);
}

// Ink columns of the lower half of a one-letter sprite: the stem's width.
int stem_columns(const Sprite& s) {
  int cols = 0;
  for (int x = 0; x < s.width; ++x) {
    int solid = 0;
    for (int y = s.height / 2; y < s.height * 3 / 4; ++y) {
      solid += s.px[static_cast<std::size_t>(y * s.width + x) * 4 + 3] > 128 ? 1 : 0;
    }
    cols += solid > 0 ? 1 : 0;
  }
  return cols;
}

// A fallback capital in a heavy lettering face is thickened to the face's weight.
TEST(Lettering, FallbackStemsMatchAHeavyLetteringFace) {
  const render::AssetPaths assets = dev::source_tree_assets();
  auto faces = LetteringFaces::open(assets.solid_font, assets.fallback_font);
  ASSERT_TRUE(faces.has_value());
  // The Cyrillic palochka is a bare stem like I, from a script the lettering face lacks.
  ASSERT_FALSE(faces->has_glyph(0, U'\u04c0'));
  LetteringLook bare = lettering_look(render::Theme::classic);
  bare.stroke_css = 0;
  bare.shadow_dy_css = 0;
  const LetteringMetrics m = lettering_metrics(FontStyle::solid);
  const LetteringSprite own = render_lettering(*faces, U"I", 200, 1800, bare, m);
  const LetteringSprite borrowed = render_lettering(*faces, U"\u04c0", 200, 1800, bare, m);
  const double ratio =
      static_cast<double>(stem_columns(borrowed.sprite)) / stem_columns(own.sprite);
  EXPECT_GT(faces->fallback_embolden(), 0.0);
  EXPECT_NEAR(ratio, 1.0, 0.35) << stem_columns(borrowed.sprite) << " vs "
                                << stem_columns(own.sprite);
}

}  // namespace
}  // namespace morlix::reveal
