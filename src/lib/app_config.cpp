/*
 * Assembles the shell's startup context from compiled-in data: product names and version, one
 * window definition, the content security policy, the embedded page, a drawn default icon, the
 * dialog and menu texts and the page permissions. The permissions come from the one operations
 * array, which granted_operations also exposes, so the two lists cannot disagree. Apart from the
 * timing flag, read from the environment, nothing here depends on the machine, and build_context
 * itself never produces the error alternative.
 */
#include "lib/app_config.hpp"

#include <cstdlib>

#include "lib/app_icon.hpp"

namespace pinlet {

namespace {

// The operations of the shell that both pages may call, by group. Nothing of the global
// shortcuts is granted.
constexpr std::array<std::string_view, 124> operations{
    // application (8)
    "app.name", "app.identifier", "app.version", "app.bundle_type", "app.shell_version", "app.register_listener",
    "app.remove_listener", "app.default_window_icon",
    // autostart (3)
    "autostart.enable", "autostart.disable", "autostart.is_enabled",
    // events (4)
    "event.emit", "event.emit_to", "event.listen", "event.unlisten",
    // images (5)
    "image.new", "image.from_bytes", "image.from_path", "image.rgba", "image.size",
    // menus (22)
    "menu.new", "menu.append", "menu.prepend", "menu.insert", "menu.remove", "menu.remove_at", "menu.items",
    "menu.get", "menu.popup", "menu.create_default", "menu.set_as_app_menu", "menu.set_as_window_menu",
    "menu.set_as_windows_menu", "menu.set_as_help_menu", "menu.text", "menu.set_text", "menu.is_enabled",
    "menu.set_enabled", "menu.set_accelerator", "menu.is_checked", "menu.set_checked", "menu.set_icon",
    // notifications (16)
    "notification.permission_granted", "notification.request_permission", "notification.notify",
    "notification.permission_state", "notification.check_permissions", "notification.show", "notification.batch",
    "notification.cancel", "notification.get_pending", "notification.get_active", "notification.remove_active",
    "notification.register_action_types", "notification.register_listener", "notification.create_channel",
    "notification.delete_channel", "notification.list_channels",
    // paths (8)
    "path.resolve_directory", "path.resolve", "path.normalize", "path.join", "path.dirname", "path.extname",
    "path.basename", "path.is_absolute",
    // resources (1)
    "resources.close",
    // tray (12)
    "tray.new", "tray.get_by_id", "tray.remove_by_id", "tray.set_icon", "tray.set_menu", "tray.set_tooltip",
    "tray.set_title", "tray.set_visible", "tray.set_temp_dir_path", "tray.set_icon_as_template",
    "tray.set_icon_with_template", "tray.set_show_menu_on_left_click",
    // web views (4)
    "webview.list", "webview.position", "webview.size", "webview.toggle_devtools",
    // windows (41): queries
    "window.list", "window.label", "window.title", "window.theme", "window.is_focused", "window.is_visible",
    "window.is_minimized", "window.is_maximized", "window.is_fullscreen", "window.is_decorated",
    "window.is_resizable", "window.is_maximizable", "window.is_minimizable", "window.is_closable",
    "window.is_enabled", "window.is_always_on_top", "window.is_visible_on_all_workspaces",
    "window.is_content_protected", "window.inner_size", "window.outer_size", "window.inner_position",
    "window.outer_position", "window.scale_factor", "window.current_monitor", "window.primary_monitor",
    "window.available_monitors", "window.monitor_from_point", "window.cursor_position",
    // windows: changes
    "window.hide", "window.show", "window.set_always_on_top", "window.set_focus", "window.set_min_size",
    "window.set_position", "window.set_size", "window.set_skip_taskbar", "window.set_title",
    "window.start_dragging", "window.start_resize_dragging", "window.center", "window.destroy",
};

}  // namespace

// The window starts hidden (visible false), so it appears only when something shows it later. It
// has no decorations, is transparent and stays off the taskbar. min_size keeps it at least 56 by
// 200 logical units, and no maximum or starting position is set.
shell::WindowDefinition main_window_definition() {
  // The label "main" is the name by which the rest of the shell finds this window, and page names
  // the embedded file it loads.
  return shell::WindowDefinition{
      .label = "main",
      .page = "index.html",
      .title = std::string(product_name),
      .size = {480, 680},
      .min_size = shell::LogicalSize{56, 200},
      .max_size = std::nullopt,
      .position = std::nullopt,
      .centered = false,
      .resizable = true,
      .visible = false,
      .decorations = false,
      .transparent = true,
      .always_on_top = false,
      .skip_taskbar = true,
      .focus = true,
  };
}

// At the default size of 32, app_icon maps exactly one grid unit of the drawing to each pixel.
shell::Icon default_window_icon() { return app_icon(default_icon_size); }

// The span views the namespace-scope array, so it stays valid for the life of the program and
// never copies the names.
std::span<const std::string_view> granted_operations() { return operations; }

// Built from the same array as granted_operations, so what the pages are allowed and what that
// list reports always match.
shell::PermissionList page_permissions() { return shell::PermissionList(operations); }

// The benchmarks ask for timing lines in the log by name; nobody else gets them.
bool call_timing_requested() {
  // getenv returns null when the variable is unset, and the check below treats that as not
  // requested.
  const char* asked = std::getenv("PINLET_LOG_TIMING");
  // Only the exact text "1" turns timing on. "true", "01" or an empty value leave it off.
  return asked && std::string_view(asked) == "1";
}

namespace {

// The page's three file inputs: the two imports look in the exports folder, where the program
// writes its JSON exports and exported backups; screenshots come from anywhere.
shell::FileChooserTexts file_chooser_texts() {
  // The first two kinds name the folder "exports" as their starting place. The image kind sets no
  // folder and keeps whatever default the shell uses.
  return {
      .title = "选择文件",
      .accept = "打开",
      .cancel = "取消",
      .kinds = {
          {.types = {"application/json"}, .title = "选择要导入的 JSON 文件", .filter_name = "JSON 文件",
           .patterns = {"*.json"}, .folder = "exports"},
          {.types = {"application/x-sqlite3"}, .title = "选择要恢复的 .db 备份", .filter_name = "数据库备份（.db）",
           .patterns = {"*.db"}, .folder = "exports"},
          {.types = {"image/png", "image/jpeg", "image/webp"}, .title = "选择截图",
           .filter_name = "图片（PNG、JPG、WebP）", .patterns = {"*.png", "*.jpg", "*.jpeg", "*.webp"}},
      },
  };
}

}  // namespace

// Every field is filled from constants or from the helpers above, so every call yields a context
// and never the error string.
std::expected<shell::Context, std::string> build_context() {
  // call_timing is read here, once, so a change to the environment after startup has no effect.
  return shell::Context{
      .product_name = std::string(product_name),
      .version = std::string(product_version),
      .identifier = std::string(app_identifier),
      .windows = {main_window_definition()},
      .content_security_policy = std::string(content_security_policy),
      .assets = ui_assets(),
      .default_icon = default_window_icon(),
      .permissions = page_permissions(),
      .messages = {.title = "提示", .accept = "确定"},
      .editing_menu = {.cut = "剪切", .copy = "复制", .paste = "粘贴", .remove = "删除", .select_all = "全选"},
      .file_chooser = file_chooser_texts(),
      .call_timing = call_timing_requested(),
  };
}

}  // namespace pinlet
