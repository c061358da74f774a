// Global shortcuts as passive key grabs on the root window, with every combination of the
// NumLock and CapsLock modifiers so that the shortcut works whatever their state.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <array>
#include <utility>

#include "internal.hpp"

namespace shell {

namespace {

// Only these four modifiers count for a match; the lock modifiers are masked out of the event's
// state in on_root_event.
constexpr unsigned relevant_mask = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

Display* x_display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }
::Window root_window() { return DefaultRootWindow(x_display()); }

// Maps the shortcut's own modifier bits onto X's modifier masks, e.g. Control|Alt gives
// ControlMask|Mod1Mask.
unsigned mask_of(std::uint8_t modifiers) {
  unsigned mask = 0;
  if (modifiers & Shift) mask |= ShiftMask;
  if (modifiers & Control) mask |= ControlMask;
  if (modifiers & Alt) mask |= Mod1Mask;
  if (modifiers & Super) mask |= Mod4Mask;
  return mask;
}

// Scans the eight modifier rows for NumLock's keycode and keeps the bit of the row that holds it;
// with no NumLock key the keycode is 0 and the loop never runs.
unsigned num_lock_mask(Display* display) {
  unsigned mask = 0;
  XModifierKeymap* map = XGetModifierMapping(display);
  KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
  for (int modifier = 0; modifier < 8 && num_lock; ++modifier) {
    for (int key = 0; key < map->max_keypermod; ++key) {
      if (map->modifiermap[modifier * map->max_keypermod + key] == num_lock) mask = 1u << modifier;
    }
  }
  XFreeModifiermap(map);
  // Falls back to Mod2Mask when no row holds NumLock.
  return mask ? mask : Mod2Mask;
}

// Four grabs per shortcut: plain, CapsLock, NumLock, and both; with NumLock on Mod2, Ctrl+Alt is
// grabbed as its mask plus 0, LockMask, Mod2Mask and LockMask|Mod2Mask.
std::array<unsigned, 4> lock_variants(Display* display) {
  unsigned num = num_lock_mask(display);
  return {0u, LockMask, num, LockMask | num};
}

// Runs on every event of the root window; returning REMOVE keeps GDK from handling a key that
// matched.
GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent*, gpointer data) {
  auto* xevent = static_cast<XEvent*>(native);
  if (xevent->type != KeyPress && xevent->type != KeyRelease) return GDK_FILTER_CONTINUE;
  auto& shortcuts = *static_cast<GlobalShortcuts*>(data);
  if (xevent->type == KeyRelease) {
    // The modifiers may be let go before the key, so a release matches the held key alone.
    auto held = shortcuts.take_held(xevent->xkey.keycode);
    if (!held) return GDK_FILTER_CONTINUE;
    shortcuts.callback()(*held, ShortcutState::Released);
    return GDK_FILTER_REMOVE;
  }
  // With CapsLock on, Ctrl+Shift+K reports LockMask too; masking leaves ShiftMask|ControlMask,
  // which equals that grab's mask.
  unsigned state = xevent->xkey.state & relevant_mask;
  for (const auto& grab : shortcuts.grabs()) {
    if (grab.keycode == xevent->xkey.keycode && grab.mask == state) {
      Shortcut pressed = grab.shortcut;  // the callback may change the grab list
      // Recorded before the callback, so the matching release is found later; a new press replaces
      // any key held before.
      shortcuts.hold(grab);
      shortcuts.callback()(pressed, ShortcutState::Pressed);
      return GDK_FILTER_REMOVE;
    }
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace

GlobalShortcuts::GlobalShortcuts(Callback callback) : callback_(std::move(callback)) {}

// Each grab is released, and the filter is removed only if add() ever installed it.
GlobalShortcuts::~GlobalShortcuts() {
  for (const auto& grab : grabs_) ungrab(grab);
  if (filtering_) gdk_window_remove_filter(gdk_get_default_root_window(), on_root_event, this);
}

std::expected<void, std::string> GlobalShortcuts::add(const Shortcut& shortcut) {
  // A shortcut already grabbed is reported as added without grabbing it again.
  if (std::ranges::any_of(grabs_, [&](const Grab& grab) { return grab.shortcut == shortcut; })) return {};
  Display* display = x_display();
  KeyCode keycode = XKeysymToKeycode(display, shortcut.keysym);
  if (!keycode) return std::unexpected("the key of the shortcut is not on this keyboard");
  Grab grab{shortcut, keycode, mask_of(shortcut.modifiers)};

  GdkDisplay* gdk_display = gdk_display_get_default();
  // X errors from XGrabKey, such as another client holding the same combination, are trapped
  // instead of ending the program; the pop waits for them and returns their code.
  gdk_x11_display_error_trap_push(gdk_display);
  for (unsigned variant : lock_variants(display)) {
    XGrabKey(display, keycode, grab.mask | variant, root_window(), False, GrabModeAsync, GrabModeAsync);
  }
  if (gdk_x11_display_error_trap_pop(gdk_display) != 0) {
    // Some of the four variants may have been grabbed before the error, so all four are released.
    ungrab(grab);
    return std::unexpected("the shortcut is held by another program");
  }
  // One filter serves every shortcut and gets this as its data, so it has to be removed before the
  // object goes, as the destructor does.
  if (!filtering_) {
    gdk_window_add_filter(gdk_get_default_root_window(), on_root_event, this);
    filtering_ = true;
  }
  grabs_.push_back(grab);
  return {};
}

void GlobalShortcuts::hold(const Grab& grab) { held_ = grab; }

// Gives the held shortcut back only for a release of its keycode, clearing it; any other release
// passes on.
std::optional<Shortcut> GlobalShortcuts::take_held(unsigned keycode) {
  if (!held_ || held_->keycode != keycode) return std::nullopt;
  return std::exchange(held_, std::nullopt)->shortcut;
}

// Removing a shortcut that was never added does nothing; the filter stays installed.
void GlobalShortcuts::remove(const Shortcut& shortcut) {
  auto found = std::ranges::find(grabs_, shortcut, &Grab::shortcut);
  if (found == grabs_.end()) return;
  ungrab(*found);
  grabs_.erase(found);
}

// Releases all four lock variants, ignoring errors for any that were never grabbed.
void GlobalShortcuts::ungrab(const Grab& grab) {
  Display* display = x_display();
  GdkDisplay* gdk_display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdk_display);
  for (unsigned variant : lock_variants(display)) XUngrabKey(display, grab.keycode, grab.mask | variant, root_window());
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
}

}  // namespace shell
