#include "reveal_layout.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <tuple>

namespace morlix::reveal {
namespace {

constexpr int kMargin = kTextMargin;
constexpr int kHeadroom = 28;              // between a free edge of the subject and the frame's
constexpr double kMaxBandShare = 0.24;     // of the frame's height, for a band of lettering
constexpr double kSideShare = 0.36;        // of the width, for a side of lettering (wide frames)
constexpr double kMinSideTextShare = 0.7;  // of the band's lettering size, for a side to count
// How much of the subject may reach past an anchored edge: hardly any at the top and the
// sides (faces are there), more at the bottom, where busts and groups are cut anyway.
constexpr double kMaxCrop = 0.03;
constexpr double kMaxCropBelow = 0.3;
// A subject cut at both ends of one axis (a close-up filling the photo) may give up this much
// of a side the photo already cut, so both cut ends stand on the frame's edges.
constexpr double kMaxCropCutSide = 0.3;
constexpr double kMaxEnlarge = 6;  // past this the photo's own pixels show
// A small photo cut at both ends of an axis may be enlarged further, so its cut edges stand on
// the frame's rather than float in it: soft pixels show less than a sliced-off body.
constexpr double kMaxEnlargeToStand = 16;
// A wide subject in a tall region, cut at one side by the photo, grows until it fills this
// share of the region's height, letting that side leave the frame (up to kMaxCropCutSide).
constexpr double kWideFill = 0.62;
// Below a subject standing free under a band of lettering: a strip of floor, not the whole
// leftover height (a designer grounds it and lets the lettering take the air above).
constexpr double kFloorShare = 0.04;  // of the frame's height
// A wide subject cut at both sides (a group) grows the same way, each side giving up less,
// so the people at the ends keep their faces.
constexpr double kMaxCropBothCutSides = 0.1;

double fit(LineSize line, double width, double height) {
  if (line.width <= 0 || line.height <= 0) return 1;
  return std::min({1.0, width / line.width, height / line.height});
}

// One axis of the subject's placement: where it starts and which of its ends stand on the
// frame's edges or float inside it.
struct AxisPlace {
  double pos = 0;
  bool anchored_lo = false, anchored_hi = false;
  bool floating_lo = false, floating_hi = false;
};

struct Axis {
  int region_lo, region_len, frame_len;
  int length;  // the subject's, in photo pixels
  bool touch_lo, touch_hi;
  double crop_hi = kMaxCrop;  // share that may reach past an anchored far end
  double crop_lo = kMaxCrop;  // ... and past an anchored near end
  int floor = -1;             // a free subject stands this far above the far end; -1 centres it

  int region_hi() const { return region_lo + region_len; }
  bool may_anchor_lo() const { return touch_lo && region_lo == 0; }
  bool may_anchor_hi() const { return touch_hi && region_hi() == frame_len; }
  // Free ends keep a little air to the frame's edge.
  int inner_lo() const { return region_lo == 0 && !touch_lo ? kHeadroom : region_lo; }
  int inner_hi() const {
    return region_hi() == frame_len && !touch_hi ? frame_len - kHeadroom : region_hi();
  }

  // The largest scale that keeps the subject inside its region, counting what may reach
  // past the frame at anchored ends.
  int lo() const { return may_anchor_lo() ? 0 : inner_lo(); }
  int hi() const { return may_anchor_hi() ? frame_len : inner_hi(); }

  double limit() const {
    const int anchors = (may_anchor_lo() ? 1 : 0) + (may_anchor_hi() ? 1 : 0);
    const double room = hi() - lo() + anchors * kAnchorSink;
    const double crop = (may_anchor_lo() ? crop_lo : 0) + (may_anchor_hi() ? crop_hi : 0);
    return room / (length * (1 - crop));
  }

  // The scale at which a subject cut at both ends reaches past both frame edges; none when
  // it cannot stand on both.
  std::optional<double> spanning_scale() const {
    if (!may_anchor_lo() || !may_anchor_hi()) return std::nullopt;
    return (frame_len + 2.0 * kAnchorSink) / length;
  }

  AxisPlace place(double scale) const {
    const double size = length * scale;
    const int lo = this->lo();
    const int hi = this->hi();
    AxisPlace p;
    if (touch_lo && touch_hi && may_anchor_lo() == may_anchor_hi()) {
      p.pos = lo + (hi - lo - size) / 2;
    } else if (touch_lo && (may_anchor_lo() || !touch_hi)) {
      p.pos = may_anchor_lo() ? std::min<double>(-kAnchorSink, hi - size) : lo;
    } else if (touch_hi) {
      p.pos = may_anchor_hi() ? std::max<double>(frame_len + kAnchorSink - size, lo) : hi - size;
    } else if (floor >= 0 && region_hi() == frame_len) {
      p.pos = std::max<double>(lo + (hi - lo - size) / 2, frame_len - floor - size);
    } else {
      p.pos = lo + (hi - lo - size) / 2;
    }
    p.anchored_lo = touch_lo && may_anchor_lo() && p.pos <= 0;
    p.anchored_hi = touch_hi && may_anchor_hi() && p.pos + size >= frame_len;
    p.floating_lo = touch_lo && !p.anchored_lo;
    p.floating_hi = touch_hi && !p.anchored_hi;
    return p;
  }
};

RevealLayout place_subject(render::FrameSize frame, const SubjectBounds& subject, TextSide side,
                           Rect text_box, Rect region) {
  RevealLayout out;
  out.side = side;
  out.text_box = text_box;
  out.subject_region = region;
  const Axis x{region.x,
               region.width,
               frame.width,
               subject.width,
               (subject.touches & kLeft) != 0,
               (subject.touches & kRight) != 0};
  const Axis y{region.y,
               region.height,
               frame.height,
               subject.height,
               (subject.touches & kTop) != 0,
               (subject.touches & kBottom) != 0,
               kMaxCropBelow};
  Axis y_placed = y;
  if (side == TextSide::top) y_placed.floor = static_cast<int>(frame.height * kFloorShare);
  double scale = std::min({x.limit(), y.limit(), kMaxEnlarge});
  // Cut at both ends of one axis: grow until both stand on the frame's edges, if the other
  // axis can give up part of a side the photo cut anyway (never the top, where faces are).
  Axis x_cut = x;
  x_cut.crop_lo = x_cut.crop_hi = kMaxCropCutSide;
  if (const auto need = y.spanning_scale();
      need && *need > scale && *need <= std::min(x_cut.limit(), kMaxEnlargeToStand)) {
    scale = *need;
  } else if (const auto need_x = x.spanning_scale();
             need_x && *need_x > scale && *need_x <= std::min(y.limit(), kMaxEnlargeToStand)) {
    scale = *need_x;
  }
  if (scale < y.limit() && (x.may_anchor_lo() || x.may_anchor_hi())) {
    // Wide and cut at a side: as large as a designer would frame it, the cut sides running out.
    const bool both = x.may_anchor_lo() && x.may_anchor_hi();
    Axis x_wide = x;
    x_wide.crop_lo = x_wide.crop_hi = both ? kMaxCropBothCutSides : kMaxCropCutSide;
    const double wanted = (y.hi() - y.lo()) * kWideFill / y.length;
    scale = std::max(scale, std::min({wanted, x_wide.limit(), y.limit(),
                                      both ? kMaxEnlargeToStand : kMaxEnlarge}));
  }
  out.scale = std::max(1e-3, scale);
  const AxisPlace px = x.place(out.scale);
  const AxisPlace py = y_placed.place(out.scale);
  out.subject_x = px.pos;
  out.subject_y = py.pos;
  out.anchored = (px.anchored_lo ? kLeft : 0u) | (px.anchored_hi ? kRight : 0u) |
                 (py.anchored_lo ? kTop : 0u) | (py.anchored_hi ? kBottom : 0u);
  out.floating = (px.floating_lo ? kLeft : 0u) | (px.floating_hi ? kRight : 0u) |
                 (py.floating_lo ? kTop : 0u) | (py.floating_hi ? kBottom : 0u);
  return out;
}

int edge_count(unsigned edges) { return std::popcount(edges); }

}  // namespace

RevealLayout plan_layout(render::FrameSize frame, const SubjectBounds& subject, LineSize answer,
                         LineSize question) {
  const int w = frame.width, h = frame.height;
  // A band across the frame holds the taller of the two lines, fitted to the width.
  const double band_width = w - 2 * kMargin;
  const double band_fit = std::min(fit(answer, band_width, h), fit(question, band_width, h));
  const int natural = static_cast<int>(std::ceil(std::max(
      answer.height * fit(answer, band_width, h), question.height * fit(question, band_width, h))));
  const int band = std::clamp(natural, 1, static_cast<int>(h * kMaxBandShare));
  const int beside = band + kMargin + kTextGap;

  struct Candidate {
    RevealLayout layout;
    bool small_text;
  };
  std::array<Candidate, 4> candidates{};
  std::size_t count = 0;
  auto add = [&](TextSide side, Rect text, Rect region, bool small_text) {
    candidates[count++] = {place_subject(frame, subject, side, text, region), small_text};
  };
  add(TextSide::top, {kMargin, kMargin, w - 2 * kMargin, band}, {0, beside, w, h - beside}, false);
  add(TextSide::bottom, {kMargin, h - kMargin - band, w - 2 * kMargin, band}, {0, 0, w, h - beside},
      false);
  if (w > h) {
    // A wide frame may put the lines beside the subject, if they stay readable there.
    const int side_width = static_cast<int>(w * kSideShare);
    const double side_fit = std::min(fit(answer, side_width, h - 2 * kMargin),
                                     fit(question, side_width, h - 2 * kMargin));
    const bool small = side_fit < band_fit * kMinSideTextShare;
    const int rest = w - side_width - kMargin - kTextGap;
    add(TextSide::left, {kMargin, kMargin, side_width, h - 2 * kMargin}, {w - rest, 0, rest, h},
        small);
    add(TextSide::right, {w - kMargin - side_width, kMargin, side_width, h - 2 * kMargin},
        {0, 0, rest, h}, small);
  }
  // Fewest floating cut edges first, then readable lines, then the biggest subject; the
  // order above breaks ties, so the question drops in from the top when all else is equal.
  // A floating top is the worst of them: a bust fading out at the bottom reads naturally, a
  // head sliced flat at the top does not.
  auto rank = [](const Candidate& c) {
    return std::make_tuple(edge_count(c.layout.floating), (c.layout.floating & kTop) != 0 ? 1 : 0,
                           c.small_text ? 1 : 0, -std::round(c.layout.scale * 100));
  };
  const Candidate* best = &candidates[0];
  for (std::size_t i = 1; i < count; ++i) {
    if (rank(candidates[i]) < rank(*best)) best = &candidates[i];
  }
  RevealLayout layout = best->layout;
  // A band with room to spare (a tall frame, a short subject) sits in the middle of the
  // space between the frame's edge and the subject rather than stuck to the edge.
  const double subject_height = subject.height * layout.scale;
  if (layout.side == TextSide::top) {
    const int space = static_cast<int>(std::floor(layout.subject_y)) - kTextGap - kMargin;
    if (space > band) layout.text_box.y = kMargin + (space - band) / 2;
  } else if (layout.side == TextSide::bottom) {
    const int below = static_cast<int>(std::ceil(layout.subject_y + subject_height)) + kTextGap;
    const int space = h - kMargin - below;
    if (space > band) layout.text_box.y = below + (space - band) / 2;
  }
  return layout;
}

}  // namespace morlix::reveal
