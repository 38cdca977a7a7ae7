#include "plate.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "line_runs.hpp"

namespace morlix::reveal {

PlateSize plate_size(int ink_height) {
  return {static_cast<int>(std::lround(ink_height * 0.3)),
          static_cast<int>(std::lround(ink_height * 0.12))};
}

namespace {

Sprite plate_sprite(int width, int height, const LetteringLook& look) {
  Sprite plate;
  plate.width = width;
  plate.height = height;
  plate.px.assign(
      static_cast<std::size_t>(plate.width) * static_cast<std::size_t>(plate.height) * 4, 0);
  const double radius = std::min(plate.height * 0.3, plate.width / 2.0);
  const double border = std::max(3.0, plate.height * 0.025);
  const double hw = plate.width / 2.0 - 1, hh = plate.height / 2.0 - 1;
  for (int y = 0; y < plate.height; ++y) {
    for (int x = 0; x < plate.width; ++x) {
      // Signed distance to the rounded rectangle's edge: negative inside.
      const double qx = std::abs(x + 0.5 - plate.width / 2.0) - (hw - radius);
      const double qy = std::abs(y + 0.5 - plate.height / 2.0) - (hh - radius);
      const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
      const double d = outside + std::min(std::max(qx, qy), 0.0) - radius;
      const double cover = std::clamp(0.5 - d, 0.0, 1.0);
      if (cover <= 0) continue;
      const double in_border = std::clamp(d + border + 0.5, 0.0, 1.0);
      const double a_fill = kPlateAlpha * (1 - in_border);
      const double a_border = look.stage_border_alpha * in_border;
      // Border over fill, premultiplied.
      const double a = (a_border + a_fill * (1 - a_border)) * cover;
      auto channel = [&](std::uint8_t f, std::uint8_t b) {
        return (b * a_border + f * a_fill * (1 - a_border)) * cover;
      };
      std::uint8_t* p =
          &plate.px[(static_cast<std::size_t>(y) * static_cast<std::size_t>(plate.width) +
                     static_cast<std::size_t>(x)) *
                    4];
      p[0] = static_cast<std::uint8_t>(std::lround(channel(look.stage.r, look.stage_border.r)));
      p[1] = static_cast<std::uint8_t>(std::lround(channel(look.stage.g, look.stage_border.g)));
      p[2] = static_cast<std::uint8_t>(std::lround(channel(look.stage.b, look.stage_border.b)));
      p[3] = static_cast<std::uint8_t>(std::lround(a * 255));
    }
  }
  return plate;
}

}  // namespace

Sprite on_plate(const LetteringSprite& line, const LetteringLook& look, PlateSize size) {
  const Sprite& text = line.sprite;
  // Plate rectangle in the text sprite's coordinates.
  const int px0 = line.ink_x - size.pad_x, py0 = line.ink_y - size.pad_y;
  const int pw = line.ink_width + 2 * size.pad_x, ph = line.ink_height + 2 * size.pad_y;
  const int x0 = std::min(0, px0), y0 = std::min(0, py0);
  const int x1 = std::max(text.width, px0 + pw), y1 = std::max(text.height, py0 + ph);
  Sprite out;
  out.width = x1 - x0;
  out.height = y1 - y0;
  out.px.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4, 0);
  const FrameView view{out.px, out.width, out.height};
  blend_over(view, plate_sprite(pw, ph, look), px0 - x0, py0 - y0);
  blend_over(view, text, -x0, -y0);
  find_spans(out);
  return out;
}

}  // namespace morlix::reveal

namespace morlix::reveal {

namespace {

LetteringSprite plated_to_width(LetteringFaces& faces, std::u32string_view text, double pixel_size,
                                int max_width, const LetteringLook& look,
                                const LetteringMetrics& metrics) {
  LetteringSprite line = render_lettering(faces, text, pixel_size, max_width, look, metrics);
  PlateSize pad = plate_size(line.ink_height);
  if (line.ink_width + 2 * pad.pad_x > max_width) {
    // Make room for the plate; a smaller line only needs a smaller plate.
    const int room = max_width - 2 * pad.pad_x - (line.sprite.width - line.ink_width);
    line = render_lettering(faces, text, line.pixel_size, room, look, metrics);
    pad = plate_size(line.ink_height);
  }
  if (!line.sprite.empty()) line.sprite = on_plate(line, look, pad);
  return line;
}

}  // namespace

namespace {

bool is_blank(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

std::u32string_view trimmed(std::u32string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Where a line may break: after a space, and between ideographs or emoji (Unicode line
// breaking, by ICU), so a name without spaces can still be broken.
std::vector<std::size_t> break_points(std::u32string_view text) {
  std::vector<std::size_t> points;
  const icu::UnicodeString u16 = icu::UnicodeString::fromUTF32(
      reinterpret_cast<const UChar32*>(text.data()), static_cast<int32_t>(text.size()));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !breaks) {
    for (std::size_t i = 1; i < text.size(); ++i) {
      if (is_blank(text[i - 1]) && !is_blank(text[i])) points.push_back(i);
    }
    return points;
  }
  breaks->setText(u16);
  for (int32_t b = breaks->first(); b != icu::BreakIterator::DONE; b = breaks->next()) {
    const auto at = static_cast<std::size_t>(u16.countChar32(0, b));
    if (at > 0 && at < text.size()) points.push_back(at);
  }
  return points;
}

// `text` broken into `count` lines as even in length as its break points allow; fewer when
// it has too few.
std::vector<std::u32string_view> split_even(std::u32string_view text, int count) {
  const std::vector<std::size_t> points = break_points(text);
  std::vector<std::u32string_view> lines;
  std::size_t start = 0;
  for (int left = count; left > 1 && start < text.size(); --left) {
    const double target =
        static_cast<double>(start) + static_cast<double>(text.size() - start) / left;
    std::size_t best = 0;
    for (const std::size_t p : points) {
      if (p <= start || trimmed(text.substr(start, p - start)).empty()) continue;
      if (best == 0 ||
          std::abs(static_cast<double>(p) - target) < std::abs(static_cast<double>(best) - target))
        best = p;
    }
    if (best == 0 || trimmed(text.substr(best)).empty()) break;
    lines.push_back(trimmed(text.substr(start, best - start)));
    start = best;
  }
  lines.push_back(trimmed(text.substr(start)));
  return lines;
}

// Lines stacked and centred in one sprite at one size: the largest at which the widest fits
// `max_width` with its plate.
LetteringSprite stacked_lines(LetteringFaces& faces, std::span<const std::u32string_view> parts,
                              double pixel_size, int max_width, const LetteringLook& look,
                              const LetteringMetrics& metrics) {
  std::vector<LetteringSprite> lines;
  double size = pixel_size;
  for (const std::u32string_view part : parts) {
    const LetteringSprite fitted = plated_to_width(faces, part, size, max_width, look, metrics);
    size = std::min(size, fitted.pixel_size);
  }
  constexpr int kUnlimited = 1 << 30;
  int ink_height = 0;
  for (const std::u32string_view part : parts) {
    lines.push_back(render_lettering(faces, part, size, kUnlimited, look, metrics));
    if (lines.back().sprite.empty()) return {};
    ink_height = std::max(ink_height, lines.back().ink_height);
  }
  // Each line's letters start a fixed step below the last one's.
  const int step = static_cast<int>(std::lround(ink_height * 1.25));
  int width = 0, ink_x0 = kUnlimited, ink_x1 = 0;
  for (const LetteringSprite& l : lines) width = std::max(width, l.sprite.width);
  const LetteringSprite& first = lines.front();
  const LetteringSprite& last = lines.back();
  const int height =
      first.ink_y + step * static_cast<int>(lines.size() - 1) + (last.sprite.height - last.ink_y);
  LetteringSprite out;
  out.pixel_size = size;
  out.sprite.width = width;
  out.sprite.height = height;
  out.sprite.px.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  const FrameView view{out.sprite.px, width, height};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LetteringSprite& l = lines[i];
    const int x = (width - l.sprite.width) / 2;
    const int y = first.ink_y + step * static_cast<int>(i) - l.ink_y;
    blend_over(view, l.sprite, x, y);
    ink_x0 = std::min(ink_x0, x + l.ink_x);
    ink_x1 = std::max(ink_x1, x + l.ink_x + l.ink_width);
    out.glyph_count += l.glyph_count;
    out.missing_glyphs += l.missing_glyphs;
  }
  out.ink_x = ink_x0;
  out.ink_y = first.ink_y;
  out.ink_width = ink_x1 - ink_x0;
  out.ink_height = step * static_cast<int>(lines.size() - 1) + last.ink_height;
  out.sprite = on_plate(out, look, plate_size(ink_height));
  return out;
}

template <class Draw>
LetteringSprite fitted_to_height(Draw&& draw, double pixel_size, int max_height) {
  LetteringSprite line = draw(pixel_size);
  // Everything grows with the size, so one proportional step lands close; a few more
  // absorb rounding.
  for (int attempt = 0; attempt < 4 && line.sprite.height > max_height; ++attempt) {
    const double size =
        line.pixel_size * (max_height / static_cast<double>(line.sprite.height)) * 0.99;
    line = draw(size);
  }
  return line;
}

// A line shrunk below this share of its size to fit on one line is long enough to break...
constexpr double kBreakBelow = 0.35;
// ... over this many lines at most, when that draws it bigger...
constexpr int kMaxLines = 4;
// ... by at least this much, so a line that nearly fits stays whole.
constexpr double kWorthBreaking = 1.25;

double cap_height(const LetteringFaces& faces, const LetteringSprite& line) {
  return faces.cap_em() * line.pixel_size;
}

std::u32string drawable_text(const LetteringFaces& faces, std::u32string_view text) {
  const std::vector<std::size_t> starts = cluster_starts(text);
  std::u32string out;
  bool dropped = false;  // since the last letter kept
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
    const std::u32string_view cluster = text.substr(starts[k], starts[k + 1] - starts[k]);
    if (!faces.draws(cluster)) {
      dropped = true;
      continue;
    }
    const bool blank = !cluster.empty() && is_blank(cluster.front());
    // What is left out leaves no double space, nor a space before the closing mark; the
    // text's own spaces (French "MORLIX ?") stay.
    if (blank && dropped && (out.empty() || is_blank(out.back()))) continue;
    if (!blank && dropped && k + 2 == starts.size() && !out.empty() && is_blank(out.back()) &&
        u_ispunct(static_cast<UChar32>(cluster.front())))
      out.pop_back();
    if (!blank) dropped = false;
    out += cluster;
  }
  while (!out.empty() && is_blank(out.back())) out.pop_back();
  return out;
}

// The line on one plate or broken over a few, whichever draws it largest.
LetteringSprite best_arrangement(LetteringFaces& faces, std::u32string_view text, double pixel_size,
                                 int max_width, int max_height, const LetteringLook& look,
                                 const LetteringMetrics& metrics) {
  LetteringSprite best = fitted_to_height(
      [&](double size) { return plated_to_width(faces, text, size, max_width, look, metrics); },
      pixel_size, max_height);
  const auto too_small = [&](const LetteringSprite& line) {
    return line.pixel_size < pixel_size * kBreakBelow || cap_height(faces, line) < kMinCapHeight;
  };
  for (int count = 2; count <= kMaxLines && too_small(best); ++count) {
    const std::vector<std::u32string_view> parts = split_even(text, count);
    if (static_cast<int>(parts.size()) < count) break;
    // Shaping is cheap and drawing is not: only a break that promises a worthwhile gain in
    // width is drawn.
    double widest = 0;
    for (const std::u32string_view part : parts) {
      widest = std::max(widest, faces.shape(part, pixel_size, metrics.spacing_em).advance);
    }
    const double whole = faces.shape(text, pixel_size, metrics.spacing_em).advance;
    if (widest <= 0 ||
        (whole / widest < kWorthBreaking && cap_height(faces, best) >= kMinCapHeight))
      continue;
    LetteringSprite wrapped = fitted_to_height(
        [&](double size) { return stacked_lines(faces, parts, size, max_width, look, metrics); },
        pixel_size, max_height);
    // Worth it when much bigger, or when only so does the line reach the least size.
    const bool bigger =
        wrapped.pixel_size > best.pixel_size * kWorthBreaking ||
        (cap_height(faces, best) < kMinCapHeight && wrapped.pixel_size > best.pixel_size);
    if (!wrapped.sprite.empty() && wrapped.sprite.width <= max_width &&
        wrapped.sprite.height <= max_height && bigger) {
      best = std::move(wrapped);
    }
  }
  return best;
}

}  // namespace

LetteringSprite plated_line(LetteringFaces& faces, std::u32string_view text, double pixel_size,
                            int max_width, int max_height, const LetteringLook& look,
                            const LetteringMetrics& metrics) {
  const std::u32string shown = drawable_text(faces, text);
  LetteringSprite best =
      best_arrangement(faces, shown, pixel_size, max_width, max_height, look, metrics);
  if (cap_height(faces, best) >= kMinCapHeight || shown.empty()) return best;
  // Too long to read even over a few lines: its start, then an ellipsis and the closing mark.
  const std::vector<std::size_t> starts = cluster_starts(shown);
  const std::size_t clusters = starts.size() - 1;
  const std::size_t last = starts[clusters - 1];
  const bool closing =
      clusters > 1 && shown.size() - last == 1 && u_ispunct(static_cast<UChar32>(shown[last]));
  const std::u32string tail = std::u32string(U"\u2026") + (closing ? shown.substr(last) : U"");
  const std::size_t body = closing ? clusters - 1 : clusters;
  // How much of it holds at the least size on the most lines, judged by shaping (cheap) with
  // room left for the plate, the outline and uneven breaks; then drawn, and trimmed further
  // in the rare case that was not enough.
  const double least_px = kMinCapHeight / std::max(faces.cap_em(), 1e-6) * 1.02;
  const double room = max_width * 0.75 * kMaxLines;
  const auto shortened = [&](std::size_t kept) {
    return std::u32string(trimmed(std::u32string_view(shown).substr(0, starts[kept]))) + tail;
  };
  std::size_t lo = 0, hi = body;
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (faces.shape(shortened(mid), least_px, metrics.spacing_em).advance <= room) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  std::size_t kept = std::max<std::size_t>(lo, 1);
  for (int round = 0; round < 4; ++round) {
    LetteringSprite line =
        best_arrangement(faces, shortened(kept), pixel_size, max_width, max_height, look, metrics);
    if (cap_height(faces, line) >= kMinCapHeight || kept <= 1) return line;
    kept = std::max<std::size_t>(1, kept * 85 / 100);
  }
  return best;
}

}  // namespace morlix::reveal
