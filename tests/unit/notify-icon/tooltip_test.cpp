#include "notify_icon/tooltip.hpp"

#include <string>

#include <gtest/gtest.h>

namespace notify_icon {
namespace {

TEST(ClipTooltip, KeepsAtMost127Utf16Units) {
  const std::string a127(127, 'a');
  const std::string emoji = "\xF0\x9F\x93\x8C";  // outside the BMP: two UTF-16 units
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"待办", "待办"},
      {a127, a127},
      {std::string(200, 'b'), std::string(127, 'b')},
      {std::string(130, 'x') + "待", std::string(127, 'x')},
      // A character that does not fit whole is left out rather than split.
      {std::string(126, 'a') + emoji, std::string(126, 'a')},
      {std::string(125, 'a') + emoji + "z", std::string(125, 'a') + emoji},
      {std::string(127, 'a') + "待办", a127},
  };
  for (const auto& c : cases) EXPECT_EQ(clip_tooltip(c.text), c.shown) << c.text;
}

TEST(ClipTooltip, ReplacesInvalidUtf8) {
  EXPECT_EQ(clip_tooltip("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

}  // namespace
}  // namespace notify_icon
