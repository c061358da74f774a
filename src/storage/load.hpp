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

// `load_all` for the page, with every value brought within what a save carries back
// (`fit_save_limits`): data stored before those limits held must not fail every save.
StorageResult<AppSnapshot> load_for_page(const Storage& storage);

StorageResult<WriteMark> write_mark(const Storage& storage);

// Keeps `text`, the snapshot as read at `read_at`, for the page's first load; dropped when that
// load has already run.
void keep_for_first_load(Storage& storage, WriteMark read_at, std::string text);

// For the first load only: the kept text while nothing was written since its reading, else
// nullopt (the load reads the database). Either way the kept text goes.
std::optional<std::string> take_first_load_text(Storage& storage);

}  // namespace pinlet::storage
