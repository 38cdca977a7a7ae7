#pragma once
// What the cut-out will look like as a silhouette, judged before anything is rendered.

#include "morlix/render/image.hpp"
#include "morlix/render/job_contract.hpp"

namespace morlix::render {

// CutoutVerdict comes from the job contract:
//   ok
//   small_subject     the subject is a small part of the photo: a speck in the video
//   close_up          the subject fills the photo and is cut on three or four sides: a slab
//   several_subjects  two or more comparable regions: nobody can tell who it is

// Judges a cleaned-up mask (0 background .. 255 subject) that has a subject at all.
CutoutVerdict judge_cutout(const Mask& mask);

}  // namespace morlix::render
