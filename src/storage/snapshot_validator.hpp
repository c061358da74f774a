#pragma once
// Refuses a snapshot from outside that the normaliser could not make sound: empty or repeated
// ids, bad names, too many records, reminder times that do not parse.

#include "storage/errors.hpp"
#include "storage/records.hpp"

namespace pinlet::storage {

// The first broken rule, as InvalidImport with its text.
StorageResult<void> validate_snapshot(const AppSnapshot& snapshot);

// The validator's first rule alone: no blank id, no id twice within a collection.
StorageResult<void> validate_ids(const AppSnapshot& snapshot);

// An ordinary save keeps one row per id, so two records of one id would lose one of them:
// Json "待办包含重复 ID" (the collection's name) for the first collection holding a repeat.
StorageResult<void> refuse_repeated_ids(const AppSnapshot& snapshot);

}  // namespace pinlet::storage
