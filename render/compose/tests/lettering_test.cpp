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
  const std::u32string line = answer_line("\xc5\x9e\x45YMA \xc4\xb0\xc4\x9e\x44IR \xc4\xb1\xc5\x9f\xc4\x9f \xc3\x87\xc3\x96\xc3\x9c");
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
  const LetteringSprite s = render_lettering(*faces, U"A\U0010FFFDB", 80, 1800,
                                             lettering_look(render::Theme::classic),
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

}  // namespace
}  // namespace morlix::reveal
