#pragma once
// A translucent rounded plate in the preview stage's colours, laid behind a line
// of lettering so it reads on any photo or backdrop.
#include "lettering_look.hpp"
#include "lettering_sprite.hpp"
#include "sprite.hpp"

namespace morlix::reveal {

struct PlateSize {
  int pad_x = 0;
  int pad_y = 0;
};

// Padding around a line whose letters stand `ink_height` tall.
PlateSize plate_size(int ink_height);

// The line laid on a plate `size` larger than its letters on every side; the
// sprite grows to hold both the plate and anything (a glow) reaching past it.
Sprite on_plate(const LetteringSprite& line, const LetteringLook& look, PlateSize size);

// The smallest capitals a line may have, in pixels of the 1080-pixel side every video
// format shares: about what a phone held upright still reads at a glance.
inline constexpr double kMinCapHeight = 36;

// `text` on its plate at `pixel_size`, shrunk until the whole sprite (plate and glow
// included) fits `max_width` x `max_height`. A line whose capitals would fall below
// kMinCapHeight is broken over up to four lines; one still too long to read is shortened to
// its start, an ellipsis and its closing mark. Letters no face draws are left out.
LetteringSprite plated_line(LetteringFaces& faces, std::u32string_view text, double pixel_size,
                            int max_width, int max_height, const LetteringLook& look,
                            const LetteringMetrics& metrics);

}  // namespace morlix::reveal
