/*
 * Move-only owner of one GObject reference. Constructing from a raw pointer adopts a reference the
 * caller already holds, add_ref takes a new one on a borrowed pointer, and reset or destruction
 * drops it with g_object_unref. Moving leaves the source empty, so each reference is released
 * once.
 */
#pragma once

#include <glib-object.h>

#include <utility>

namespace morlix::platform::gtk {

// Owns one reference of a GObject.
template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller already owns.
  explicit GObjectPtr(T* owned) noexcept : p_(owned) {}
  static GObjectPtr add_ref(T* borrowed) noexcept {
    if (borrowed) g_object_ref(borrowed);
    return GObjectPtr(borrowed);
  }
  GObjectPtr(GObjectPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  ~GObjectPtr() { reset(); }

  T* get() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  void reset() noexcept {
    if (auto* p = std::exchange(p_, nullptr)) g_object_unref(p);
  }

 private:
  T* p_ = nullptr;
};

}  // namespace morlix::platform::gtk
