#pragma once
// Merging an imported snapshot into the stored one by id: stored records win, new ones are
// appended, the stored to-do board, settings and migration stay.

#include "storage/errors.hpp"
#include "storage/records.hpp"

namespace pinlet::storage {

// Fails with "缺少固定待办分类" when `current` has no board of kind 1.
StorageResult<AppSnapshot> merge_snapshots(AppSnapshot current, const AppSnapshot& incoming);

}  // namespace pinlet::storage
