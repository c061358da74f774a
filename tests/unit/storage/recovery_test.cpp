/*
 * Exercises the startup check that opens the data folder. A sound or missing database opens
 * healthy. A damaged database file, with any -wal, -shm or -journal beside it, is moved into its
 * own folder under data/recovery and replaced by the database's own file, the newest sound backup,
 * or a new empty database. The Recovery fixture lays out a data folder under a temporary
 * directory, plants backups with chosen modification times, runs the check, and then inspects the
 * quarantine folders and the restored to-do titles. Sound database files come from saving a
 * snapshot in a scratch folder and taking its bytes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <regex>

#include "storage/backups.hpp"
#include "storage/load.hpp"
#include "storage/recovery.hpp"
#include "storage/save.hpp"
#include "test_support.hpp"

namespace pinlet::storage {
namespace {

using namespace testing;

// The same seed always gives the same bytes, so each damaged case can be repeated; each byte keeps
// only the low eight bits of one generator output.
std::string random_bytes(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

// A sound database file holding `todos` to-dos titled by `label`, checkpointed into one file.
std::string sound_database_bytes(const std::filesystem::path& scratch, const std::string& label, int todos = 200) {
  {
    // The inner braces close the storage before the file is read, so the saved rows sit in the
    // database file itself and not in a log beside it.
    Storage storage = open_or_fail(scratch);
    AppSnapshot snapshot = small_snapshot();
    // Each title is the label plus 100 dots, so 200 to-dos carry over 20,000 bytes of text. The
    // file then runs well past the 4096 bytes that the garbage-pages case keeps, and the to-do
    // with id x0 carries the label that restored_label reads back.
    for (int i = 0; i < todos; ++i) snapshot.todos.push_back(todo("x" + std::to_string(i), label + std::string(100, '.')));
    EXPECT_TRUE(save_all(storage, snapshot));
  }
  std::string bytes = read_bytes(database_path(scratch));
  // Every call reuses the same scratch path, so the folder is removed to let the next call start
  // empty.
  std::filesystem::remove_all(scratch);
  return bytes;
}

class Recovery : public ::testing::Test {
 protected:
  TempDir temp;
  // Members initialize in declaration order, so temp must come first: data_dir and database are
  // built from its path.
  std::filesystem::path data_dir = temp.path() / "data";
  std::filesystem::path database = database_path(data_dir);

  // Creating the backups folder also creates data_dir, so put_backup can write at once; tests that
  // want the folder gone or replaced remove it themselves.
  Recovery() { std::filesystem::create_directories(backups_dir(data_dir)); }

  std::string sound(const std::string& label) { return sound_database_bytes(temp.path() / "scratch", label); }

  // The age sets the file's modification time back from now, so a backup put with hours(0) is the
  // most recent. The restore test expects backups to be tried by this time, whatever their names.
  void put_backup(const std::string& name, const std::string& bytes, std::chrono::hours age) {
    write_bytes(backups_dir(data_dir) / name, bytes);
    std::filesystem::last_write_time(backups_dir(data_dir) / name,
                                     std::filesystem::file_time_type::clock::now() - age);
  }

  CheckedStorage check() {
    // The flag passed here comes back as previous_exit_unclean: the first test passes false and
    // true and sees each reported.
    auto checked = check_and_open_storage(data_dir, false);
    // ASSERT macros only work in functions that return void. A failed check therefore records a
    // failure and aborts the whole test program rather than returning a storage that was never
    // opened.
    if (!checked) {
      ADD_FAILURE() << format_storage_error(checked.error());
      std::abort();
    }
    return std::move(*checked);
  }

  std::vector<std::filesystem::path> quarantine_folders() {
    std::vector<std::filesystem::path> folders;
    // A directory_iterator on a missing folder throws, so a missing recovery folder is answered
    // with an empty list instead.
    if (!std::filesystem::exists(data_dir / "recovery")) return folders;
    for (const auto& entry : std::filesystem::directory_iterator(data_dir / "recovery")) folders.push_back(entry.path());
    return folders;
  }

  std::string restored_label(const Storage& storage) {
    // Only databases made by sound_database_bytes have a to-do with id x0, and its title begins
    // with the label, so starts_with on the result tells which source was put in place.
    auto title = sqlite::first_text(storage.db(), "SELECT title FROM todos WHERE id='x0'");
    EXPECT_TRUE(title);
    return title.value_or("");
  }
};

TEST_F(Recovery, SoundOrMissingDatabaseIsHealthy) {
  // With no database file at all, the check reports healthy and creates a fresh storage rather
  // than treating the absence as damage.
  CheckedStorage missing = check();
  EXPECT_EQ(startup_health_json(missing.health).dump(),
            R"({"previousExitUnclean":false,"databaseStatus":"healthy","recoveredBackup":null,"quarantinedDatabase":null,"legacyImportFailure":null})");
  EXPECT_EQ(startup_check_log_context(missing.health).dump(),
            R"({"quarantinedDatabase":false,"recoveredBackup":false,"status":"healthy"})");
  ASSERT_TRUE(save_all(missing.storage, small_snapshot()));
  // Dropping the connection closes the database, so the second check opens the saved file as a new
  // run would.
  missing.storage.connection.reset();

  // With true passed, the flag comes back set, while the sound file still counts as healthy and
  // nothing is quarantined.
  auto again = check_and_open_storage(data_dir, true);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->health.database_status, DatabaseStatus::Healthy);
  EXPECT_TRUE(again->health.previous_exit_unclean);
  EXPECT_TRUE(quarantine_folders().empty());
}

// Each kind of damage, with the companion files left by the crashed process.
TEST_F(Recovery, DamagedFilesMoveToQuarantineTogether) {
  std::string healthy = sound("live");
  // Keeps the first 4096 bytes and replaces the rest with random bytes of the same length, so the
  // size is unchanged and only what follows the start is garbage.
  std::string garbage_pages = healthy.substr(0, 4096) + random_bytes(healthy.size() - 4096, 2);
  struct Case {
    const char* name;
    std::string bytes;
  };
  for (const Case& damage : {Case{"random bytes", random_bytes(8192, 1)},
                             Case{"truncated", healthy.substr(0, healthy.size() / 2 + 100)},
                             Case{"valid header, garbage pages", garbage_pages}}) {
    SCOPED_TRACE(damage.name);
    // Clears the previous case's quarantine so each case can expect exactly one folder.
    std::filesystem::remove_all(data_dir / "recovery");
    write_bytes(database, damage.bytes);
    // An empty -wal and a -shm of random bytes, as a crashed process can leave them; both are
    // expected to move with the database.
    write_bytes(database.string() + "-wal", "");
    write_bytes(database.string() + "-shm", random_bytes(100, 3));

    CheckedStorage checked = check();
    // No backup exists, so recovery ends in a new database and recovered_backup stays empty.
    EXPECT_EQ(checked.health.database_status, DatabaseStatus::ResetAfterCorruption);
    EXPECT_EQ(checked.health.recovered_backup, std::nullopt);
    auto folders = quarantine_folders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(checked.health.quarantined_database, folders[0].string());
    // The name is corrupt-, eight digits, six digits and 32 hex characters; the hex part is what
    // lets two recoveries in the same second land in separate folders, as a later test checks.
    EXPECT_TRUE(std::regex_match(folders[0].filename().string(), std::regex(R"(corrupt-\d{8}-\d{6}-[0-9a-f]{32})")));
    // The quarantined file must hold the damaged bytes exactly: it is moved, not rewritten or
    // repaired.
    EXPECT_EQ(read_bytes(folders[0] / "pinlet.db"), damage.bytes);
    EXPECT_TRUE(std::filesystem::exists(folders[0] / "pinlet.db-wal"));
    EXPECT_TRUE(std::filesystem::exists(folders[0] / "pinlet.db-shm"));
    EXPECT_EQ(startup_check_log_context(checked.health).dump(),
              R"({"quarantinedDatabase":true,"recoveredBackup":false,"status":"reset_after_corruption"})");

    auto snapshot = load_all(checked.storage);  // a new, empty database: the first run
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->categories.size(), 2u);
    EXPECT_TRUE(snapshot->todos.empty());
  }
}

TEST_F(Recovery, RestoresTheNewestSoundBackup) {
  write_bytes(database, random_bytes(8192, 4));
  // The damaged backup is the newest candidate at 1 hour, the sound ones follow at 2 and 3 hours.
  // Once the damaged one is skipped, the check should take pinlet-older.db over pinlet-oldest.db.
  put_backup("pinlet-auto-newest.db", random_bytes(8192, 5), std::chrono::hours(1));  // damaged
  put_backup("pinlet-older.db", sound("older"), std::chrono::hours(2));
  put_backup("pinlet-oldest.db", sound("oldest"), std::chrono::hours(3));
  // This one is sound and the newest of all at 0 hours, yet it is not expected to be chosen; only
  // its upper-case .DB name sets it apart.
  put_backup("pinlet-NEWER.DB", sound("capital"), std::chrono::hours(0));  // not a candidate

  CheckedStorage checked = check();
  EXPECT_EQ(checked.health.database_status, DatabaseStatus::RestoredBackup);
  // recovered_backup holds the file name alone, not a path.
  EXPECT_EQ(checked.health.recovered_backup, "pinlet-older.db");
  EXPECT_TRUE(restored_label(checked.storage).starts_with("older"));
  EXPECT_EQ(startup_check_log_context(checked.health).dump(),
            R"({"quarantinedDatabase":true,"recoveredBackup":true,"status":"restored_backup"})");
  EXPECT_TRUE(std::filesystem::exists(backups_dir(data_dir) / "pinlet-older.db"));  // copied, not moved
}

TEST_F(Recovery, SkipsABackupWithoutTheTables) {
  write_bytes(database, random_bytes(8192, 6));
  // A SQLite file that lacks the program's other tables does not count as a sound backup. With no
  // other candidate, the check falls back to a new database.
  exec_on(backups_dir(data_dir) / "only-todos.db", "CREATE TABLE todos (id TEXT)");
  CheckedStorage checked = check();
  EXPECT_EQ(checked.health.database_status, DatabaseStatus::ResetAfterCorruption);
}

// Whatever cannot be opened or queried counts as damage; a start never stops at it.
TEST_F(Recovery, AFolderInPlaceOfTheDatabaseIsMovedAsideLikeDamage) {
  // A directory, with a file inside, takes the place of pinlet.db, so there is nothing to open as
  // a database.
  std::filesystem::create_directories(database);
  write_bytes(database / "inside.txt", "kept as it was");
  put_backup("pinlet-good.db", sound("good"), std::chrono::hours(1));
  CheckedStorage checked = check();
  EXPECT_EQ(checked.health.database_status, DatabaseStatus::RestoredBackup);
  EXPECT_EQ(checked.health.recovered_backup, "pinlet-good.db");
  EXPECT_TRUE(restored_label(checked.storage).starts_with("good"));
  auto folders = quarantine_folders();
  ASSERT_EQ(folders.size(), 1u);
  // The directory is moved whole into the quarantine folder, keeping its content under the
  // pinlet.db name.
  EXPECT_EQ(read_bytes(folders[0] / "pinlet.db" / "inside.txt"), "kept as it was");
}

// A run that ended without closing leaves the -wal and -shm; when they are what is damaged,
// the database keeps what its own file holds, ahead of any backup. A -shm that another
// connection still uses is trusted as it stands, so a -wal changed under it fails the check.
TEST_F(Recovery, DamagedCompanionsKeepTheDatabasesOwnContents) {
  // 200 to-dos titled by the label are added to small_snapshot's own. The 202 rows counted below
  // mean small_snapshot brings two.
  auto titled = [](const std::string& label) {
    AppSnapshot snapshot = small_snapshot();
    for (int i = 0; i < 200; ++i) snapshot.todos.push_back(todo("x" + std::to_string(i), label + std::string(100, '.')));
    return snapshot;
  };
  const std::filesystem::path wal = database.string() + "-wal", shm = database.string() + "-shm";
  struct Case {
    const char* name;
    bool shm_in_use;
    std::function<void()> damage;
  };
  // The first two cases keep the log's name but corrupt it, with random bytes of the same size or
  // with half its size plus 100 bytes. The database file stays as saved in both.
  const Case cases[] = {
      {"random -wal", true, [&] { write_bytes(wal, random_bytes(std::filesystem::file_size(wal), 9)); }},
      {"truncated -wal", true, [&] { std::filesystem::resize_file(wal, std::filesystem::file_size(wal) / 2 + 100); }},
      {"a folder in place of the -wal", false, [&] {
         // The log is replaced by an empty directory of the same name.
         std::filesystem::remove(wal);
         std::filesystem::create_directory(wal);
       }},
  };
  for (const Case& damage : cases) {
    SCOPED_TRACE(damage.name);
    // Each case builds the data folder from nothing, so the backups folder has to be made again
    // below.
    std::filesystem::remove_all(data_dir);
    {
      Storage storage = open_or_fail(data_dir);
      // The TRUNCATE checkpoint moves the first save into the database file. The second save then
      // lives only in the -wal, so the file and the log hold different titles.
      ASSERT_TRUE(save_all(storage, titled("checkpointed")));
      ASSERT_TRUE(execute_sql(storage, "PRAGMA wal_checkpoint(TRUNCATE);"));
      ASSERT_TRUE(save_all(storage, titled("in the log")));
      // With checkpoint on close turned off, closing the storage leaves the -wal in place instead
      // of folding it into the file.
      sqlite3_db_config(storage.db(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);  // as a killed run leaves it
    }
    std::filesystem::create_directories(backups_dir(data_dir));
    put_backup("pinlet-older.db", sound("backup"), std::chrono::hours(1));
    std::optional<sqlite::Connection> reader;
    // A reader opened before the damage keeps the -shm in use; its count of 202 shows it reads the
    // version held in the log.
    if (damage.shm_in_use) {
      reader = open_connection(database).value();
      ASSERT_EQ(sqlite::first_integer(reader->get(), "SELECT COUNT(*) FROM todos"), 202);
    }
    damage.damage();
    // The damage touches only the log, so these are still the checkpointed bytes; the quarantined
    // copy must match them.
    const std::string damaged = read_bytes(database);

    CheckedStorage checked = check();
    EXPECT_EQ(checked.health.database_status, DatabaseStatus::RestoredBackup);
    // recovered_backup names pinlet.db: the database's own file is the source, ahead of the sound
    // backup planted above.
    EXPECT_EQ(checked.health.recovered_backup, "pinlet.db");
    // The title is the checkpointed one, not the log's or the backup's: what the log held goes
    // with the damaged log.
    EXPECT_TRUE(restored_label(checked.storage).starts_with("checkpointed"));
    // Both saves held 202 to-dos, so the count alone cannot tell them apart; the title above does.
    EXPECT_EQ(load_all(checked.storage)->todos.size(), 202u);
    auto folders = quarantine_folders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(read_bytes(folders[0] / "pinlet.db"), damaged);
    EXPECT_TRUE(std::filesystem::exists(folders[0] / "pinlet.db-wal"));
    EXPECT_TRUE(std::filesystem::exists(folders[0] / "pinlet.db-shm"));
  }
}

TEST_F(Recovery, TwoRecoveriesInOneSecondGetTwoFolders) {
  // Both rounds write the same random bytes and run moments apart, yet each is expected to get its
  // own folder.
  for (int i = 0; i < 2; ++i) {
    write_bytes(database, random_bytes(8192, 7));
    check();
  }
  EXPECT_EQ(quarantine_folders().size(), 2u);
}

TEST_F(Recovery, StartRemovesWhatInterruptedBackupsAndImportsLeft) {
  const std::filesystem::path backups = backups_dir(data_dir);
  // A work folder named by 32 hex characters, holding the files of a restore that did not finish.
  const std::filesystem::path working = data_dir / "restore-temp" / "0123456789abcdef0123456789abcdef";
  std::filesystem::create_directories(working / "backups");
  // Leftovers: a .partial backup copy and its journal, an import- file named by 32 hex characters,
  // and everything inside the restore-temp work folder.
  const std::filesystem::path leftovers[] = {
      backups / "pinlet-20240101-000000-000.db.partial", backups / "pinlet-20240101-000000-000.db.partial-journal",
      data_dir / "import-0123456789abcdef0123456789abcdef.db", working / "pinlet.db", working / "pinlet.db-wal"};
  // Kept: a finished backup, files whose names only resemble the leftover patterns, and
  // restore-temp itself.
  const std::filesystem::path kept[] = {backups / "pinlet-20240101-000000-001.db", backups / "notes.partial.txt",
                                        data_dir / "import-notes.txt", data_dir / "restore-temp"};
  for (const auto& file : leftovers) write_bytes(file, "left behind");
  for (const auto& file : kept) {
    // restore-temp already exists from above, so only the three files get sound database bytes.
    if (!std::filesystem::exists(file)) write_bytes(file, sound("kept"));
  }

  check();
  for (const auto& file : leftovers) EXPECT_FALSE(std::filesystem::exists(file)) << file;
  for (const auto& file : kept) EXPECT_TRUE(std::filesystem::exists(file)) << file;
  // The working folder inside restore-temp is removed, but restore-temp stays as an empty folder.
  EXPECT_TRUE(std::filesystem::is_empty(data_dir / "restore-temp"));
}

// What another program keeps in a SQLite file: none of this program's tables.
std::string foreign_database_bytes(const std::filesystem::path& file) {
  exec_on(file, "CREATE TABLE photos (id INTEGER PRIMARY KEY, path TEXT); INSERT INTO photos(path) VALUES ('a.jpg');");
  return read_bytes(file);
}

// Every entry under `folder`, with the bytes of each file: to show that nothing there changed.
std::map<std::string, std::string> contents_under(const std::filesystem::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // Keys are paths relative to folder; directories map to an empty string and files to their
    // bytes. Equal maps therefore mean no entry was added, removed or changed.
    contents[entry.path().lexically_relative(folder).string()] = entry.is_regular_file() ? read_bytes(entry.path()) : "";
  }
  return contents;
}

// What is not this program's own plain file under the database's names is damage: it is moved
// aside as it is (a link as the link), never opened or followed, and the data comes back from the
// database's own file or the newest sound backup.
TEST_F(Recovery, WhatIsNotTheDatabasesOwnFileIsMovedAsideUntouched) {
  const std::filesystem::path outside = temp.path() / "elsewhere";
  const std::filesystem::path wal = database.string() + "-wal", shm = database.string() + "-shm";
  // A sound file whose titles start with own, so a restore from it can be told apart from the
  // backup's good.
  const std::string own = sound("own");
  // The -wal of another database, left as a killed run of it leaves its log.
  const std::string other_log = [&] {
    const std::filesystem::path other = temp.path() / "other";
    {
      Storage storage = open_or_fail(other);
      AppSnapshot snapshot = small_snapshot();
      snapshot.todos = {todo("x0", "another database's")};
      EXPECT_TRUE(save_all(storage, snapshot));
      sqlite3_db_config(storage.db(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    // The scope has ended, but the -wal remains because checkpoint on close was off; it belongs to
    // a database holding one to-do, x0.
    std::string bytes = read_bytes(database_path(other).string() + "-wal");
    std::filesystem::remove_all(other);
    return bytes;
  }();
  struct Case {
    const char* name;
    std::function<void()> layout;
    std::string restored;  // the file put in place
  };
  // When pinlet.db cannot serve, a case expects the backup pinlet-good.db. When only a companion
  // is wrong beside the own sound file, it expects pinlet.db itself.
  const Case cases[] = {
      {"pinlet.db a link to another program's database",
       [&] {
         // The link points to a real database outside the data folder, which must come through
         // unopened and unchanged.
         foreign_database_bytes(outside / "photos.db");
         std::filesystem::create_symlink(outside / "photos.db", database);
       },
       "pinlet-good.db"},
      {"pinlet.db another program's database", [&] { foreign_database_bytes(database); }, "pinlet-good.db"},
      {"pinlet.db a link to nothing", [&] { std::filesystem::create_symlink(outside / "missing.db", database); },
       "pinlet-good.db"},
      {"an empty pinlet.db beside a sound backup", [&] { write_bytes(database, ""); }, "pinlet-good.db"},
      {"a -wal without pinlet.db", [&] { write_bytes(wal, other_log); }, "pinlet-good.db"},
      {"a folder in place of the -shm",
       [&] {
         write_bytes(database, own);
         std::filesystem::create_directory(shm);
       },
       "pinlet.db"},
      {"a folder in place of the -journal",
       [&] {
         write_bytes(database, own);
         std::filesystem::create_directory(database.string() + "-journal");
       },
       "pinlet.db"},
      {"the -wal a link",
       [&] {
         write_bytes(database, own);
         write_bytes(outside / "log", other_log);
         std::filesystem::create_symlink(outside / "log", wal);
       },
       "pinlet.db"},
      {"another database's -wal after a clean exit",
       [&] {
         write_bytes(database, own);
         write_bytes(wal, other_log);
       },
       "pinlet.db"},
  };
  for (const Case& layout : cases) {
    SCOPED_TRACE(layout.name);
    std::filesystem::remove_all(data_dir);
    std::filesystem::remove_all(outside);
    std::filesystem::create_directories(outside);
    std::filesystem::create_directories(backups_dir(data_dir));
    // Every case gets the same sound backup, an hour old.
    put_backup("pinlet-good.db", sound("good"), std::chrono::hours(1));
    layout.layout();
    // Taken after the layout and before the check, so any change the check makes outside shows up
    // below.
    const auto outside_before = contents_under(outside);
    // symlink_status does not follow links: a link reads as a symlink, a missing name as
    // not_found, a directory as a directory.
    auto types_in = [&](const std::filesystem::path& folder) {
      std::vector<std::filesystem::file_type> types;
      for (std::string_view suffix : {"", "-wal", "-shm", "-journal"}) {
        types.push_back(std::filesystem::symlink_status(folder / (database.filename().string() + std::string(suffix))).type());
      }
      return types;
    };
    // These are the types of the four names before the check; the quarantine folder must show the
    // same four types, absent names included.
    const auto laid_out = types_in(data_dir);

    CheckedStorage checked = check();
    EXPECT_EQ(checked.health.database_status, DatabaseStatus::RestoredBackup);
    EXPECT_EQ(checked.health.recovered_backup, layout.restored);
    EXPECT_TRUE(restored_label(checked.storage).starts_with(layout.restored == "pinlet.db" ? "own" : "good"));
    // Nothing outside changed: no link was followed, and no linked file was opened or moved.
    EXPECT_EQ(contents_under(outside), outside_before);
    auto folders = quarantine_folders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(types_in(folders[0]), laid_out);  // each moved as it was
  }
}

TEST_F(Recovery, AnEmptyDatabaseWithoutBackupsIsANewOne) {
  // With no backups, an empty file is taken as a new database. The same empty file beside a sound
  // backup is quarantined and the backup restored, as in the case above.
  write_bytes(database, "");
  CheckedStorage checked = check();
  EXPECT_EQ(checked.health.database_status, DatabaseStatus::Healthy);
  EXPECT_TRUE(quarantine_folders().empty());
  // The check fills the empty file with the program's tables instead of moving it aside.
  EXPECT_EQ(count_of(checked.storage, "SELECT COUNT(*) FROM sqlite_master WHERE name='todos'"), 1);
}

// A work folder that is a link is removed as the link; the folder it points to keeps every entry.
TEST_F(Recovery, LinkedWorkFoldersGoAsLinksAndTheirTargetsStayWhole) {
  const std::filesystem::path outside = temp.path() / "elsewhere";
  // The fixture's backups folder goes so a link can take its name; create_symlink fails where the
  // name already exists.
  std::filesystem::remove_all(backups_dir(data_dir));
  for (const char* folder : {"backups", "exports", "restore-temp", "recovery"}) {
    std::filesystem::create_directories(outside / folder);
    // Inside the real backups folder this .partial name would be removed as a leftover; behind a
    // link it must survive.
    write_bytes(outside / folder / "pinlet-20240101-000000-000.db.partial", "someone else's");
    write_bytes(outside / folder / "photo.jpg", "someone else's");
    std::filesystem::create_symlink(outside / folder, data_dir / folder);
  }
  const auto before = contents_under(outside);
  // Damage forces a recovery, which has to move files into recovery and deal with the backups name
  // while these names are links.
  write_bytes(database, random_bytes(8192, 3));

  CheckedStorage checked = check();
  EXPECT_EQ(checked.health.database_status, DatabaseStatus::ResetAfterCorruption);
  EXPECT_EQ(contents_under(outside), before);
  EXPECT_EQ(quarantine_folders().size(), 1u);
  // The three work folders are no longer links after the check; the recovery folder is checked
  // above only through its one quarantine folder.
  for (const char* folder : {"backups", "exports", "restore-temp"}) {
    EXPECT_FALSE(std::filesystem::is_symlink(data_dir / folder)) << folder;
  }
  // A backup made afterwards must land in the program's own folder, leaving the linked target
  // unchanged.
  EXPECT_TRUE(create_backup(checked.storage, true));
  EXPECT_EQ(contents_under(outside), before);
}

TEST(QuickCheck, ReportsTheAnswerOrTheLibrarysError) {
  TempDir temp;
  write_bytes(temp.path() / "noise.db", random_bytes(8192, 8));
  // The noise file fails with the library's message in the program's formatted text; the sound
  // file below passes.
  auto noise = quick_check_database(temp.path() / "noise.db");
  ASSERT_FALSE(noise);
  EXPECT_EQ(format_storage_error(noise.error()), "数据库错误：不是数据库文件");

  std::string healthy = sound_database_bytes(temp.path() / "scratch", "x");
  write_bytes(temp.path() / "sound.db", healthy);
  EXPECT_TRUE(quick_check_database(temp.path() / "sound.db"));
}

}  // namespace
}  // namespace pinlet::storage
