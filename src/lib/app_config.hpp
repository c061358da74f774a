#pragma once
// The application configuration, compiled in: product data, the window "main", the content
// security policy, the embedded page, the default window icon and the pages' permissions.

#include <array>
#include <expected>
#include <string>
#include <string_view>

#include "diagnostics/app_version.hpp"
#include "lib/product.hpp"
#include "shell/app.hpp"

namespace pinlet {

inline constexpr std::string_view product_version = diagnostics::kAppVersion;

// The bridge's long calls go to the shell's ipc scheme; pictures the page makes are data: and
// blob: addresses.
inline constexpr std::string_view content_security_policy =
    "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; connect-src ipc:";

inline constexpr int default_icon_size = 32;

shell::WindowDefinition main_window_definition();
shell::Icon default_window_icon();
shell::PermissionList page_permissions();
std::span<const std::string_view> granted_operations();

// The embedded build of the page (generated from dist-ui/ by the build).
shell::AssetTable ui_assets();

// The whole context; built once, on the context thread of the entry.
std::expected<shell::Context, std::string> build_context();

}  // namespace pinlet
