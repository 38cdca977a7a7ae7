#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include "announced_line.hpp"
#include "dev_assets.hpp"
#include "lettering_faces.hpp"
#include "lettering_look.hpp"
#include "lettering_sprite.hpp"
#include "reveal_composer.hpp"
#include "stroke_weight.hpp"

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
    if (!faces->has_glyph(kLetteringFace, g.codepoint)) {
      EXPECT_EQ(g.face, kFallbackFace) << "U+" << std::hex << static_cast<unsigned>(g.codepoint);
    }
  }
  for (char32_t c : U"\u0130\u015e\u011e\u0131\u015f\u011f") {
    if (c == 0) continue;
    EXPECT_TRUE(faces->has_glyph(kLetteringFace, c) || faces->has_glyph(kFallbackFace, c));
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
  EXPECT_NEAR(cap(faces->face(kFallbackFace)), cap(faces->face(kLetteringFace)), 2.0);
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
  ASSERT_FALSE(faces->has_glyph(kLetteringFace, U'\u04c0'));
  LetteringLook bare = lettering_look(render::Theme::classic);
  bare.stroke_css = 0;
  bare.shadow_dy_css = 0;
  const LetteringMetrics m = lettering_metrics(FontStyle::solid);
  const LetteringSprite own = render_lettering(*faces, U"I", 200, 1800, bare, m);
  const LetteringSprite borrowed = render_lettering(*faces, U"\u04c0", 200, 1800, bare, m);
  const double ratio =
      static_cast<double>(stem_columns(borrowed.sprite)) / stem_columns(own.sprite);
  const ShapedLine shaped = faces->shape(U"\u04c0", 200, m.spacing_em);
  ASSERT_EQ(shaped.glyphs.size(), 1u);
  EXPECT_EQ(shaped.glyphs[0].face, kFallbackFace);
  EXPECT_GT(shaped.glyphs[0].embolden, 0.0);
  EXPECT_NEAR(ratio, 1.0, 0.35) << stem_columns(borrowed.sprite) << " vs "
                                << stem_columns(own.sprite);
}

}  // namespace
}  // namespace morlix::reveal

namespace morlix::reveal {
namespace {

// Top and bottom, in pixels, of a glyph's body: the contour of largest extent, so a dot,
// breve or cedilla beside it does not count.
struct Body {
  double top = 0, bottom = 0;
};

Body body_of(FT_Face face, unsigned glyph_id) {
  if (FT_Load_Glyph(face, glyph_id, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return {};
  const FT_Outline& o = face->glyph->outline;
  Body best;
  double best_height = -1;
  int start = 0;
  for (int c = 0; c < o.n_contours; ++c) {
    double lo = 1e9, hi = -1e9;
    for (int p = start; p <= o.contours[c]; ++p) {
      lo = std::min(lo, static_cast<double>(o.points[p].y) / 64.0);
      hi = std::max(hi, static_cast<double>(o.points[p].y) / 64.0);
    }
    start = o.contours[c] + 1;
    if (hi - lo > best_height) best_height = hi - lo, best = {hi, lo};
  }
  return best;
}

class CapHeightTest : public ::testing::TestWithParam<FontStyle> {};

// "IT'S ŞĞİÇ!" stands exactly as tall as "IT'S SGIC!": the Turkish capitals come from the
// lettering face itself, their bodies the plain letters' bodies, at the line's size.
TEST_P(CapHeightTest, TurkishCapitalsMatchThePlainOnes) {
  const render::AssetPaths assets = dev::source_tree_assets();
  auto faces = LetteringFaces::open(lettering_path(assets, GetParam()), assets.fallback_font);
  ASSERT_TRUE(faces.has_value()) << faces.error().detail;
  const LetteringMetrics m = lettering_metrics(GetParam());
  const LetteringLook look = lettering_look(render::Theme::classic);
  const std::u32string turkish =
      answer_line("\xc5\x9e\xc4\x9e\xc4\xb0\xc3\x87", render::Language::tr);
  const std::u32string plain = answer_line("SGIC", render::Language::tr);
  const LetteringSprite a = render_lettering(*faces, turkish, 200, 1800, look, m);
  const LetteringSprite b = render_lettering(*faces, plain, 200, 1800, look, m);
  EXPECT_EQ(a.pixel_size, b.pixel_size);
  EXPECT_EQ(a.missing_glyphs, 0);

  const ShapedLine ta = faces->shape(turkish, a.pixel_size, m.spacing_em);
  const ShapedLine tb = faces->shape(plain, b.pixel_size, m.spacing_em);
  ASSERT_EQ(ta.glyphs.size(), tb.glyphs.size());
  for (std::size_t i = 0; i < ta.glyphs.size(); ++i) {
    const PlacedGlyph& g = ta.glyphs[i];
    const PlacedGlyph& h = tb.glyphs[i];
    EXPECT_EQ(g.face, 0) << "U+" << std::hex << static_cast<unsigned>(g.codepoint);
    const Body bg = body_of(faces->face(g.face), g.glyph_id);
    const Body bh = body_of(faces->face(h.face), h.glyph_id);
    EXPECT_NEAR(bg.top, bh.top, 0.5) << "U+" << std::hex << static_cast<unsigned>(g.codepoint);
    EXPECT_NEAR(bg.bottom, bh.bottom, 0.5)
        << "U+" << std::hex << static_cast<unsigned>(g.codepoint);
  }
  // The letters' ink is as tall as the plain line's, plus only the marks above and below.
  EXPECT_GE(a.ink_height, b.ink_height);
  EXPECT_LT(a.ink_height, b.ink_height * 1.5);
}

// The arcade face's pixel marks touch their letters, so its capitals are checked by outline
// in the studio's font tests instead.
INSTANTIATE_TEST_SUITE_P(Styles, CapHeightTest,
                         ::testing::Values(FontStyle::solid, FontStyle::hollow, FontStyle::sans));

}  // namespace
}  // namespace morlix::reveal

namespace morlix::reveal {
namespace {

// An emoji in a name is drawn from the colour emoji face, in its own colours, about as
// tall as the capitals beside it.
TEST(Lettering, EmojiAreDrawnInColourAtTheLetteringsSize) {
  const render::AssetPaths assets = dev::source_tree_assets();
  auto faces = LetteringFaces::open(assets.solid_font, assets.fallback_font, assets.emoji_font);
  ASSERT_TRUE(faces.has_value()) << faces.error().detail;
  ASSERT_TRUE(faces->has_emoji_face()) << assets.emoji_font;
  LetteringLook bare = lettering_look(render::Theme::classic);
  bare.stroke_css = 0;
  bare.shadow_dy_css = 0;
  const LetteringMetrics m = lettering_metrics(FontStyle::solid);
  // Party popper; a family joined by zero-width joiners; a flag.
  for (const std::u32string& emoji : {std::u32string(U"\U0001F389"),
                                      std::u32string(U"\U0001F468\u200D\U0001F469\u200D\U0001F467"),
                                      std::u32string(U"\U0001F1F9\U0001F1F7")}) {
    const ShapedLine shaped = faces->shape(emoji, 200, m.spacing_em);
    ASSERT_EQ(shaped.glyphs.size(), 1u);  // one picture, not its parts
    EXPECT_EQ(shaped.glyphs[0].face, kEmojiFace);
    EXPECT_NE(shaped.glyphs[0].glyph_id, 0u);
  }
  const LetteringSprite letter = render_lettering(*faces, U"H", 200, 1800, bare, m);
  const LetteringSprite party = render_lettering(*faces, U"\U0001F389", 200, 1800, bare, m);
  EXPECT_EQ(party.missing_glyphs, 0);
  EXPECT_NEAR(party.ink_height, letter.ink_height * 1.3, letter.ink_height * 0.25);
  // Many colours of its own, none of which the flat yellow lettering has.
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i + 3 < party.sprite.px.size(); i += 4) {
    if (party.sprite.px[i + 3] == 255) {
      colours.insert(static_cast<std::uint32_t>(
          party.sprite.px[i] << 16 | party.sprite.px[i + 1] << 8 | party.sprite.px[i + 2]));
    }
  }
  EXPECT_GT(colours.size(), 50u);
}

}  // namespace
}  // namespace morlix::reveal

namespace morlix::reveal {
namespace {

struct ScriptCase {
  const char* label;
  const char* name;  // UTF-8
  // Letters of the name's fallback faces that stand as tall as a capital: a Latin H where
  // the face has one, a Devanagari letter up to its headline, a Thai letter with an ascender.
  std::u32string reference;
};

class OtherScriptTest : public ::testing::TestWithParam<std::tuple<ScriptCase, render::FontStyle>> {
};

// Height of a letter's ink, in pixels at the face's current size.
double ink_height(FT_Face face, char32_t c) {
  FT_Load_Char(face, c, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
  return static_cast<double>(face->glyph->metrics.height) / 64.0;
}

// A name in another script, or in several, is drawn whole, never as empty boxes: each letter
// by a face that has it, each face's letters standing as tall as the lettering's capitals.
TEST_P(OtherScriptTest, IsDrawnWithoutBoxes) {
  const auto& [c, style] = GetParam();
  const render::AssetPaths assets = dev::source_tree_assets();
  const auto subject = dev::synthetic_subject(200, 260, false);
  render::Scene scene;
  scene.photo = &subject.photo;
  scene.mask = &subject.mask;
  scene.silhouette = &subject.silhouette;
  scene.font_style = style;
  scene.name = c.name;
  RevealComposer composer(assets);
  const auto ok = composer.prepare(scene);
  ASSERT_TRUE(ok.has_value()) << ok.error().detail;
  EXPECT_EQ(composer.answer().missing_glyphs, 0) << c.label;
  EXPECT_EQ(composer.question().missing_glyphs, 0) << c.label;

  // The shaper's own glyph ids: no letter is the empty box, and each comes from a face
  // that has it.
  std::vector<std::string> fallbacks{assets.fallback_font};
  fallbacks.insert(fallbacks.end(), assets.script_fonts.begin(), assets.script_fonts.end());
  fallbacks.push_back(assets.cjk_fallback_font);
  const std::u32string lines[] = {answer_line(c.name, render::Language::en)};
  auto faces = open_faces_for(lettering_path(assets, style), fallbacks, assets.emoji_font, lines);
  ASSERT_TRUE(faces.has_value());
  const ShapedLine shaped = faces->shape(lines[0], 100, 0);
  std::set<int> used;
  for (const PlacedGlyph& g : shaped.glyphs) {
    ASSERT_NE(g.glyph_id, 0u) << c.label << " U+" << std::hex << static_cast<unsigned>(g.codepoint);
    EXPECT_TRUE(faces->has_glyph(g.face, g.codepoint))
        << c.label << " U+" << std::hex << static_cast<unsigned>(g.codepoint);
    if (g.face >= kFallbackFace) used.insert(g.face);
  }
  faces->set_size(100);
  const double lettering_cap = ink_height(faces->face(kLetteringFace), U'H');

  for (const int f : used) {
    FT_Face face = faces->face(f);
    const auto ref = std::find_if(c.reference.begin(), c.reference.end(),
                                  [&](char32_t r) { return faces->has_glyph(f, r); });
    ASSERT_NE(ref, c.reference.end()) << c.label << ": no reference letter in face " << f;
    EXPECT_NEAR(ink_height(face, *ref), lettering_cap, lettering_cap * 0.12)
        << c.label << " U+" << std::hex << static_cast<unsigned>(*ref);
  }
}

std::string script_case_name(
    const ::testing::TestParamInfo<std::tuple<ScriptCase, render::FontStyle>>& info) {
  const char* const styles[] = {"solid", "hollow", "arcade", "sans"};
  return std::string(std::get<0>(info.param).label) + "_" +
         styles[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, OtherScriptTest,
    ::testing::Combine(
        ::testing::Values(
            ScriptCase{"chinese", "\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e", U"H"},
            ScriptCase{"japanese", "\xe3\x81\x95\xe3\x81\x8f\xe3\x82\x89", U"H"},
            ScriptCase{"korean", "\xea\xb9\x80\xeb\xaf\xbc\xec\x88\x98", U"H"},
            ScriptCase{"russian", "\xd0\x94\xd0\xbc\xd0\xb8\xd1\x82\xd1\x80\xd0\xb8\xd0\xb9", U"H"},
            ScriptCase{"greek", "\xce\x9d\xce\xaf\xce\xba\xce\xbf\xcf\x82", U"H"},
            ScriptCase{"arabic", "\xd9\x85\xd8\xad\xd9\x85\xd8\xaf", U"H"},
            ScriptCase{"hebrew", "\xd7\x93\xd7\x95\xd7\x93", U"H"},
            ScriptCase{"thai", "\xe0\xb8\xaa\xe0\xb8\xa1\xe0\xb8\x8a\xe0\xb8\xb2\xe0\xb8\xa2",
                       U"\u0e1b"},
            ScriptCase{"devanagari", "\xe0\xa4\x85\xe0\xa4\xae\xe0\xa4\xbf\xe0\xa4\xa4", U"\u092e"},
            ScriptCase{"chinese_arabic", "\xe6\x9d\x8e \xd9\x85\xd8\xad\xd9\x85\xd8\xaf", U"H"},
            ScriptCase{"chinese_hebrew", "\xe7\x8e\x8b \xd7\x93\xd7\x95\xd7\x93", U"H"},
            ScriptCase{"thai_devanagari_korean",
                       "\xe0\xb8\xaa\xe0\xb8\xa1 \xe0\xa4\x85\xe0\xa4\xae \xea\xb9\x80",
                       U"H\u0e1b\u092e"}),
        ::testing::Values(FontStyle::solid, FontStyle::hollow, FontStyle::arcade, FontStyle::sans)),
    script_case_name);

}  // namespace
}  // namespace morlix::reveal

namespace morlix::reveal {
namespace {

// Centre of the glyphs drawn for `c` in a shaped line, in line pixels; -1 when none.
std::vector<double> xs_of(const ShapedLine& line, char32_t c) {
  std::vector<double> xs;
  for (const PlacedGlyph& g : line.glyphs) {
    if (g.codepoint == c) xs.push_back(g.x);
  }
  return xs;
}

// "IT'S SAMI علي حسن NOUR!": the Latin words read left to right around the Arabic ones, the
// Arabic words stand right to left (the second left of the first), each shaped right to
// left into its joined forms.
TEST(Lettering, ArabicInALatinLineReadsRightToLeft) {
  const render::AssetPaths assets = dev::source_tree_assets();
  const std::u32string line = answer_line(
      "Sami \xd8\xb9\xd9\x84\xd9\x8a \xd8\xad\xd8\xb3\xd9\x86 Nour", render::Language::en);
  for (const FontStyle style : {FontStyle::solid, FontStyle::sans}) {
    const std::string fallbacks[] = {assets.fallback_font, assets.cjk_fallback_font};
    const std::u32string lines[] = {line};
    auto faces = open_faces_for(lettering_path(assets, style), fallbacks, assets.emoji_font, lines);
    ASSERT_TRUE(faces.has_value());
    const ShapedLine shaped = faces->shape(line, 100, lettering_metrics(style).spacing_em);
    const auto x = [&](char32_t c) {
      const std::vector<double> xs = xs_of(shaped, c);
      EXPECT_EQ(xs.size(), 1u) << "U+" << std::hex << static_cast<unsigned>(c);
      return xs.empty() ? -1.0 : xs.front();
    };
    // Latin left to right.
    EXPECT_LT(x(U'T'), x(U'M'));
    // Each Arabic word right to left: its first letter stands rightmost.
    EXPECT_GT(x(U'\u0639'), x(U'\u0644'));
    EXPECT_GT(x(U'\u0644'), x(U'\u064a'));
    EXPECT_GT(x(U'\u062d'), x(U'\u0633'));
    EXPECT_GT(x(U'\u0633'), x(U'\u0646'));
    // The second word left of the first, both between the Latin names.
    EXPECT_LT(x(U'\u062d'), x(U'\u064a'));
    EXPECT_GT(x(U'\u0646'), x(U'M'));
    EXPECT_LT(x(U'\u0639'), x(U'N'));
    EXPECT_LT(x(U'N'), x(U'R'));
    // Joined forms: the middle letter is not the face's standalone letter.
    for (const PlacedGlyph& g : shaped.glyphs) {
      EXPECT_NE(g.glyph_id, 0u);
      if (g.codepoint == U'\u0644' || g.codepoint == U'\u0633') {
        EXPECT_GE(g.face, kFallbackFace);
        EXPECT_NE(g.glyph_id, FT_Get_Char_Index(faces->face(g.face), g.codepoint))
            << "U+" << std::hex << static_cast<unsigned>(g.codepoint);
      }
    }
  }
}

// Stroke width of a sprite's letters (alpha at least half), measured as the faces are.
double sprite_weight(const Sprite& s, bool outer_shape) {
  cv::Mat alpha(s.height, s.width, CV_8U);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      alpha.at<std::uint8_t>(y, x) = s.px[static_cast<std::size_t>(y * s.width + x) * 4 + 3];
    }
  }
  InkMeasure m;
  measure_ink(alpha, outer_shape, m);
  return m.weight();
}

class FallbackWeightTest : public ::testing::TestWithParam<FontStyle> {};

// Chinese, Thai and Devanagari letters are thickened toward the lettering's weight: never
// past it, and to within a quarter of it unless that would take more than the 0.08 em the
// letters' counters allow (the ultra-heavy solid face).
TEST_P(FallbackWeightTest, MatchesTheLettering) {
  const render::AssetPaths assets = dev::source_tree_assets();
  LetteringLook bare = lettering_look(render::Theme::classic);
  bare.stroke_css = 0;
  bare.shadow_dy_css = 0;
  bare.glow_alpha = 0;
  const LetteringMetrics m = lettering_metrics(GetParam());
  std::vector<std::string> fallbacks{assets.fallback_font};
  fallbacks.insert(fallbacks.end(), assets.script_fonts.begin(), assets.script_fonts.end());
  fallbacks.push_back(assets.cjk_fallback_font);
  auto faces = LetteringFaces::open(lettering_path(assets, GetParam()), fallbacks);
  ASSERT_TRUE(faces.has_value());
  constexpr double kSize = 200;
  const LetteringSprite own = render_lettering(*faces, U"HIEN", kSize, 1800, bare, m);
  const double lettering = sprite_weight(own.sprite, true);
  for (const std::u32string& name :
       {std::u32string(U"\u738b\u5c0f\u660e"), std::u32string(U"\u0e2a\u0e21\u0e0a\u0e32\u0e22"),
        std::u32string(U"\u0905\u092e\u093f\u0924")}) {
    const std::string label = "U+" + std::to_string(static_cast<unsigned>(name[0]));
    // The face's own weight at the size it is drawn, before thickening.
    const ShapedLine shaped = faces->shape(name, kSize, m.spacing_em);
    ASSERT_FALSE(shaped.glyphs.empty());
    const int face = shaped.glyphs[0].face;
    ASSERT_GE(face, kFallbackFace) << label;
    std::vector<unsigned> ids;
    for (const PlacedGlyph& g : shaped.glyphs) ids.push_back(g.glyph_id);
    const double plain = stroke_weight(faces->face(face), ids, false);

    const LetteringSprite drawn = render_lettering(*faces, name, kSize, 1800, bare, m);
    EXPECT_EQ(drawn.missing_glyphs, 0) << label;
    if (m.hollow) {
      // Hollow lettering outlines them: their line is as wide as the lettering's own.
      EXPECT_NEAR(sprite_weight(drawn.sprite, false) / sprite_weight(own.sprite, false), 1.0, 0.35)
          << label;
      continue;
    }
    const double weight = sprite_weight(drawn.sprite, false);
    EXPECT_LT(weight, lettering * 1.25) << label;
    if (plain < lettering * 0.9) {
      EXPECT_GT(weight, plain * 1.1) << label;
    }
    if (lettering - plain < 0.08 * kSize * 0.8) {
      EXPECT_NEAR(weight / lettering, 1.0, 0.25) << label;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, FallbackWeightTest,
                         ::testing::Values(FontStyle::solid, FontStyle::hollow, FontStyle::arcade,
                                           FontStyle::sans));

}  // namespace
}  // namespace morlix::reveal

namespace morlix::reveal {
namespace {

// A letter typed with a combining accent is the lettering face's own accented capital when
// the face has it composed, not a fallback's; a letter only a fallback has takes its marks
// along to that face.
TEST(Lettering, ALetterWithItsMarksComesFromOneFace) {
  const render::AssetPaths assets = dev::source_tree_assets();
  auto faces = LetteringFaces::open(assets.solid_font, assets.fallback_font);
  ASSERT_TRUE(faces.has_value());
  ASSERT_TRUE(faces->has_glyph(kLetteringFace, U'\u00c9'));
  ASSERT_FALSE(faces->has_glyph(kLetteringFace, U'\u0301'));
  const ShapedLine accented = faces->shape(U"E\u0301", 100, 0);
  ASSERT_EQ(accented.glyphs.size(), 1u);
  EXPECT_EQ(accented.glyphs[0].face, kLetteringFace);
  EXPECT_EQ(accented.glyphs[0].glyph_id, FT_Get_Char_Index(faces->face(kLetteringFace), U'\u00c9'));

  // A Cyrillic capital with a combining acute: both from the fallback face.
  const ShapedLine cyrillic = faces->shape(U"\u0416\u0301", 100, 0);
  ASSERT_FALSE(cyrillic.glyphs.empty());
  for (const PlacedGlyph& g : cyrillic.glyphs) {
    EXPECT_EQ(g.face, kFallbackFace) << "U+" << std::hex << static_cast<unsigned>(g.codepoint);
    EXPECT_NE(g.glyph_id, 0u);
  }
}

}  // namespace
}  // namespace morlix::reveal
