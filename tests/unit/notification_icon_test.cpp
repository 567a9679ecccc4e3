#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/invoke/notification_icon.h"
#include "app/invoke/notification_icon_image.h"

namespace orbitdesk {
namespace {

std::vector<unsigned char> png_of_size(int width, int height) {
  shell::GObjectHolder<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  gdk_pixbuf_fill(pixbuf.get(), 0x336699ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", nullptr, nullptr));
  std::vector<unsigned char> bytes(buffer, buffer + size);
  g_free(buffer);
  return bytes;
}

TEST(NotificationIcon, LargeImagesAreFittedKeepingTheirAspect) {
  const auto bytes = png_of_size(600, 200);
  const auto pixbuf = decode_icon(bytes);
  ASSERT_TRUE(pixbuf.has_value()) << pixbuf.error();
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf->get()), 256);
  EXPECT_EQ(gdk_pixbuf_get_height(pixbuf->get()), 85);
}

// A few bytes can announce an image of gigabytes; the decoder would make
// room for all of it before the icon is scaled down.
TEST(NotificationIcon, ImagesAnnouncingTooManyPixelsAreRefusedUnread) {
  // A GIF of 8000 x 8000 pixels whose one frame is a single pixel: 35 bytes.
  const std::string gif("GIF89a\x40\x1F\x40\x1F\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF\x2C\x00\x00\x00\x00\x01\x00\x01"
                        "\x00\x00\x02\x02\x44\x01\x00\x3B",
                        35);
  const auto pixbuf = decode_icon(std::vector<unsigned char>(gif.begin(), gif.end()));
  ASSERT_FALSE(pixbuf.has_value());
  EXPECT_EQ(pixbuf.error(), "an image of 8000 x 8000 pixels, more than an icon may have");
}

// "data:," is an address of no bytes at all; handing the decoder nothing is
// a programming error in its eyes, reported as a GLib critical.
TEST(NotificationIcon, NoBytesAreNoImage) {
  auto bytes = data_address_bytes("data:,");
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  ASSERT_TRUE(bytes->empty());

  int criticals = 0;
  const guint handler = g_log_set_handler(
      "GdkPixbuf", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
      [](const gchar*, GLogLevelFlags, const gchar*, gpointer count) { ++*static_cast<int*>(count); }, &criticals);
  const auto pixbuf = decode_icon(*bytes);
  g_log_remove_handler("GdkPixbuf", handler);
  ASSERT_FALSE(pixbuf.has_value());
  EXPECT_EQ(pixbuf.error(), "not an image (no bytes)");
  EXPECT_EQ(criticals, 0);
}

}  // namespace
}  // namespace orbitdesk
