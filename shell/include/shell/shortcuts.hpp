#pragma once
// Global shortcuts: a modifier set and a key, grabbed on the root window of the X display.

#include <cstdint>

namespace shell {

enum Modifier : std::uint8_t { Shift = 1, Control = 2, Alt = 4, Super = 8 };

struct Shortcut {
  std::uint8_t modifiers = 0;  // Modifier bits
  std::uint32_t keysym = 0;    // X keysym of the key, e.g. XK_space
  bool operator==(const Shortcut&) const = default;
};

enum class ShortcutState { Pressed, Released };

}  // namespace shell
