#pragma once
// The icon's picture: a shared, reference-counted image made from straight RGBA pixels.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

using GdkPixbuf = struct _GdkPixbuf;

namespace notify_icon {

// Copies share one image; the last copy releases it.
class SharedIcon {
 public:
  // Takes over one reference.
  explicit SharedIcon(GdkPixbuf* adopted);
  SharedIcon(const SharedIcon& other);
  SharedIcon(SharedIcon&& other) noexcept;
  SharedIcon& operator=(SharedIcon other) noexcept;
  ~SharedIcon();

  GdkPixbuf* pixbuf() const { return pixbuf_; }

 private:
  GdkPixbuf* pixbuf_;
};

// width x height pixels, four bytes each (red, green, blue, alpha), rows top to bottom.
std::expected<SharedIcon, std::string> rgba_to_icon(std::span<const std::uint8_t> rgba,
                                                    std::uint32_t width, std::uint32_t height);

}  // namespace notify_icon
