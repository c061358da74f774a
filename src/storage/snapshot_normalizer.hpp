#pragma once
// Repairs a snapshot that comes from outside into the shape this version keeps: one fixed
// to-do board, references that exist, values inside their ranges.

#include "storage/errors.hpp"
#include "storage/records.hpp"

namespace pinlet::storage {

// Fails only when the snapshot has no board of kind 1 ("缺少固定待办分类").
StorageResult<AppSnapshot> normalize_snapshot(AppSnapshot snapshot);

}  // namespace pinlet::storage
