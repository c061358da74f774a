/*
 * Builds what the running program depends on, in an order where each step uses the one before. It
 * prepares the private data folder, begins the session and learns whether the last run ended
 * unclean, opens the checked database, imports old data once and reads the page's snapshot, whose
 * settings then decide how the windows start. The storage and window policy flags go into managed
 * state, then the tray, the hidden quick-add window, the shortcuts and the clock watch are
 * created. Last, the main window, if it exists, is placed and watched. A failing step returns its
 * text behind a lead.
 */
#include "lib/setup.hpp"

#include <gdk/gdkx.h>

#include <memory>
#include <system_error>

#include "diagnostics/app_version.hpp"
#include "diagnostics/event_log.hpp"
#include "lib/clock_watch.hpp"
#include "lib/entry.hpp"
#include "lib/handlers.hpp"
#include "lib/private_files.hpp"
#include "lib/session.hpp"
#include "lib/shortcuts.hpp"
#include "lib/window_actions.hpp"
#include "lib/window_settings.hpp"
#include "platform/window_placement.hpp"
#include "platform/window_policy.hpp"
#include "platform/x11/window_watcher_events.hpp"
#include "shell/system_errors.hpp"
#include "shell/tray.hpp"
#include "storage/legacy_import.hpp"
#include "storage/load.hpp"
#include "storage/metadata.hpp"
#include "storage/record_json.hpp"
#include "storage/storage_state.hpp"

namespace pinlet {

namespace {

using SetupResult = std::expected<void, std::string>;

// Returns std::unexpected so the one helper converts into each expected type used below.
std::unexpected<std::string> failed(std::string_view prefix, std::string_view detail) {
  return std::unexpected(std::string(prefix) + std::string(detail));
}

constexpr std::string_view no_storage = "无法打开数据存储：";
constexpr std::string_view legacy_failed = "旧数据迁移失败：";
constexpr std::string_view no_snapshot = "无法读取数据：";

std::string storage_text(const storage::StorageError& error) { return storage::format_storage_error(error); }

std::expected<std::filesystem::path, std::string> prepare_data_dir(shell::App& app) {
  auto dir = app.app_data_dir();
  if (!dir) return failed(no_data_dir, dir.error());
  std::error_code error;
  std::filesystem::create_directories(*dir, error);
  if (error) return failed(no_session, shell::system_error_text(error));
  // The cache folder named after the identifier is made private along with the data folder, and
  // either one that is not a directory is skipped.
  make_folders_private({*dir, std::filesystem::path(g_get_user_cache_dir()) / app.context().identifier});
  return std::filesystem::path(*dir);
}

std::expected<storage::CheckedStorage, std::string> open_checked_storage(const std::filesystem::path& data_dir,
                                                                         bool previous_exit_unclean) {
  std::error_code error;
  std::filesystem::create_directories(data_dir, error);
  // The I/O failure is wrapped as a StorageError so it reads like every other storage failure.
  if (error) return failed(no_storage, storage_text(storage::StorageError::io(error)));
  auto checked = storage::check_and_open_storage(data_dir, previous_exit_unclean);
  if (!checked) return failed(no_storage, storage_text(checked.error()));
  // The startup check's health is logged before the storage is handed back.
  diagnostics::log_event(data_dir, "storage.startup_check", storage::startup_check_log_context(checked->health));
  return std::move(*checked);
}

// Only into an empty database that never took an import: the first folder that yields data wins.
// Files that fail to import must not keep the program from starting: they stay as they are, the
// start goes on without them, and the answer is why (for the page's notice).
std::expected<std::optional<std::string>, std::string> import_legacy_on_first_run(const storage::Storage& storage,
                                                                                  const shell::App& app) {
  auto empty = storage::database_is_empty(storage);
  if (!empty) return failed(legacy_failed, storage_text(empty.error()));
  // A database with rows returns nullopt at once, and an empty one with the legacy_imported meta
  // set does too, so an import runs only on an empty database that never took one.
  if (!*empty) return std::nullopt;
  auto imported_before = storage::get_meta(storage, storage::meta_key::legacy_imported);
  if (!imported_before) return failed(legacy_failed, storage_text(imported_before.error()));
  if (*imported_before) return std::nullopt;
  auto program = shell::executable_path();
  // Without a program path there is nowhere to look, and that is not an error.
  if (!program) return std::nullopt;
  for (const auto& folder : legacy_data_candidates(*program, app.context().identifier)) {
    std::error_code error;
    // The error code keeps is_directory from throwing, and a missing or unreadable candidate is
    // skipped.
    if (!std::filesystem::is_directory(folder, error)) continue;
    auto imported = storage::import_legacy_dir(storage, folder);
    if (!imported) {
      const std::string why = storage_text(imported.error());
      // The failure is logged and its reason returned as a success value, so setup goes on and the
      // reason ends in the health record.
      diagnostics::log_event(storage.data_dir, "storage.legacy_import_failed", {{"error", why}});
      return why;
    }
    // A folder that yielded data ends the search, and one that imported nothing lets the next
    // candidate try.
    if (*imported) break;
  }
  return std::nullopt;
}

std::expected<storage::AppSnapshot, std::string> load_snapshot(const storage::Storage& storage) {
  auto snapshot = storage::load_for_page(storage);
  if (!snapshot) return failed(no_snapshot, storage_text(snapshot.error()));
  return std::move(*snapshot);
}

std::shared_ptr<platform::WindowPolicyFlags> policy_flags(const WindowSettings& settings) {
  // The flags are seeded from the saved settings. suspended and main_hidden start false, and
  // place_main_window may then set main_hidden.
  auto flags = std::make_shared<platform::WindowPolicyFlags>();
  flags->expanded_width.store(settings.expandedWidth);
  flags->auto_collapse_enabled.store(settings.autoCollapse);
  flags->suspended.store(false);
  flags->main_hidden.store(false);
  flags->topmost.store(settings.topmost);
  return flags;
}

std::vector<shell::TrayMenuItem> tray_menu_items() {
  // The ids are the tray_menu constants that on_tray_menu_event compares against.
  return {{std::string(tray_menu::quick_add), "快速添加待办", true},
          {std::string(tray_menu::show), "显示待办", true},
          {std::string(tray_menu::quit), "退出", true}};
}

SetupResult create_tray_icon(shell::App& app, shell::ManagedState& state) {
  auto registry = state.get<shell::TrayRegistry>();
  if (!registry) {
    registry = std::make_shared<shell::TrayRegistry>();
    state.manage(registry);
  }
  // The registry is made once and reused, and an existing main tray makes this a no-op, so a
  // repeated call adds no second icon.
  if (registry->find(main_tray_id)) return {};
  std::optional<shell::TrayImage> picture;
  // Without a default icon the tray is added with no image.
  if (const auto& icon = app.context().default_icon) {
    picture = shell::TrayImage{icon->rgba, static_cast<std::uint32_t>(icon->width),
                               static_cast<std::uint32_t>(icon->height)};
  }
  return registry->add(shell::TrayAttributes{
      .id = std::string(main_tray_id),
      .tooltip = "待办",
      .menu = tray_menu_items(),
      .icon = std::move(picture),
      .title = std::nullopt,
      .menu_on_left_click = false,
      .menu_on_right_click = true,
      .on_event = [&app](const notify_icon::TrayIconEvent& event) { on_notify_icon_event(app, event); },
      .on_menu = [&app](const std::string& item) { on_tray_menu_event(app, item); },
  });
}

SetupResult create_quick_add_window(shell::App& app, shell::ManagedState& state) {
  // An existing quick-add window returns early, so no second QuickAddPage is managed.
  if (app.window(quick_add_label)) return {};
  auto created = app.create_window(quick_add_window_definition());
  if (!created) return std::unexpected(created.error());
  state.manage(std::make_shared<QuickAddPage>());
  return {};
}

// Whether a system tray takes icons on this screen; without one a panel hidden to the tray
// could not be reached.
bool system_tray_running() {
  GdkDisplay* display = gdk_display_get_default();
  // A display that is not X11 counts as having no tray, so the panel is never hidden there.
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  // The selection name carries the default screen's number, for example screen 0 gives
  // _NET_SYSTEM_TRAY_S0, and any owner of it means a tray is running.
  std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(xdisplay));
  return XGetSelectionOwner(xdisplay, XInternAtom(xdisplay, selection.c_str(), False)) != None;
}

SetupResult place_main_window(shell::Window& main, const WindowSettings& settings,
                              platform::WindowPolicyFlags& flags) {
  // A collapsed start takes the strip width with the expanded height. A saved physical position
  // wins over a logical one.
  main.set_size({settings.startCollapsed ? collapsed_strip_width : settings.expandedWidth, settings.expandedHeight});
  if (const auto& at = settings.physicalPosition) {
    main.set_position({static_cast<int>(at->x), static_cast<int>(at->y)});
  } else if (const auto& logical = settings.logicalPosition) {
    main.set_logical_position({logical->x, logical->y});
  }
  auto native = native_window(main);
  if (!native) return std::unexpected(native.error());
  if (settings.startCollapsed) {
    if (auto snapped = platform::snap_to_collapsed_strip(*native, settings.topmost); !snapped) {
      return std::unexpected(snapped.error());
    }
  }
  if (settings.startHidden && system_tray_running()) {
    // main_hidden records the hidden start, and show_main_window clears it when the panel is shown
    // again.
    flags.main_hidden.store(true);
    native->hide();
  }
  platform::ensure_window_on_screen(*native, settings.topmost, false);
  return {};
}

// The page's first load answers the snapshot read above: serialised on a worker while the page
// starts, so that the page need not wait for the database to be read again.
void serialise_for_first_load(shell::App& app, std::shared_ptr<storage::StorageState> state,
                              storage::AppSnapshot snapshot, storage::WriteMark read_at) {
  // The snapshot moves into a shared_ptr so the worker owns it, and the shared storage state stays
  // alive until the worker is done.
  auto read = std::make_shared<storage::AppSnapshot>(std::move(snapshot));
  app.spawn([state = std::move(state), read = std::move(read), read_at] {
    auto text = storage::first_load_text(std::move(*read));
    // If the storage cannot be locked the serialised text is dropped. read_at is kept with it,
    // tying the text to the write mark taken when the snapshot was read.
    if (auto storage = storage::lock_storage(*state)) storage::keep_for_first_load(**storage, read_at, std::move(text));
  });
}

SetupResult start_window_watcher(shell::App& app, shell::ManagedState& state, shell::Window& main,
                                 std::shared_ptr<const platform::WindowPolicyFlags> flags) {
  auto native = native_window(main);
  if (!native) return std::unexpected(native.error());
  auto emit_collapsed = [&app] { static_cast<void>(app.emit_to(main_label, events::native_window_collapsed)); };
  // The watcher lives in managed state, which is where window_policy_changed finds it later.
  state.manage(platform::run_window_watcher(std::move(flags), std::move(*native), std::move(emit_collapsed)));
  return {};
}

}  // namespace

std::vector<std::filesystem::path> legacy_data_candidates(const std::filesystem::path& program,
                                                          std::string_view identifier) {
  const auto folder = program.parent_path();
  // A program at /opt/app/bin/pinlet with identifier id gives /opt/app/bin/data, then
  // /opt/app/share/id/data.
  return {folder / "data", folder.parent_path() / "share" / identifier / "data"};
}

shell::WindowDefinition quick_add_window_definition() {
  // With load_later and visible off, the page loads only when show_quick_add first asks for it,
  // and the showing then waits for quick_add_page_ready.
  return shell::WindowDefinition{
      .label = std::string(quick_add_label),
      .page = "index.html?quick-add=1",
      .title = "快速添加待办",
      .size = {460, 218},
      .min_size = shell::LogicalSize{400, 218},
      .max_size = shell::LogicalSize{560, 820},
      .position = std::nullopt,
      .centered = true,
      .resizable = false,
      .visible = false,
      .decorations = false,
      .transparent = true,
      .always_on_top = true,
      .skip_taskbar = true,
      .focus = true,
      .load_later = true,
  };
}

std::expected<void, std::string> setup_app(shell::App& app, shell::ManagedState& state, const StartupOptions& options) {
  auto data_dir = prepare_data_dir(app);
  if (!data_dir) return std::unexpected(data_dir.error());

  // The session begins before the storage opens because the marker's earlier presence decides how
  // the startup check treats the database.
  auto previous_exit_unclean = begin_session(*data_dir);
  if (!previous_exit_unclean) return failed(no_session, previous_exit_unclean.error());
  diagnostics::log_event(*data_dir, "app.session_started",
                         {{"previousExitUnclean", *previous_exit_unclean}, {"version", diagnostics::kAppVersion}});

  auto checked = open_checked_storage(*data_dir, *previous_exit_unclean);
  if (!checked) return std::unexpected(checked.error());
  auto legacy = import_legacy_on_first_run(checked->storage, app);
  if (!legacy) return std::unexpected(legacy.error());
  // An import failure becomes part of the health record rather than stopping setup.
  checked->health.legacy_import_failure = std::move(*legacy);
  auto snapshot = load_snapshot(checked->storage);
  if (!snapshot) return std::unexpected(snapshot.error());
  const WindowSettings settings = read_window_settings(snapshot->settings, options.launchedByAutostart);
  // The write mark is taken before the storage moves into shared state, and with no mark no
  // first-load text is prepared.
  const auto read_at = storage::write_mark(checked->storage);

  auto storage_state =
      std::make_shared<storage::StorageState>(*data_dir, std::move(checked->health), std::move(checked->storage));
  state.manage(storage_state);
  // storage_state moves to the worker only after state.manage holds its own reference.
  if (read_at) serialise_for_first_load(app, std::move(storage_state), std::move(*snapshot), *read_at);
  auto flags = policy_flags(settings);
  state.manage(flags);

  // A tray or quick-add failure stops setup, while shortcut failures only get logged by
  // register_shortcuts.
  if (auto tray = create_tray_icon(app, state); !tray) return tray;
  if (auto quick_add = create_quick_add_window(app, state); !quick_add) return quick_add;
  register_shortcuts(app, state, *data_dir, options);
  close_storage_when_display_is_lost(app);
  state.manage(std::make_shared<ClockWatch>([&app] { static_cast<void>(app.emit_to(main_label, events::clock_changed)); }));

  shell::Window* main = app.window(main_label);
  // With no main window, setup succeeds without placement or a watcher.
  if (!main) return {};
  if (auto placed = place_main_window(*main, settings, *flags); !placed) return placed;
  // The watcher gets the same flags placement wrote, read-only.
  return start_window_watcher(app, state, *main, flags);
}

}  // namespace pinlet
