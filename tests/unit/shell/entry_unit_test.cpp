// The entry's command-line scan, the autostart registration and the compiled-in configuration.

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "lib/app_config.hpp"
#include "lib/autostart.hpp"
#include "lib/startup_options.hpp"

namespace {

// Only an argument exactly equal to the flag counts: changed case, an attached value, a single
// dash or a leading space all leave it unset, a repeated flag still sets it, and an empty list
// does not.
TEST(CommandLine, OnlyTheExactFlagCounts) {
  using Arguments = std::vector<std::string_view>;
  const std::pair<Arguments, bool> cases[] = {
      {{"/usr/bin/pinlet"}, false},
      {{"/usr/bin/pinlet", "--pinlet-autostart"}, true},
      {{"/usr/bin/pinlet", "x", "--pinlet-autostart", "--pinlet-autostart"}, true},
      {{"--pinlet-autostart"}, true},  // the program path is scanned too
      {{"/usr/bin/pinlet", "--PINLET-AUTOSTART"}, false},
      {{"/usr/bin/pinlet", "--pinlet-autostart=1"}, false},
      {{"/usr/bin/pinlet", "-pinlet-autostart"}, false},
      {{"/usr/bin/pinlet", " --pinlet-autostart"}, false},
      {{}, false},
  };
  for (const auto& [arguments, expected] : cases) {
    EXPECT_EQ(pinlet::scan_command_line(arguments).launchedByAutostart, expected) << testing::PrintToString(arguments);
  }
  // With no arguments, the shortcuts keep their defaults: Ctrl+Shift+Space shows the main window
  // and Ctrl+Shift+Return opens quick add.
  auto options = pinlet::scan_command_line({});
  EXPECT_EQ(options.showMainShortcut, (shell::Shortcut{shell::Control | shell::Shift, XK_space}));
  EXPECT_EQ(options.quickAddShortcut, (shell::Shortcut{shell::Control | shell::Shift, XK_Return}));
}

TEST(Configuration, PermissionList) {
  auto names = pinlet::granted_operations();
  // The set drops repeated names, so this counts distinct granted operations, not entries in the
  // list.
  EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), 124u);
  auto list = pinlet::page_permissions();
  // Each operation the page calls must pass the page's permission list, or the call would be
  // refused.
  for (const char* used : {"event.emit", "event.emit_to", "event.listen", "event.unlisten", "notification.permission_granted",
                           "notification.request_permission", "notification.notify", "window.is_focused",
                           "window.is_visible", "window.outer_size", "window.scale_factor", "window.set_min_size",
                           "window.set_position", "window.set_size", "window.start_dragging",
                           "window.start_resize_dragging", "window.hide", "window.center", "window.destroy"}) {
    EXPECT_TRUE(list.grants(used)) << used;
  }
  // Every granted name must be a shell operation, and no global_shortcut operation may be granted
  // to the page.
  for (std::string_view name : names) {
    EXPECT_TRUE(shell::is_shell_operation(name)) << name;
    EXPECT_FALSE(name.starts_with("global_shortcut")) << name;
  }
}

TEST(Configuration, MainWindow) {
  // The main window starts hidden, undecorated, transparent and off the taskbar; it has a minimum
  // size but no maximum size.
  auto main = pinlet::main_window_definition();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.page, "index.html");
  EXPECT_EQ(main.title, "待办");
  EXPECT_EQ(main.size.width, 480);
  EXPECT_EQ(main.size.height, 680);
  ASSERT_TRUE(main.min_size);
  EXPECT_EQ(main.min_size->width, 56);
  EXPECT_EQ(main.min_size->height, 200);
  EXPECT_FALSE(main.max_size);
  EXPECT_FALSE(main.visible);
  EXPECT_FALSE(main.decorations);
  EXPECT_TRUE(main.transparent);
  EXPECT_TRUE(main.skip_taskbar);
  EXPECT_FALSE(main.always_on_top);
  EXPECT_TRUE(main.resizable);
  EXPECT_TRUE(main.focus);
}

TEST(Configuration, DefaultIcon) {
  auto icon = pinlet::default_window_icon();
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // The icon is stored as rows of 32 RGBA pixels, 4 bytes each, so pixel (10, 24) starts at byte
  // (24 * 32 + 10) * 4 = 3112.
  auto pixel = [&](int x, int y) { return std::vector<int>(icon.rgba.begin() + (y * 32 + x) * 4, icon.rgba.begin() + (y * 32 + x) * 4 + 4); };
  // All four corners must have alpha 0, which leaves the icon's corners fully transparent.
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(pixel(x, y)[3], 0) << x << "," << y;
  EXPECT_EQ(pixel(10, 24), (std::vector<int>{0xFF, 0xF9, 0xF2, 255}));  // the cream sheet
  auto bottom = pixel(16, 31);  // the square darkens downwards to its darkest tone
  // Each colour channel may differ by up to 2 from the expected tone.
  for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(bottom[channel], (std::vector<int>{0xD9, 0x5B, 0x38})[channel], 2);
  EXPECT_EQ(pixel(14, 19)[1], 0x73);                                    // the check mark
}

TEST(Configuration, EmbeddedPage) {
  auto context = pinlet::build_context();
  ASSERT_TRUE(context);
  EXPECT_EQ(context->identifier, "app.pinlet.panel");
  EXPECT_EQ(context->version, pinlet::diagnostics::kAppVersion);
  // The policy allows only the app's own resources, inline styles, data and blob images, and calls
  // over the ipc: scheme.
  EXPECT_EQ(context->content_security_policy,
            "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; connect-src ipc:");
  auto page = shell::find_asset(context->assets, "/index.html");
  ASSERT_TRUE(page);
  EXPECT_NE(std::string(page->bytes.begin(), page->bytes.end()).find("<title>待办</title>"), std::string::npos);
  // Each embedded asset must be found again by its own stored path; find_asset returns nothing for
  // damaged bytes, so this also checks that every entry is intact.
  for (const auto& asset : context->assets) {
    EXPECT_TRUE(shell::find_asset(context->assets, asset.path)) << asset.path;
  }
}

TEST(Autostart, RegistrationOfTheRunningProgram) {
  // A folder named per process keeps the desktop file this test writes apart from other test runs.
  auto dir = std::filesystem::temp_directory_path() / ("pinlet-autostart-" + std::to_string(::getpid()));
  auto context = pinlet::build_context();
  auto registration = pinlet::make_autostart_registration(*context);
  ASSERT_TRUE(registration) << registration.error();
  EXPECT_EQ(registration->file.filename(), "app.pinlet.panel.desktop");
  // The registered program is the running executable, resolved through /proc/self/exe, and it is
  // always started with only the autostart flag.
  EXPECT_EQ(registration->entry.program, std::filesystem::read_symlink("/proc/self/exe"));
  EXPECT_EQ(registration->entry.arguments, (std::vector<std::string>{"--pinlet-autostart"}));
  EXPECT_EQ(registration->entry.name, "待办");

  // Moving the file into the temporary folder keeps the test from touching the real autostart
  // entry.
  registration->file = dir / "app.pinlet.panel.desktop";
  EXPECT_EQ(pinlet::autostart_enabled(*registration), false);
  ASSERT_TRUE(pinlet::set_autostart(*registration, true));
  // Turning autostart on again while it is already on must still succeed.
  ASSERT_TRUE(pinlet::set_autostart(*registration, true));
  EXPECT_EQ(pinlet::autostart_enabled(*registration), true);
  ASSERT_TRUE(pinlet::set_autostart(*registration, false));
  EXPECT_EQ(pinlet::autostart_enabled(*registration), false);
  // Turning it off when no file exists is reported as an error, with the Chinese text for a
  // missing file.
  auto absent = pinlet::set_autostart(*registration, false);
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error(), "文件或文件夹不存在");
  std::filesystem::remove_all(dir);
}

}  // namespace
