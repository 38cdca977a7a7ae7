#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <tuple>

#include "announced_line.hpp"
#include "dev_assets.hpp"
#include "lettering_faces.hpp"
#include "lettering_look.hpp"
#include "plate.hpp"
#include "reveal_composer.hpp"
#include "reveal_layout.hpp"

namespace morlix::reveal {
namespace {

using render::FontStyle;
using render::Theme;

std::u32string repeated(std::u32string_view unit, int times) {
  std::u32string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

LetteringFaces faces_for(FontStyle style, std::span<const std::u32string> lines) {
  const render::AssetPaths assets = dev::source_tree_assets();
  std::vector<std::string> fallbacks{assets.fallback_font};
  fallbacks.insert(fallbacks.end(), assets.script_fonts.begin(), assets.script_fonts.end());
  fallbacks.push_back(assets.cjk_fallback_font);
  auto faces = open_faces_for(lettering_path(assets, style), fallbacks, assets.emoji_font, lines);
  EXPECT_TRUE(faces.has_value());
  return std::move(*faces);
}

struct Box {
  const char* label;
  int width, height;
  bool side;
};

// The narrowest boxes a line is given: the band across a portrait frame, and the side of a
// landscape frame beside a wide subject.
constexpr Box kBoxes[] = {
    {"portrait band", 1080 - 2 * kTextMargin, static_cast<int>(1920 * 0.24), false},
    {"landscape band", 1920 - 2 * kTextMargin, static_cast<int>(1080 * 0.24), false},
    {"landscape side", static_cast<int>(1920 * 0.36), 1080 - 2 * kTextMargin, true},
};

struct LineCase {
  const char* label;
  std::u32string text;
  double preview_scale;  // the line's size per preview pixel
  bool may_shorten;      // too long to read whole at the least size
  // Whole in a band only: the layout never gives a side to a line this long (it would
  // stand far smaller there than across the frame).
  bool band_only = false;
};

class MinimumSizeTest : public ::testing::TestWithParam<std::tuple<FontStyle, LineCase>> {};

// Every line, in every box, stands at least kMinCapHeight tall inside the box: broken over
// lines where it must, shortened with an ellipsis only when even that cannot hold it.
TEST_P(MinimumSizeTest, EveryLineReadsAtTheLeastSizeInsideItsBox) {
  const auto& [style, line] = GetParam();
  const std::u32string lines[] = {line.text};
  LetteringFaces faces = faces_for(style, lines);
  const LetteringLook look = lettering_look(Theme::classic);
  const LetteringMetrics metrics = lettering_metrics(style);
  for (const Box& box : kBoxes) {
    const LetteringSprite drawn =
        plated_line(faces, line.text, metrics.preview_px * line.preview_scale, box.width,
                    box.height, look, metrics);
    ASSERT_FALSE(drawn.sprite.empty()) << box.label;
    const double cap = faces.cap_em() * drawn.pixel_size;
    std::cout << "  " << box.label << ": cap " << cap << " px, " << drawn.glyph_count
              << " glyphs\n";
    EXPECT_GE(cap, kMinCapHeight) << box.label;
    EXPECT_LE(drawn.sprite.width, box.width) << box.label;
    EXPECT_LE(drawn.sprite.height, box.height) << box.label;
    EXPECT_EQ(drawn.missing_glyphs, 0) << box.label;
    if (!line.may_shorten && !(line.band_only && box.side)) {
      // Whole: every letter drawn (spaces where the line broke are not glyphs).
      std::size_t letters = 0;
      for (char32_t c : line.text) letters += c == U' ' ? 0 : 1;
      EXPECT_GE(static_cast<std::size_t>(drawn.glyph_count), letters) << box.label;
    }
  }
}

const LineCase kLines[] = {
    {"question", U"WHO'S THAT MORLIX?", 6, false},
    {"french_question", U"QUEL EST CE MORLIX ?", 6, false},
    {"short_answer", U"IT'S ALEX!", 10, false},
    {"longest_spaced_answer", U"IT'S MARIA DEL CARMEN DE LOS ANGELES SANTOS OLIVER Y GARCIA DE LA!",
     10, false, true},
    {"sixty_emoji", U"IT'S " + repeated(U"\U0001F600", 60) + U"!", 10, true},
    {"sixty_bismillah", U"IT'S " + repeated(U"\uFDFD", 60) + U"!", 10, true},
    {"sixty_han", U"IT'S " + repeated(U"\u738b", 60) + U"!", 10, true},
};

INSTANTIATE_TEST_SUITE_P(Lines, MinimumSizeTest,
                         ::testing::Combine(::testing::Values(FontStyle::solid, FontStyle::hollow,
                                                              FontStyle::arcade, FontStyle::sans),
                                            ::testing::ValuesIn(kLines)),
                         [](const auto& p) {
                           return std::string(std::get<1>(p.param).label) + "_" +
                                  std::to_string(static_cast<int>(std::get<0>(p.param)));
                         });

// Letters no face can draw (cuneiform) are left out rather than drawn as blanks; what the
// faces draw stays.
TEST(LegibleLine, LettersNoFaceDrawsAreLeftOut) {
  const std::u32string text = U"IT'S ALI " + repeated(U"\U00012000", 60) + U"!";
  const std::u32string lines[] = {text};
  LetteringFaces faces = faces_for(FontStyle::solid, lines);
  const LetteringMetrics metrics = lettering_metrics(FontStyle::solid);
  const LetteringSprite drawn =
      plated_line(faces, text, 200, 1032, 460, lettering_look(Theme::gold), metrics);
  EXPECT_EQ(drawn.missing_glyphs, 0);
  EXPECT_EQ(drawn.glyph_count, 9);  // "IT'S ALI!": no space is left before the "!"
  EXPECT_GE(faces.cap_em() * drawn.pixel_size, kMinCapHeight);
  // A line with nothing left out keeps every character, its own spaces included.
  const LetteringSprite question = plated_line(faces, U"QUEL EST CE MORLIX ?", 120, 1872, 259,
                                               lettering_look(Theme::gold), metrics);
  EXPECT_EQ(question.glyph_count, 20);
}

// Each theme's letters, as drawn, stand out at 3:1 from the plate whatever picture lies
// under it, and their outline from the fill it surrounds; in hollow lettering, where the
// thin fill line is all the letter has, the outline does not compete with it.
TEST(LegibleLine, EveryThemeAndStyleKeepsItsContrast) {
  for (const Theme theme : {Theme::classic, Theme::gold, Theme::neon}) {
    for (const bool hollow : {false, true}) {
      const LetteringLook look = legible_look(lettering_look(theme), hollow);
      for (const Rgb picture : {Rgb{0, 0, 0}, Rgb{255, 255, 255}, Rgb{40, 110, 220},
                                Rgb{255, 200, 0}, Rgb{128, 128, 128}}) {
        const Rgb plate = plate_over(look, picture);
        EXPECT_GE(contrast(look.fill, plate), kMinContrast)
            << static_cast<int>(theme) << " hollow " << hollow;
        if (hollow) {
          EXPECT_LT(contrast(look.stroke, plate), kMinContrast);
        }
      }
      EXPECT_GE(contrast(look.fill, look.stroke), kMinContrast)
          << static_cast<int>(theme) << " hollow " << hollow;
    }
  }
  // The ratio itself: black on white is 21:1, a colour on itself 1:1.
  EXPECT_NEAR(contrast(Rgb{0, 0, 0}, Rgb{255, 255, 255}), 21.0, 1e-9);
  EXPECT_NEAR(contrast(Rgb{42, 117, 187}, Rgb{42, 117, 187}), 1.0, 1e-9);
}

// Classic hollow lettering on its plate, sampled where a letter's outline is: the brightest
// ink of the line is the yellow fill, well apart from the plate around it, and a fallback
// letter (Cyrillic) is drawn open like the lettering, the plate showing inside it.
TEST(LegibleLine, HollowLettersIncludingFallbackOnesAreOpenOutlines) {
  const std::u32string text = U"\u041e";  // Cyrillic O, drawn by a fallback face
  const std::u32string lines[] = {text};
  LetteringFaces faces = faces_for(FontStyle::hollow, lines);
  const LetteringMetrics metrics = lettering_metrics(FontStyle::hollow);
  LetteringLook look = lettering_look(Theme::classic);
  look.shadow_dy_css = 0;
  const LetteringSprite drawn = render_lettering(faces, text, 240, 1800, look, metrics);
  ASSERT_FALSE(drawn.sprite.empty());
  // The middle of the O: open, nothing drawn there.
  const int cx = drawn.ink_x + drawn.ink_width / 2, cy = drawn.ink_y + drawn.ink_height / 2;
  const std::uint8_t* centre =
      &drawn.sprite
           .px[(static_cast<std::size_t>(cy) * static_cast<std::size_t>(drawn.sprite.width) +
                static_cast<std::size_t>(cx)) *
               4];
  EXPECT_EQ(centre[3], 0);
  // Along the middle row, from the left: first the outline, then the fill line, then open.
  int fill_pixels = 0;
  const Rgb fill = legible_look(look, true).fill;
  for (int x = drawn.ink_x; x < cx; ++x) {
    const std::uint8_t* p =
        &drawn.sprite
             .px[(static_cast<std::size_t>(cy) * static_cast<std::size_t>(drawn.sprite.width) +
                  static_cast<std::size_t>(x)) *
                 4];
    if (p[3] == 255 && std::abs(p[0] - fill.r) < 8 && std::abs(p[1] - fill.g) < 8 &&
        std::abs(p[2] - fill.b) < 8)
      ++fill_pixels;
  }
  EXPECT_GE(fill_pixels, 2);
  EXPECT_LT(fill_pixels, drawn.ink_width / 6);  // a line, not a solid stem
}

}  // namespace
}  // namespace morlix::reveal
