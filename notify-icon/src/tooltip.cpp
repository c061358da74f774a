/*
 * Makes text valid UTF-8, then cuts it before the first character that would push it past
 * max_tooltip_units UTF-16 units.
 */
#include "notify_icon/tooltip.hpp"

#include <memory>

#include <glib.h>

namespace notify_icon {

std::string clip_tooltip(std::string_view text) {
  const std::unique_ptr<gchar, decltype(&g_free)> valid(
      g_utf8_make_valid(text.data(), gssize(text.size())), g_free);
  std::size_t units = 0;
  const gchar* end = valid.get();
  while (*end) {
    // A character above U+FFFF counts twice: 126 units plus one such character would make 128, so
    // it is dropped.
    const std::size_t char_units = g_utf8_get_char(end) > 0xFFFF ? 2 : 1;
    if (units + char_units > max_tooltip_units) break;
    units += char_units;
    end = g_utf8_next_char(end);
  }
  return std::string(valid.get(), std::size_t(end - valid.get()));
}

}  // namespace notify_icon
