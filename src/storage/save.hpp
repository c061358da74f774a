#pragma once
// Making the database equal to one snapshot, then the automatic backup when it is due.

#include <optional>

#include "storage/database.hpp"
#include "storage/records.hpp"

namespace pinlet::storage {

// What happened after the commit: the data is saved either way.
struct SaveReport {
  std::optional<StorageError> auto_backup_failure;
};

// One transaction: rows whose ids the snapshot no longer holds are deleted first, then every
// record is upserted (unchanged rows are not rewritten), the tag links are brought to the
// snapshot's, and the settings replaced. An error means nothing was written. After the commit
// the automatic backup runs when due; its failure is reported, not returned as an error.
StorageResult<SaveReport> save_all(const Storage& storage, const AppSnapshot& snapshot);

}  // namespace pinlet::storage
