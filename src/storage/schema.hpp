#pragma once
// The schema batch, the one-time copy before the schema-2 columns, and the additive column
// migrations. Every step tests before it acts, so an interrupted open goes on from where it was.

#include "storage/database.hpp"

namespace pinlet::storage {

StorageResult<void> create_schema(const Storage& storage);

// Copies pinlet.db into backups once per database, before categories gains its schema-2
// columns, when it holds categories.
StorageResult<void> take_schema_2_safety_copy(const Storage& storage);

StorageResult<void> migrate_columns(const Storage& storage);

}  // namespace pinlet::storage
