#pragma once
// Owning holders for GObject references: one reference per holder, dropped
// with it, so no function pairs g_object_ref and g_object_unref by hand.
#include <memory>

#include <glib-object.h>

namespace shell {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};

template <typename T>
using GObjectHolder = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (a "new" or "full transfer" result).
template <typename T>
GObjectHolder<T> adopt_ref(T* object) {
  return GObjectHolder<T>(object);
}

// Takes a reference of its own; a floating reference is sunk.
template <typename T>
GObjectHolder<T> retain_ref(T* object) {
  if (object) g_object_ref_sink(object);
  return GObjectHolder<T>(object);
}

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
// Text that GLib allocated and the caller must free.
using GText = std::unique_ptr<char, GFree>;

struct GErrorRelease {
  void operator()(GError* error) const { g_error_free(error); }
};
// An error that a GLib call reported and the caller must free.
using OwnedGError = std::unique_ptr<GError, GErrorRelease>;

}  // namespace shell
