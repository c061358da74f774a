#pragma once
// The program's version as the log and the diagnostics report name it.

#include <string_view>

namespace pinlet::diagnostics {

inline constexpr std::string_view kAppVersion = "2.0.0-alpha.48.0";

}  // namespace pinlet::diagnostics
