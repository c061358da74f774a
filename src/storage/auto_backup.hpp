#pragma once
// The automatic backup after a save: schedule, due test, retention and pruning.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "storage/database.hpp"
#include "storage/time_stamps.hpp"

namespace pinlet::storage {

// settings.backupSchedule "daily" or "weekly"; nothing for any other value (no backup).
std::optional<std::chrono::seconds> backup_interval(const nlohmann::json& settings);

// settings.backupRetention as a JSON integer: 0 keeps 1, at most 30; anything else keeps 10.
std::size_t backup_retention(const nlohmann::json& settings);

// Due when never made, when the stamp is no RFC 3339 time, or when the interval has passed
// since it. A stamp in the future is not due: the caller counts it as now (see
// `run_automatic_backup`).
bool auto_backup_due(const std::optional<std::string>& last_auto_backup, std::chrono::seconds interval,
                     Clock::time_point now);

// When the settings' schedule makes one due: a backup, the new last_auto_backup, pruning. A
// last_auto_backup in the future (the clock was set ahead, or set back since) becomes now, so
// that the next backup comes one interval later: neither at once nor only after that moment.
StorageResult<void> run_automatic_backup(const Storage& storage, const nlohmann::json& settings);

}  // namespace pinlet::storage
