#pragma once
// The program's version: one value for the configuration, the log and the diagnostics report.

#include <string_view>

namespace pinlet::diagnostics {

inline constexpr std::string_view kAppVersion = "2.0.0-alpha.48.0";

}  // namespace pinlet::diagnostics
