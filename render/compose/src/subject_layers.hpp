#pragma once
// The subject cut out of the photo at its on-screen size: the black silhouette,
// the colour cut-out and a soft halo, all the same size and aligned.
#include "morlix/render/result.hpp"
#include "morlix/render/scene.hpp"
#include "sprite.hpp"

namespace morlix::reveal {

struct SubjectPlacement {
  int crop_x = 0;  // photo pixel that maps to the sprite's inner top-left
  int crop_y = 0;
  double scale = 1;  // frame pixels per photo pixel
  int pad = 0;       // halo room around the subject in the sprites
  int rest_x = 0;    // sprites' top-left in the frame at rest
  int rest_y = 0;
  bool anchored_bottom = false;  // a bust cut off by the photo's edge stands on the frame's edge
  int sprite_width = 0;
  int sprite_height = 0;
};

struct SubjectLayers {
  SubjectPlacement place;
  Sprite silhouette;
  Sprite colour;
  Sprite halo;
  // Halo and body stacked once, for the many frames where both hold still.
  Sprite silhouette_haloed;
  Sprite colour_haloed;
};

// How strong the halo shines behind the silhouette and behind the colour subject.
inline constexpr std::uint8_t kSilhouetteHalo = 191;
inline constexpr std::uint8_t kColourHalo = 255;

render::Result<SubjectLayers> build_subject_layers(const render::Scene& scene, render::Theme theme);

// The subject's motion at time t: scale about its anchor and vertical offset.
struct SubjectPose {
  double scale = 1;
  double dy = 0;
  bool visible = false;
};
SubjectPose subject_pose(double t);

// Where the sprite's top-left lands and how big it is drawn for a pose.
struct SpriteRect {
  double x, y, scale;
};
SpriteRect sprite_rect(const SubjectPlacement& place, const SubjectPose& pose);

}  // namespace morlix::reveal
