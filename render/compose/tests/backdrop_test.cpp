#include "backdrop.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "morlix/reveal/timeline.hpp"

namespace morlix::reveal {
namespace {

using render::Theme;
using render::VideoFormat;

struct Shape {
  Theme theme;
  VideoFormat format;
};

constexpr Shape kShapes[] = {{Theme::classic, VideoFormat::landscape},
                             {Theme::gold, VideoFormat::portrait},
                             {Theme::neon, VideoFormat::square},
                             {Theme::neon, VideoFormat::portrait}};

std::vector<std::uint8_t> frame_of(VideoFormat format, std::uint8_t fill) {
  const render::FrameSize size = render::frame_size(format);
  return std::vector<std::uint8_t>(
      static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 4, fill);
}

bool black(const std::vector<std::uint8_t>& px, std::size_t pixel) {
  return px[pixel * 4] == 0 && px[pixel * 4 + 1] == 0 && px[pixel * 4 + 2] == 0 &&
         px[pixel * 4 + 3] == 255;
}

// The iris opens from a black frame: black corners and a lit middle early on, nothing black
// once open.
TEST(Iris, OpensFromBlackAroundTheMiddle) {
  for (const Shape& shape : kShapes) {
    const auto backdrop = backdrop_for(shape.theme, shape.format);
    const render::FrameSize size = render::frame_size(shape.format);
    const auto w = static_cast<std::size_t>(size.width), h = static_cast<std::size_t>(size.height);
    std::vector<std::uint8_t> px = frame_of(shape.format, 0x77);
    backdrop->draw(0.0, FrameView{px, size.width, size.height});
    for (std::size_t i = 0; i < w * h; ++i) ASSERT_TRUE(black(px, i)) << i;

    backdrop->draw(kBackdropInEnd / 4, FrameView{px, size.width, size.height});
    EXPECT_TRUE(black(px, 0));
    EXPECT_TRUE(black(px, w * h - 1));
    EXPECT_FALSE(black(px, h / 2 * w + w / 2));

    backdrop->draw(kBackdropInEnd, FrameView{px, size.width, size.height});
    std::size_t blacks = 0;
    for (std::size_t i = 0; i < w * h; ++i) blacks += black(px, i) ? 1u : 0u;
    EXPECT_EQ(blacks, 0u);
  }
}

// Whatever the buffer held before, every pixel not covered is painted: the iris's black part
// (left undrawn by the backdrop) and its ring alike, with and without a cover.
TEST(Iris, AReusedBufferGivesTheSameFrame) {
  for (const Shape& shape : kShapes) {
    const auto backdrop = backdrop_for(shape.theme, shape.format);
    const render::FrameSize size = render::frame_size(shape.format);
    // A block in the middle is covered, as a subject would be.
    std::vector<std::pair<int, int>> cover(static_cast<std::size_t>(size.height), {0, 0});
    for (int y = size.height / 3; y < size.height * 2 / 3; ++y) {
      cover[static_cast<std::size_t>(y)] = {size.width / 4, size.width * 3 / 4};
    }
    for (const double t : {0.0, 0.05, 0.13, 0.25, 0.37, 1.0}) {
      for (const bool covered : {false, true}) {
        std::vector<std::uint8_t> fresh = frame_of(shape.format, 0);
        std::vector<std::uint8_t> reused = frame_of(shape.format, 0xa5);
        const RowCover rows = covered ? RowCover(cover) : RowCover();
        backdrop->draw(t, FrameView{fresh, size.width, size.height}, rows);
        backdrop->draw(t, FrameView{reused, size.width, size.height}, rows);
        if (covered) {
          // What the cover hides is the caller's to paint.
          for (std::size_t y = 0; y < cover.size(); ++y) {
            for (int x = cover[y].first; x < cover[y].second; ++x) {
              const std::size_t i =
                  (y * static_cast<std::size_t>(size.width) + static_cast<std::size_t>(x)) * 4;
              std::fill_n(&fresh[i], 4, std::uint8_t{0});
              std::fill_n(&reused[i], 4, std::uint8_t{0});
            }
          }
        }
        ASSERT_TRUE(fresh == reused) << "t " << t << (covered ? " covered" : "");
      }
    }
  }
}

}  // namespace
}  // namespace morlix::reveal
