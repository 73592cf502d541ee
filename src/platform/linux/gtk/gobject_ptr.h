#pragma once
// Ownership of GLib and GObject handles: GObjectPtr holds one reference of a
// GObject (released with g_object_unref), GCharPtr owns a g_malloc'd string,
// GErrorPtr a GError (the one GError owner of all platform code). Copying a
// GObjectPtr takes another reference.

#include <glib-object.h>

#include <memory>
#include <utility>

#include "core/unique_handle.h"

namespace quor::platform::gtk {

template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over one reference that the caller owns (a "transfer full" result).
  static GObjectPtr adopt(T* p) {
    GObjectPtr r;
    r.p_ = p;
    return r;
  }
  // Takes a new reference (sinking a floating one).
  static GObjectPtr ref_sink(T* p) {
    if (p) g_object_ref_sink(p);
    return adopt(p);
  }
  GObjectPtr(const GObjectPtr& o) : p_(o.p_) {
    if (p_) g_object_ref(p_);
  }
  GObjectPtr(GObjectPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~GObjectPtr() {
    if (p_) g_object_unref(p_);
  }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() { GObjectPtr().swap_with(*this); }

 private:
  void swap_with(GObjectPtr& o) { std::swap(p_, o.p_); }
  T* p_ = nullptr;
};

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

using GErrorPtr = UniqueCPtr<GError, g_error_free>;

}  // namespace quor::platform::gtk
