#pragma once
// The commands through which the pages show, hide, layer, dock and collapse the two windows,
// and the one that ends the program. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_binding.hpp"
#include "platform/window_policy.hpp"

namespace pinlet::commands {

using WindowPolicyPtr = std::shared_ptr<platform::WindowPolicyFlags>;

inline constexpr std::string_view invalid_quick_add_window = "无效的快速添加窗口";
inline constexpr std::string_view main_window_not_hidden = "未能隐藏主窗口";

CommandResult<void> show_quick_add(shell::App& app);
CommandResult<void> quick_add_ready(const shell::Invocation& call, shell::App& app);
CommandResult<void> focus_main(shell::App& app, WindowPolicyPtr flags);
CommandResult<void> hide_main(shell::App& app, WindowPolicyPtr flags);
CommandResult<bool> set_desktop_layer(bool enabled, shell::App& app, WindowPolicyPtr flags);
CommandResult<void> ensure_widget_visible(std::string label, shell::App& app);
CommandResult<shell::JsonText> widget_metrics(std::string label, shell::App& app);
CommandResult<bool> auto_collapse_window(std::string label, bool enabled, shell::App& app, WindowPolicyPtr flags);
CommandResult<void> snap_collapsed_window(std::string label, shell::App& app, WindowPolicyPtr flags);
CommandResult<shell::JsonText> dock_window(std::string label, bool expanded, double width, double height,
                                           shell::App& app, WindowPolicyPtr flags);
CommandResult<void> configure_window_policy(bool enabled, double expanded_width, std::optional<bool> suspended,
                                            WindowPolicyPtr flags);

// Logs the clean shutdown, removes the session marker and the tray icon, waits 80 ms and ends
// the loop with exit code 0. Never fails.
CommandResult<void> exit_app(shell::App& app);

}  // namespace pinlet::commands
