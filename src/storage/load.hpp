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

// How many to-dos the first part of the page's first load carries: enough for the rows of its
// first view, so that the page shows them while the others are still on their way.
inline constexpr std::size_t first_load_todos = 1000;

// The snapshot read at start as the first load's text: whole, or, with more than
// `first_load_todos` to-dos, the snapshot with the first of them and the rest apart.
FirstLoadText first_load_text(AppSnapshot snapshot);

// Keeps `text`, the snapshot as read at `read_at`, for the page's first load; dropped when that
// load has already run.
void keep_for_first_load(Storage& storage, WriteMark read_at, FirstLoadText text);

// For the first load only: the kept text while nothing was written since its reading, else
// nullopt (the load reads the database and answers it whole). The rest of the to-dos, if any,
// stays for `take_first_load_rest`; anything else kept goes.
std::optional<FirstLoadText> take_first_load_text(Storage& storage);

// The rest of the to-dos of the first load's text, once: only while nothing was written since
// its reading, so that both parts show one state of the database.
std::optional<std::string> take_first_load_rest(Storage& storage);

}  // namespace pinlet::storage
