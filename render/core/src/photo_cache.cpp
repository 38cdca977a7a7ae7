/*
 * Keeps uploaded photos and their cut-outs in memory, keyed by id, under one mutex. Entries sit in
 * an LRU list with the newest at the front, plus an index from id to list position. Every lookup
 * through find first purges expired entries, then refreshes the hit's expiry time and place. An
 * entry moves from waiting to running (through claim or take), then to ready or failed (through
 * publish). held_ sums the entry weights, and make_room evicts finished entries from the back to
 * stay under the byte cap.
 */
#include "morlix/render/core/photo_cache.hpp"

#include "morlix/render/core/job_request.hpp"
#include "morlix/render/core/refusals.hpp"

namespace morlix::render::core {
namespace {

std::size_t weight_of(const PhotoBytes& bytes, const PhotoCutout& cutout,
                      const std::shared_ptr<const std::vector<std::uint8_t>>& silhouette) {
  // For example, a 1,000-byte photo with no cut-out weighs 1,256. The mask and the silhouette add
  // their sizes once publish attaches them.
  std::size_t weight = 256;  // the entry's own bookkeeping
  if (bytes) weight += bytes->size();
  if (cutout.mask) weight += cutout.mask->alpha.size();
  if (silhouette) weight += silhouette->size();
  return weight;
}

}  // namespace

PhotoCache::PhotoCache(PhotoCacheLimits limits, ClockFn now)
    : limits_(limits), now_(std::move(now)) {}

PhotoState PhotoCache::state_of(const Entry& entry) {
  PhotoState state;
  state.photo_id = entry.id;
  switch (entry.phase) {
    case Phase::ready:
      state.status = PhotoStatus::ready;
      state.verdict = entry.cutout.verdict;
      break;
    case Phase::failed:
      state.status = PhotoStatus::failed;
      state.error = entry.error;
      break;
    case Phase::waiting:
    case Phase::running:
      state.status = PhotoStatus::pending;
      break;
  }
  return state;
}

// A linear count over all entries, made under the caller's lock.
std::size_t PhotoCache::pending() const {
  std::size_t count = 0;
  for (const Entry& entry : entries_)
    count += (entry.phase == Phase::waiting || entry.phase == Phase::running) ? 1 : 0;
  return count;
}

void PhotoCache::touch(Lru::iterator it) {
  // std::list::splice keeps iterators valid, so the index needs no update when the entry moves to
  // the front.
  it->expires = now_() + limits_.ttl;
  entries_.splice(entries_.begin(), entries_, it);
}

PhotoCache::Lru::iterator PhotoCache::find(std::string_view id) {
  purge_expired();
  const auto found = index_.find(id);
  if (found == index_.end()) return entries_.end();
  touch(found->second);
  return found->second;
}

void PhotoCache::purge_expired() {
  const auto now = now_();
  for (auto it = entries_.begin(); it != entries_.end();) {
    // A cut-out being made is kept for its worker; everything else goes at its time.
    if (it->expires <= now && it->phase != Phase::running) {
      held_ -= it->weight;
      index_.erase(it->id);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void PhotoCache::make_room(std::size_t needed, const Entry* keep) {
  // Walks from the back, where the least recently used entries are. It skips keep and any entry
  // still waiting or running, and stops once the new weight fits or the list runs out. It can
  // therefore end still over the cap.
  for (auto it = entries_.end(); it != entries_.begin() && held_ + needed > limits_.bytes_cap;) {
    --it;
    if (&*it == keep || (it->phase != Phase::ready && it->phase != Phase::failed)) continue;
    held_ -= it->weight;
    index_.erase(it->id);
    it = entries_.erase(it);
  }
}

Result<PhotoCache::Added> PhotoCache::add(const std::string& id, PhotoBytes bytes) {
  const std::lock_guard lock(mutex_);
  // A known id gets its current state back and no new entry is made. The last field is false here
  // and true for a new entry.
  if (const auto it = find(id); it != entries_.end()) return Added{state_of(*it), it->bytes, false};
  // The pending cap applies only to new ids.
  if (pending() >= limits_.pending_cap) return queue_full();
  PhotoBytes held = std::move(bytes);
  Entry entry;
  entry.id = id;
  entry.bytes = held;
  entry.weight = weight_of(held, {}, nullptr);
  // A photo heavier than the whole cap is refused rather than emptying the cache for it.
  if (entry.weight > limits_.bytes_cap) return photo_too_large();
  // Room is made before the entry enters the list, so the entry cannot evict itself.
  make_room(entry.weight);
  entry.expires = now_() + limits_.ttl;
  held_ += entry.weight;
  entries_.push_front(std::move(entry));
  index_.emplace(id, entries_.begin());
  return Added{state_of(entries_.front()), held, true};
}

Result<PhotoState> PhotoCache::state(std::string_view id) {
  const std::lock_guard lock(mutex_);
  const auto it = find(id);
  if (it == entries_.end()) return photo_expired();
  return state_of(*it);
}

Result<PhotoBytes> PhotoCache::bytes(std::string_view id) {
  const std::lock_guard lock(mutex_);
  const auto it = find(id);
  if (it == entries_.end() || !it->bytes) return photo_expired();
  return it->bytes;
}

Result<std::shared_ptr<const std::vector<std::uint8_t>>> PhotoCache::silhouette(
    std::string_view id) {
  const std::lock_guard lock(mutex_);
  const auto it = find(id);
  if (it == entries_.end()) return photo_expired();
  if (it->phase == Phase::failed) return std::unexpected(it->error);
  if (it->phase != Phase::ready || !it->silhouette) return silhouette_not_ready();
  return it->silhouette;
}

PhotoBytes PhotoCache::claim(std::string_view id) {
  const std::lock_guard lock(mutex_);
  const auto it = find(id);
  // Only a waiting entry can be claimed, so two workers never both make the same cut-out. Every
  // other case yields nullptr.
  if (it == entries_.end() || it->phase != Phase::waiting) return nullptr;
  it->phase = Phase::running;
  return it->bytes;
}

void PhotoCache::publish(std::string_view id, const Result<PhotoCutout>& cutout,
                         std::vector<std::uint8_t> silhouette_png) {
  {
    const std::lock_guard lock(mutex_);
    // This uses the index directly, so nothing is purged or refreshed first. If the entry was
    // dropped meanwhile, the result is discarded.
    const auto found = index_.find(id);
    if (found == index_.end()) return;
    const auto it = found->second;
    // The old weight comes off now. The new weight is added once the cut-out is attached.
    held_ -= it->weight;
    if (!cutout &&
        (http_status(cutout.error().code) >= 500 || cutout.error().code == ErrorCode::cancelled)) {
      // Not the photo's fault (a cancel, the service closing, a fault of ours): nothing is
      // remembered against it, and the next request makes the cut-out afresh.
      index_.erase(found);
      entries_.erase(it);
    } else {
      if (cutout) {
        it->phase = Phase::ready;
        it->cutout = *cutout;
        it->silhouette =
            std::make_shared<const std::vector<std::uint8_t>>(std::move(silhouette_png));
      } else {
        it->phase = Phase::failed;
        it->error = cutout.error();
      }
      it->weight = weight_of(it->bytes, it->cutout, it->silhouette);
      held_ += it->weight;
      touch(it);
      // The mask and preview must fit too: older finished photos make way.
      const std::size_t own = it->weight;
      held_ -= own;
      make_room(own, &*it);
      held_ += own;
    }
  }
  // Waiters are woken after the lock is released.
  done_.notify_all();
}

// Returns the cut-out or the error when the entry is finished. Returns MakeIt when this caller
// turns a waiting entry into a running one and must make the cut-out itself. Returns Gone for an
// unknown id or a cancel. While another caller is making the cut-out, it waits in 100 ms slices,
// so cancel is still checked if no notify comes.
PhotoCache::Found PhotoCache::take(std::string_view id, const std::function<bool()>& cancelled) {
  std::unique_lock lock(mutex_);
  while (true) {
    const auto it = find(id);
    if (it == entries_.end()) return Gone{};
    switch (it->phase) {
      case Phase::ready:
        return it->cutout;
      case Phase::failed:
        return it->error;
      case Phase::waiting:
        it->phase = Phase::running;
        return MakeIt{};
      case Phase::running:
        break;
    }
    if (cancelled && cancelled()) return Gone{};
    done_.wait_for(lock, std::chrono::milliseconds(100));
  }
}

std::size_t PhotoCache::held_bytes() {
  const std::lock_guard lock(mutex_);
  return held_;
}

std::size_t PhotoCache::size() {
  const std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace morlix::render::core
