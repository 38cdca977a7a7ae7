#pragma once
// Whether what the network found is a subject worth a video, or scraps of a texture.
#include "mask_cleanup.hpp"

namespace morlix::render::cutout {

bool has_clear_subject(const SubjectEvidence& evidence);

}  // namespace morlix::render::cutout
