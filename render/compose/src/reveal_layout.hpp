#pragma once
// Where the subject and the lettering go in a frame of any format: the lines get a band
// (or, in a wide frame, a side) of their own, the subject fills the rest, and a subject
// cut off by the photo's edge stands on the same edge of the frame.
#include "morlix/render/scene.hpp"

namespace morlix::reveal {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  int right() const { return x + width; }
  int bottom() const { return y + height; }
};

// Edges of a rectangle, as bits.
enum Edge : unsigned { kLeft = 1u, kTop = 2u, kRight = 4u, kBottom = 8u };

// The subject as the photo shows it: its bounding box's size and the photo edges it touches.
struct SubjectBounds {
  int width = 1;
  int height = 1;
  unsigned touches = 0;
};

// How big the lines stand at their own size, sprite and plate included.
struct LineSize {
  int width = 0;
  int height = 0;
};

enum class TextSide { top, bottom, left, right };

struct RevealLayout {
  TextSide side = TextSide::top;
  Rect text_box;         // the question and the answer are each fitted into it, in turn
  Rect subject_region;   // nothing else is drawn here
  double scale = 1;      // frame pixels per photo pixel
  double subject_x = 0;  // the subject box's top-left at rest; past the frame on anchored edges
  double subject_y = 0;
  unsigned anchored = 0;  // touched edges standing on (and a little past) the frame's edges
  unsigned floating = 0;  // touched edges left inside the frame: faded out
};

// Margin between the text box and the frame's edge.
inline constexpr int kTextMargin = 24;
// Margin between the text box and the subject region: more than the subject bobs.
inline constexpr int kTextGap = 24;
// How far an anchored edge reaches past the frame, so bobbing never shows it.
inline constexpr int kAnchorSink = 14;

// `answer` and `question` are the lines at their natural size; the longer is shrunk to fit.
RevealLayout plan_layout(render::FrameSize frame, const SubjectBounds& subject, LineSize answer,
                         LineSize question);

}  // namespace morlix::reveal
