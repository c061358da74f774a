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

// Brings a database that holds the snapshot before the changes to the snapshot after them, as
// `save_all` of that snapshot would, touching only the rows the changes name: one transaction,
// deletes first, then the upserts (unchanged rows are not rewritten), the changed to-dos' tag
// links and the settings; then the automatic backup when due.
StorageResult<SaveReport> save_changes(const Storage& storage, const SnapshotChanges& changes);

}  // namespace pinlet::storage
