/*
 * Decides from the settings JSON whether an automatic backup is due and, when it is, makes one,
 * stamps the time and prunes old automatic backups. backup_interval and backup_retention read the
 * settings with fallbacks, auto_backup_due compares the stored RFC 3339 stamp with the interval,
 * and run_automatic_backup chains them with create_backup, set_meta and prune_automatic_backups.
 * The last_auto_backup metadata value is the only state kept from one run to the next.
 */
#include "storage/auto_backup.hpp"

#include <algorithm>
#include <system_error>

#include "storage/backups.hpp"
#include "storage/first_run.hpp"
#include "storage/metadata.hpp"
#include "storage/result_steps.hpp"

namespace pinlet::storage {

// Settings that are not an object, a missing key, a non-string and an unknown string all give
// nullopt, which run_automatic_backup treats as no schedule.
std::optional<std::chrono::seconds> backup_interval(const nlohmann::json& settings) {
  if (!settings.is_object()) return std::nullopt;
  auto schedule = settings.find("backupSchedule");
  if (schedule == settings.end() || !schedule->is_string()) return std::nullopt;
  if (*schedule == "daily") return std::chrono::days(1);
  if (*schedule == "weekly") return std::chrono::weeks(1);
  return std::nullopt;
}

std::size_t backup_retention(const nlohmann::json& settings) {
  constexpr std::size_t kDefault = 10, kMost = 30;
  if (!settings.is_object()) return kDefault;
  auto retention = settings.find("backupRetention");
  if (retention == settings.end()) return kDefault;
  // A parsed non-negative integer is unsigned in nlohmann, while one built from a signed value
  // comes through the second branch; both clamp to [1, 30], so 0 keeps 1 and 45 keeps 30.
  // Negatives, floats and strings keep 10.
  if (retention->is_number_unsigned()) {
    return std::clamp<std::uint64_t>(retention->get<std::uint64_t>(), 1, kMost);
  }
  if (retention->is_number_integer() && retention->get<std::int64_t>() >= 0) {
    return std::clamp<std::int64_t>(retention->get<std::int64_t>(), 1, kMost);
  }
  return kDefault;
}

bool auto_backup_due(const std::optional<std::string>& last_auto_backup, std::chrono::seconds interval,
                     Clock::time_point now) {
  if (!last_auto_backup) return true;
  auto last = parse_rfc3339(*last_auto_backup);
  // An unreadable stamp counts as due, so a damaged value is replaced by the next backup; with
  // daily and a stamp 23 h old, 23 h < 24 h and nothing is due.
  return !last || now - *last >= interval;
}

namespace {

// Deletes the automatic backups beyond the newest `keep`; manual ones are never touched.
StorageResult<void> prune_automatic_backups(const std::filesystem::path& data_dir, std::size_t keep) {
  auto backups = scan_backups(data_dir);
  if (!backups) return std::unexpected(backups.error());
  std::size_t kept = 0;
  for (const BackupInfo& backup : *backups) {  // newest first
    // The newest-first order makes the first `keep` automatic entries the kept ones; with keep 10
    // the 11th and later go. Short-circuiting means manual backups never advance `kept`.
    if (!backup.automatic || ++kept <= keep) continue;
    // A link or non-regular file with a backup's name makes resolve_backup fail, which ends
    // pruning with that error rather than removing through it.
    auto path = resolve_backup(data_dir, backup.name);
    if (!path) return std::unexpected(path.error());
    std::error_code failure;
    std::filesystem::remove(*path, failure);
    if (failure) return std::unexpected(StorageError::io(failure));
  }
  return {};
}

}  // namespace

StorageResult<void> run_automatic_backup(const Storage& storage, const nlohmann::json& settings) {
  auto interval = backup_interval(settings);
  if (!interval) return {};
  auto last = get_meta(storage, meta_key::last_auto_backup);
  if (!last) return std::unexpected(last.error());
  const auto now = Clock::now();
  // Without this, auto_backup_due would answer not due until the clock passed the stamp; here the
  // rewrite is the run's whole result and no backup is made.
  if (auto stamp = *last ? parse_rfc3339(**last) : std::nullopt; stamp && *stamp > now) {
    return set_meta(storage, meta_key::last_auto_backup, format_rfc3339(now));
  }
  if (!auto_backup_due(*last, *interval, now)) return {};
  // The backup comes before the stamp, so a failed copy keeps the old stamp and the next run tries
  // again.
  if (auto backup = create_backup(storage, true); !backup) return std::unexpected(backup.error());
  // The stamp takes a fresh time after the copy has finished, not `now` from before it.
  return in_order([&] { return set_meta(storage, meta_key::last_auto_backup, format_rfc3339(Clock::now())); },
                  [&] { return prune_automatic_backups(storage.data_dir, backup_retention(settings)); });
}

}  // namespace pinlet::storage
