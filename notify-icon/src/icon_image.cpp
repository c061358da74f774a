/*
 * Wraps a reference-counted GdkPixbuf so that copies share one image, and builds such an image
 * from straight RGBA bytes. SharedIcon holds at most one reference: copying adds one, moving hands
 * it over and leaves the source null, and destruction drops it. rgba_to_icon checks the byte count
 * against the dimensions before it allocates. It then copies the pixels row by row into the
 * library's buffer and hands that buffer's sole reference to a SharedIcon.
 */
#include "notify_icon/icon_image.hpp"

#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace notify_icon {

SharedIcon::SharedIcon(GdkPixbuf* adopted) : pixbuf_(adopted) {}

// A null source stays null; otherwise the copy takes a reference of its own.
SharedIcon::SharedIcon(const SharedIcon& other)
    : pixbuf_(other.pixbuf_ ? GDK_PIXBUF(g_object_ref(other.pixbuf_)) : nullptr) {}

SharedIcon::SharedIcon(SharedIcon&& other) noexcept
    : pixbuf_(std::exchange(other.pixbuf_, nullptr)) {}

// Takes its argument by value, so copy and move assignment both reuse the constructors; the swap
// leaves the old pixbuf in the parameter, whose destructor releases it.
SharedIcon& SharedIcon::operator=(SharedIcon other) noexcept {
  std::swap(pixbuf_, other.pixbuf_);
  return *this;
}

SharedIcon::~SharedIcon() {
  if (pixbuf_) g_object_unref(pixbuf_);
}

std::expected<SharedIcon, std::string> rgba_to_icon(std::span<const std::uint8_t> rgba,
                                                    std::uint32_t width, std::uint32_t height) {
  if (rgba.size() % 4 != 0) {
    return std::unexpected("The length of the `rgba` argument (" + std::to_string(rgba.size()) +
                           ") isn't divisible by 4, making it impossible to interpret as 32bpp "
                           "RGBA pixels.");
  }
  const std::uint64_t pixel_count = rgba.size() / 4;
  // Multiplied in 64 bits, where two 32-bit factors cannot overflow: 64 bytes give 16 pixels,
  // which matches 4x4 but not 4x5 (20).
  const std::uint64_t expected_count = std::uint64_t{width} * height;
  if (pixel_count != expected_count) {
    return std::unexpected("The specified dimensions (" + std::to_string(width) + "x" +
                           std::to_string(height) +
                           ") don't match the number of pixels supplied by the `rgba` argument (" +
                           std::to_string(pixel_count) +
                           "). For those dimensions, the expected pixel count is " +
                           std::to_string(expected_count) + ".");
  }
  // The image library counts rows in int bytes; an empty image is no picture either.
  const bool drawable = width > 0 && height > 0 && width <= INT_MAX / 4 && height <= INT_MAX;
  // Asks for 8 bits per channel with alpha, which gives four bytes per pixel to match the input.
  GdkPixbuf* pixbuf = drawable ? gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, int(width),
                                                int(height))
                               : nullptr;
  if (!pixbuf) {
    return std::unexpected(std::string("OS error when instantiating the icon: ") +
                           (drawable ? "out of memory" : "the image is empty"));
  }
  // Straight (not premultiplied) RGBA is the library's own layout; only the row stride differs.
  const auto row_bytes = std::size_t{width} * 4;
  // A pixbuf row may be padded past width*4 bytes, so each row is written at its own stride
  // offset.
  const auto stride = std::size_t(gdk_pixbuf_get_rowstride(pixbuf));
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (std::size_t row = 0; row < height; ++row) {
    std::memcpy(pixels + row * stride, rgba.data() + row * row_bytes, row_bytes);
  }
  return SharedIcon(pixbuf);
}

}  // namespace notify_icon
