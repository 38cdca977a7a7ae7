#pragma once
// A photo sent ahead of its job: its cut-out is made once, as soon as it arrives, and every
// job of the same photo reuses it.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "morlix/render/image.hpp"
#include "morlix/render/result.hpp"
#include "morlix/render/verdict.hpp"

namespace morlix::render::core {

// PhotoStatus and its wire spelling ("PENDING", "READY", "FAILED") come from the job contract.
using render::PhotoStatus;

// What a photo request answers.
struct PhotoState {
  std::string photo_id;
  PhotoStatus status = PhotoStatus::pending;
  std::optional<CutoutVerdict> verdict;  // once ready
  std::optional<Error> error;            // once failed: the code and words a job would get
};

// The SHA-256 of the photo's bytes as 64 lower-case hex digits: the same bytes, the same id.
std::string photo_id_of(std::span<const std::uint8_t> bytes);
bool looks_like_photo_id(std::string_view text);

// The answer for an id nobody holds (never sent, expired, or pushed out of the cache).
std::unexpected<Error> photo_expired();

// The cut-out as the video uses it: the mask after every clean-up, and its verdict.
struct PhotoCutout {
  std::shared_ptr<const Mask> mask;
  CutoutVerdict verdict = CutoutVerdict::ok;
};

// The silhouette preview's longest side.
inline constexpr int kSilhouettePreviewSide = 512;

}  // namespace morlix::render::core
