#pragma once
// Refuses a snapshot from outside that the normaliser could not make sound: empty or repeated
// ids, bad names, too many records, reminder times that do not parse.

#include "storage/errors.hpp"
#include "storage/records.hpp"

namespace pinlet::storage {

// The first broken rule, as InvalidImport with its text.
StorageResult<void> validate_snapshot(const AppSnapshot& snapshot);

}  // namespace pinlet::storage
