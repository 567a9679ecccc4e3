// Writes an image scaled to a square of the given size, as PNG: the icon
// sizes of the desktop's icon theme, made from the one bundle icon when the
// package is built.
// Usage: scale_icon SOURCE SIZE OUTPUT
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gdk-pixbuf/gdk-pixbuf.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: scale_icon SOURCE SIZE OUTPUT\n");
    return 2;
  }
  const int size = std::atoi(argv[2]);
  if (size <= 0) {
    std::fprintf(stderr, "scale_icon: \"%s\" is not a size\n", argv[2]);
    return 2;
  }
  GError* error = nullptr;
  GdkPixbuf* source = gdk_pixbuf_new_from_file(argv[1], &error);
  if (!source) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error->message);
    g_error_free(error);
    return 1;
  }
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(source, size, size, GDK_INTERP_HYPER);
  g_object_unref(source);
  if (!scaled) {
    std::fprintf(stderr, "scale_icon: not enough memory for %dx%d\n", size, size);
    return 1;
  }
  const bool saved = gdk_pixbuf_save(scaled, argv[3], "png", &error, nullptr);
  g_object_unref(scaled);
  if (!saved) {
    std::fprintf(stderr, "%s: %s\n", argv[3], error->message);
    g_error_free(error);
    return 1;
  }
  return 0;
}
