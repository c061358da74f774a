/*
 * Tests rgba_to_icon, which checks a byte buffer against the given width and height and wraps it
 * in a GdkPixbuf held by a SharedIcon. The error texts are compared word for word. SharedIcon
 * copies share one pixbuf, which is freed only when the last holder goes.
 */
#include "notify_icon/icon_image.hpp"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

namespace notify_icon {
namespace {

// One refused input: its buffer length, the claimed size, and the exact error text.
struct RejectedImage {
  std::size_t bytes;
  std::uint32_t width;
  std::uint32_t height;
  std::string error;
};

TEST(RgbaToIcon, RejectsPixelsThatDoNotFitTheSize) {
  // In order: a length not divisible by 4, a pixel count that does not match, a count over 32 bits
  // (65536 × 65536 = 4294967296), and an empty image, which passes both checks but fails when the
  // image is made.
  const RejectedImage cases[] = {
      {7, 1, 1,
       "The length of the `rgba` argument (7) isn't divisible by 4, making it impossible to "
       "interpret as 32bpp RGBA pixels."},
      {16, 3, 3,
       "The specified dimensions (3x3) don't match the number of pixels supplied by the `rgba` "
       "argument (4). For those dimensions, the expected pixel count is 9."},
      // The expected count must not wrap around in 32 bits.
      {4, 65536, 65536,
       "The specified dimensions (65536x65536) don't match the number of pixels supplied by the "
       "`rgba` argument (1). For those dimensions, the expected pixel count is 4294967296."},
      {0, 0, 0, "OS error when instantiating the icon: the image is empty"},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> rgba(c.bytes, 0xff);
    const auto icon = rgba_to_icon(rgba, c.width, c.height);
    ASSERT_FALSE(icon.has_value()) << c.error;
    EXPECT_EQ(icon.error(), c.error);
  }
}

TEST(RgbaToIcon, KeepsEveryPixelAndItsAlpha) {
  // Three pixels: opaque red, fully transparent green, half-transparent blue.
  const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 128};
  const auto icon = rgba_to_icon(rgba, 3, 1);
  ASSERT_TRUE(icon.has_value()) << icon.error();
  GdkPixbuf* pixbuf = icon->pixbuf();
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 3);
  EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), 1);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
  EXPECT_EQ(std::memcmp(gdk_pixbuf_get_pixels(pixbuf), rgba.data(), rgba.size()), 0);
}

TEST(RgbaToIcon, CopiesShareOneImageUntilTheLastGoes) {
  auto made = rgba_to_icon(std::vector<std::uint8_t>(4 * 4, 0), 2, 2);
  ASSERT_TRUE(made.has_value());
  std::optional<SharedIcon> icon = std::move(*made);
  // Assigning an error destroys the moved-from icon, so only `icon` and later `copy` can keep the
  // pixbuf alive.
  made = std::unexpected("moved away");
  GdkPixbuf* pixbuf = icon->pixbuf();
  // GObject sets `pixbuf` to null when the object is finalized, so the pointer shows whether the
  // image is still alive.
  g_object_add_weak_pointer(G_OBJECT(pixbuf), reinterpret_cast<gpointer*>(&pixbuf));
  {
    const SharedIcon copy = *icon;
    EXPECT_EQ(copy.pixbuf(), icon->pixbuf());
    icon.reset();
    EXPECT_NE(pixbuf, nullptr);
  }
  // The copy went out of scope as the last holder, so the pixbuf is gone.
  EXPECT_EQ(pixbuf, nullptr);
}

}  // namespace
}  // namespace notify_icon
