#pragma once
// Draws one line of lettering (fill, centred stroke, drop shadow or glow) into a sprite.
#include <string_view>

#include "lettering_faces.hpp"
#include "lettering_look.hpp"
#include "sprite.hpp"

namespace morlix::reveal {

struct LetteringSprite {
  Sprite sprite;
  double pixel_size = 0;
  int glyph_count = 0;
  int missing_glyphs = 0;  // glyphs drawn as the empty box because no face had the letter
  // The letters' own box inside the sprite (outline and drop shadow, not the glow).
  int ink_x = 0, ink_y = 0, ink_width = 0, ink_height = 0;
};

// Renders `text` at `pixel_size`, shrinking it until the sprite is at most `max_width` wide.
LetteringSprite render_lettering(LetteringFaces& faces, std::u32string_view text, double pixel_size,
                                 int max_width, const LetteringLook& look,
                                 const LetteringMetrics& metrics);

}  // namespace morlix::reveal
