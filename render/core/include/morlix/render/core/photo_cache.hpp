#pragma once
// The in-process road's photos and their cut-outs, held in memory for the jobs' time to live
// after their last use, and together never more than a byte cap.
//
// At the cap the least recently used finished photos (READY or FAILED) go first. Photos whose
// cut-out is still to come cannot be dropped (a worker is on them), so at most `pending_cap` of
// them are held: one client sending many photos meets 503 queue_full, and never pushes more
// than the cap of anyone's finished cut-outs out, since every new photo must fit in it too.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "morlix/render/core/job_store.hpp"
#include "morlix/render/core/photo.hpp"

namespace morlix::render::core {

struct PhotoCacheLimits {
  std::chrono::milliseconds ttl = std::chrono::hours(1);
  std::size_t bytes_cap = std::size_t{512} << 20;
  std::size_t pending_cap = 16;
};

using PhotoBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

class PhotoCache {
 public:
  explicit PhotoCache(PhotoCacheLimits limits, ClockFn now = Clock::now);

  struct Added {
    PhotoState state;
    PhotoBytes bytes;    // the held copy (the caller's, when it was new)
    bool fresh = false;  // nobody had it: a cut-out must be arranged
  };
  // Holds a photo under its id, or finds the one held (the same bytes). 503 queue_full when
  // too many cut-outs are still to come, 413 when the photo alone exceeds the cap.
  Result<Added> add(const std::string& id, PhotoBytes bytes);

  // The state, and the photo's bytes; both renew the time to live. 404 photo_expired.
  Result<PhotoState> state(std::string_view id);
  Result<PhotoBytes> bytes(std::string_view id);
  // The preview PNG of a ready photo: 404 photo_expired, 409 not_ready, the failure itself.
  Result<std::shared_ptr<const std::vector<std::uint8_t>>> silhouette(std::string_view id);

  // --- the workers' side ---
  // The photo's bytes when the caller now makes its cut-out (nobody else is making it or has).
  PhotoBytes claim(std::string_view id);
  // The cut-out's outcome: wakes everyone waiting for it.
  void publish(std::string_view id, const Result<PhotoCutout>& cutout,
               std::vector<std::uint8_t> silhouette_png);
  // What a job finds: the cut-out, its failure, the duty to make it (claimed), or nothing.
  struct MakeIt {};
  struct Gone {};
  using Found = std::variant<PhotoCutout, Error, MakeIt, Gone>;
  // Waits while another worker makes the cut-out; `cancelled` is asked now and then.
  Found take(std::string_view id, const std::function<bool()>& cancelled);

  std::size_t held_bytes();
  std::size_t size();

 private:
  enum class Phase { waiting, running, ready, failed };
  struct Entry {
    std::string id;
    Phase phase = Phase::waiting;
    PhotoBytes bytes;
    PhotoCutout cutout;
    Error error;
    std::shared_ptr<const std::vector<std::uint8_t>> silhouette;
    std::size_t weight = 0;
    Clock::time_point expires;
  };
  using Lru = std::list<Entry>;  // most recently used first

  Lru::iterator find(std::string_view id);  // renews; end() when absent
  void touch(Lru::iterator it);
  void purge_expired();
  void make_room(std::size_t needed, const Entry* keep = nullptr);
  std::size_t pending() const;
  static PhotoState state_of(const Entry& entry);

  PhotoCacheLimits limits_;
  ClockFn now_;
  std::mutex mutex_;
  std::condition_variable done_;
  Lru entries_;
  std::map<std::string, Lru::iterator, std::less<>> index_;
  std::size_t held_ = 0;
};

}  // namespace morlix::render::core
