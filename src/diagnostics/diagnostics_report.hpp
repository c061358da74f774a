#pragma once
// The diagnostics report: version, platform, record counts, database size, three settings and
// the newest log lines, never a title, note text or tag name.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "storage/database.hpp"
#include "storage/records.hpp"

namespace pinlet::diagnostics {

inline constexpr std::size_t kRecentEventLines = 100;

// The values of the last `limit` lines of the log text that parse as JSON, oldest first.
nlohmann::json recent_events(std::string_view log_text, std::size_t limit = kRecentEventLines);

struct ReportInputs {
  const storage::AppSnapshot& snapshot;
  std::size_t backups = 0;
  std::uintmax_t database_bytes = 0;
  std::string_view log_text;
  std::string generated_at;
};

// The report as one object (keys sorted).
nlohmann::json diagnostics_report(const ReportInputs& inputs);

// Loads the stored data, writes the report into exports as
// "pinlet-diagnostics-" + "%Y%m%d-%H%M%S-%3f" + ".json" and returns its path.
storage::StorageResult<std::filesystem::path> export_diagnostics_report(const storage::Storage& storage);

}  // namespace pinlet::diagnostics
