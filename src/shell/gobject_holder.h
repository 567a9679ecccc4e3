#pragma once
// Owning holders for GObject references and the other things GLib hands
// over to free: one per holder, dropped with it, so no function pairs a
// reference or an allocation with its release by hand, and a function that
// hands ownership on returns a holder, never a bare pointer.
#include <memory>
#include <string>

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

// The message of an error a GLib call reported, which it frees; "unknown
// error" when the call failed without one.
inline std::string take_error_text(GError* raw) {
  OwnedGError error(raw);
  return error ? std::string(error->message) : std::string("unknown error");
}

struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
// A GVariant reference the caller owns (a sunk or "full transfer" one).
using VariantHolder = std::unique_ptr<GVariant, GVariantUnref>;

}  // namespace shell
