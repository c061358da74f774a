#pragma once
// Reading the whole database into one snapshot.

#include "storage/database.hpp"
#include "storage/records.hpp"

namespace pinlet::storage {

// True when the database holds no to-dos and no categories (other tables do not count).
StorageResult<bool> database_is_empty(const Storage& storage);

// Every table into its list, one query per table; the first-run snapshot (not stored) for an
// empty database. Only reads. Unparsable list columns give empty lists; unparsable settings
// fail with Json.
StorageResult<AppSnapshot> load_all(const Storage& storage);

}  // namespace pinlet::storage
