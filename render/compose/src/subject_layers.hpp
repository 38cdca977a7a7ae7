#pragma once
// The subject cut out of the photo at its on-screen size: the black silhouette,
// the colour cut-out and a soft halo, all the same size and aligned.
#include <optional>

#include "morlix/render/result.hpp"
#include "morlix/render/scene.hpp"
#include "reveal_layout.hpp"
#include "sprite.hpp"

namespace morlix::reveal {

// Where the subject lies in the photo: its box (at least half-covered pixels) and the photo
// edges it is cut off by.
struct SubjectFootprint {
  Rect box;
  unsigned touches = 0;  // Edge bits
};

// Checks that the scene's photo, mask and silhouette are there and agree in size.
render::Status check_subject_scene(const render::Scene& scene);

// Empty when the mask holds no subject.
std::optional<SubjectFootprint> find_footprint(const render::Mask& mask);

struct SubjectPlacement {
  int crop_x = 0;  // photo pixel that maps to the sprite's inner top-left
  int crop_y = 0;
  double scale = 1;  // frame pixels per photo pixel
  int pad = 0;       // halo room around the subject in the sprites
  int rest_x = 0;    // sprites' top-left in the frame at rest
  int rest_y = 0;
  unsigned anchored = 0;  // Edge bits: edges standing on the frame's edges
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

// The layers for a checked scene, placed as `layout` says.
SubjectLayers build_subject_layers(const render::Scene& scene, const SubjectFootprint& footprint,
                                   const RevealLayout& layout);

// The subject's motion at time t: scale about its anchor and offsets.
struct SubjectPose {
  double scale = 1;
  double dy = 0;
  double dx = 0;
  bool visible = false;
};
SubjectPose subject_pose(double t);

// Where the sprite's top-left lands and how big it is drawn for a pose.
struct SpriteRect {
  double x, y, scale;
};
SpriteRect sprite_rect(const SubjectPlacement& place, const SubjectPose& pose);

}  // namespace morlix::reveal
