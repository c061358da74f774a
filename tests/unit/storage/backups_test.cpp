/*
 * Exercises the backup folder of a data directory. create_backup copies the database into
 * backups_dir under a pinlet- or pinlet-auto- name, scan_backups lists its .db files newest first
 * by modification time, and resolve_backup turns a bare listed name back into a path. The Backups
 * fixture opens a Storage in a fresh TempDir for each test and plants files with chosen ages to
 * drive that order. Other tests cover write_whole and write_file refusing to follow links, the
 * settings rules for schedule, retention and when a backup is due, RFC 3339 parsing, and the
 * automatic backup save_all runs after its commit, with its pruning and its reported failure.
 */
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "storage/auto_backup.hpp"
#include "storage/backups.hpp"
#include "storage/file_io.hpp"
#include "storage/first_run.hpp"
#include "storage/load.hpp"
#include "storage/save.hpp"
#include "test_support.hpp"

namespace pinlet::storage {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// Each test gets its own temporary data directory with a storage already opened in it, so backups
// always start absent.
class Backups : public ::testing::Test {
 protected:
  TempDir temp;
  // Declared after temp so the directory exists before open_or_fail runs; the two members are
  // built in declaration order.
  Storage storage = open_or_fail(temp.path());

  std::filesystem::path backups() const { return backups_dir(temp.path()); }

  // A file in backups with the given modification time, `age` before now.
  void plant(const std::string& name, std::chrono::seconds age) {
    // The folder may not exist yet in a fresh directory, and write_bytes needs it.
    std::filesystem::create_directories(backups());
    write_bytes(backups() / name, "x");
    // Back-dating the modification time is what orders the listing, since scan_backups sorts on
    // it; an age of 0s makes the newest file.
    std::filesystem::last_write_time(backups() / name, std::filesystem::file_time_type::clock::now() - age);
  }

  // Names as scan_backups returns them; a failed scan is flagged by the EXPECT but still yields an
  // empty list so a test can go on comparing.
  std::vector<std::string> listed_names() {
    auto listed = scan_backups(temp.path());
    EXPECT_TRUE(listed.has_value());
    std::vector<std::string> names;
    for (const BackupInfo& backup : listed.value_or(std::vector<BackupInfo>{})) names.push_back(backup.name);
    return names;
  }
};

// An automatic copy takes the pinlet-auto- prefix and a manual one none, each followed by a date,
// a time and milliseconds.
TEST_F(Backups, CreateNamesTheFileByKindAndStamp) {
  auto automatic = create_backup(storage, true);
  auto manual = create_backup(storage, false);
  ASSERT_TRUE(automatic && manual);
  EXPECT_TRUE(std::regex_match(automatic->filename().string(), std::regex(R"(pinlet-auto-\d{8}-\d{6}-\d{3}\.db)")));
  EXPECT_TRUE(std::regex_match(manual->filename().string(), std::regex(R"(pinlet-\d{8}-\d{6}-\d{3}\.db)")));
  EXPECT_EQ(automatic->parent_path(), backups());
  // Exactly two entries means the copies left no partial or side file in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(backups()), {}), 2) << "nothing but the two copies";
}

// Two saves are made so the copy can be shown to hold the second title, not the first.
TEST_F(Backups, CopyHoldsTheLastSaveAndTheDatabaseFilesTime) {
  AppSnapshot snapshot = small_snapshot();
  ASSERT_TRUE(save_all(storage, snapshot));
  snapshot.todos[0].title = "第二次";
  ASSERT_TRUE(save_all(storage, snapshot));

  auto backup = create_backup(storage, false);
  ASSERT_TRUE(backup);
  auto copy = open_connection(*backup);
  ASSERT_TRUE(copy);
  EXPECT_EQ(sqlite::first_text(copy->get(), "SELECT title FROM todos WHERE id='t1'"), "第二次");
  // The copy keeps the main file's modification time rather than the time it was written.
  EXPECT_EQ(std::filesystem::last_write_time(*backup),
            std::filesystem::last_write_time(database_path(temp.path())));
}

// A backup is the main file alone: one read where it lies, by the start-up's check of backups or
// by any database tool, leaves no -wal or -shm beside it.
TEST_F(Backups, ABackupReadWhereItLiesLeavesNothingBesideIt) {
  ASSERT_TRUE(save_all(storage, small_snapshot()));
  auto backup = create_backup(storage, false);
  ASSERT_TRUE(backup);
  {
    auto reader = open_connection(*backup);
    ASSERT_TRUE(reader);
    // With the checkpoint on close turned off, a copy left in WAL mode would keep a -wal file
    // after this reader closes, so the count of one below only holds if the copy is a single plain
    // file.
    sqlite3_db_config(reader->get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    EXPECT_EQ(sqlite::first_text(reader->get(), "SELECT title FROM todos WHERE id='t1'"), "买牛奶");
  }
  // The listing shows just the copy, with nothing from the read beside it.
  EXPECT_EQ(listed_names(), std::vector<std::string>{backup->filename().string()});
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(backups()), {}), 1);
}

// Only names ending in lower-case .db are listed: b.DB, notes.txt and a.db-wal are dropped. The
// rest come newest first, auto-new at 1h, before-schema at 2h, old at 3h.
TEST_F(Backups, ScanListsOnlyDbFilesNewestFirst) {
  // Scanning a directory with no backups folder succeeds with an empty list rather than failing.
  EXPECT_TRUE(listed_names().empty());  // no folder yet
  plant("old.db", 3h);
  plant("b.DB", 0s);
  plant("notes.txt", 0s);
  plant("a.db-wal", 0s);
  plant("pinlet-auto-new.db", 1h);
  plant("pinlet-before-schema-2-20200101-000000.db", 2h);
  EXPECT_EQ(listed_names(), (std::vector<std::string>{"pinlet-auto-new.db", "pinlet-before-schema-2-20200101-000000.db",
                                                      "old.db"}));
  auto listed = scan_backups(temp.path());
  ASSERT_TRUE(listed);
  // Only the pinlet-auto- name counts as automatic; the before-schema safety copy does not.
  EXPECT_TRUE((*listed)[0].automatic);
  EXPECT_FALSE((*listed)[1].automatic);
  // One byte, because plant writes a single character.
  EXPECT_EQ((*listed)[0].size_bytes, 1u);
  // The JSON form carries name, createdAt, sizeBytes and automatic, in that order, with createdAt
  // taken from the info itself.
  EXPECT_EQ(backup_info_json((*listed)[0]).dump(),
            R"({"name":"pinlet-auto-new.db","createdAt":")" + (*listed)[0].created_at +
                R"(","sizeBytes":1,"automatic":true})");
}

// A name is accepted only if it is a plain name of an existing regular .db file directly in
// backups: no separators of either kind, no dot names, no changed case or suffix, no directory,
// link or missing file, no absolute path.
TEST_F(Backups, ResolveAcceptsOnlyABareExistingFileName) {
  plant("pinlet-1.db", 0s);
  std::filesystem::create_directories(backups() / "folder.db");
  std::filesystem::create_symlink(temp.path() / "pinlet.db", backups() / "link.db");
  auto resolved = resolve_backup(temp.path(), "pinlet-1.db");
  ASSERT_TRUE(resolved);
  EXPECT_EQ(*resolved, backups() / "pinlet-1.db");
  // The string built with length 13 keeps its embedded NUL, so the name is refused, not cut short
  // at the NUL into a valid one.
  for (const std::string& name : std::vector<std::string>{"", ".", "..", "../pinlet.db", "sub/pinlet-1.db", "..\\pinlet.db", "pinlet-1.DB",
                           "pinlet-1.db.bak", "missing.db", "folder.db", "link.db", std::string("pinlet-1.db\0x", 13),
                           (temp.path() / "backups" / "pinlet-1.db").string()}) {
    auto refused = resolve_backup(temp.path(), name);
    ASSERT_FALSE(refused) << name;
    // The error text carries the refused name itself, even when it is empty.
    EXPECT_EQ(format_storage_error(refused.error()), "备份文件无效：" + name);
  }
}

// A backups folder that became a link while the program runs: nothing is written into it,
// listed from it or removed from it.
TEST_F(Backups, NothingGoesThroughALinkedBackupsFolder) {
  // The file outside stands for someone else's data that must not be listed, resolved or pruned
  // through the link.
  const std::filesystem::path outside = temp.path() / "elsewhere";
  std::filesystem::create_directories(outside);
  write_bytes(outside / "pinlet-auto-20240101-000000-000.db", "someone else's");
  std::filesystem::create_symlink(outside, backups());

  auto made = create_backup(storage, true);
  ASSERT_FALSE(made);
  // The refusal is a file error that names backups as a link.
  EXPECT_EQ(format_storage_error(made.error()), "文件错误：“backups”是链接，不会经由它写入或删除");
  // The scan itself succeeds but reports nothing found through the link.
  EXPECT_TRUE(listed_names().empty());
  EXPECT_FALSE(resolve_backup(temp.path(), "pinlet-auto-20240101-000000-000.db"));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(outside)) left.push_back(entry.path().filename());
  // The outside file is still there, alone, after the failed backup and the scan.
  EXPECT_EQ(left, std::vector<std::string>{"pinlet-auto-20240101-000000-000.db"});
}

// The name of a file being written is easily guessed: a link planted there is replaced, and the
// file it points to keeps its bytes.
TEST(WriteWhole, ALinkAtThePartialNameIsNotFollowed) {
  TempDir temp;
  const std::filesystem::path target = temp.path() / "pinlet-20240101-000000-000.db";
  write_bytes(temp.path() / "precious.txt", "precious");
  std::filesystem::create_symlink(temp.path() / "precious.txt", target.string() + ".partial");
  // The writer callback is handed the partial path; write_file then fills it before write_whole
  // puts it at the target name.
  auto written = write_whole(target, [](const std::filesystem::path& partial) { return write_file(partial, "copy"); });
  ASSERT_TRUE(written) << format_storage_error(written.error());
  EXPECT_EQ(read_bytes(target), "copy");
  EXPECT_EQ(read_bytes(temp.path() / "precious.txt"), "precious");
  // symlink_status rather than exists, so a dangling link left at the partial name would still be
  // found.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target.string() + ".partial")));
}

// A file written whole in one go (an import's bytes) is refused through a link in its place, and
// a new one is the user's alone.
TEST(WriteFile, RefusesALinkAndCreatesAPrivateFile) {
  TempDir temp;
  write_bytes(temp.path() / "precious.txt", "precious");
  std::filesystem::create_symlink(temp.path() / "precious.txt", temp.path() / "linked.db");
  // Writing through a link is refused, not followed to the file it names.
  EXPECT_FALSE(write_file(temp.path() / "linked.db", "copy"));
  EXPECT_EQ(read_bytes(temp.path() / "precious.txt"), "precious");

  ASSERT_TRUE(write_file(temp.path() / "new.db", "copy"));
  EXPECT_EQ(read_bytes(temp.path() / "new.db"), "copy");
  using std::filesystem::perms;
  // A newly created file is readable and writable by its owner alone, with no group or other bits.
  EXPECT_EQ(std::filesystem::status(temp.path() / "new.db").permissions() & perms::all, perms::owner_read | perms::owner_write);
}

TEST(AutoBackupRules, ScheduleRetentionAndDueTest) {
  using Json = nlohmann::json;
  // Only the exact lower-case strings daily and weekly give an interval; any other case, type or
  // missing key gives none.
  EXPECT_EQ(backup_interval({{"backupSchedule", "daily"}}), std::chrono::seconds(86400));
  EXPECT_EQ(backup_interval({{"backupSchedule", "weekly"}}), std::chrono::seconds(7 * 86400));
  for (Json settings : {Json::object(), Json{{"backupSchedule", "off"}}, Json{{"backupSchedule", "Daily"}},
                        Json{{"backupSchedule", 1}}, Json::array({"daily"}), Json()}) {
    EXPECT_EQ(backup_interval(settings), std::nullopt) << settings;
  }

  auto retention = [](Json value) { return backup_retention({{"backupRetention", value}}); };
  EXPECT_EQ(retention(3), 3u);
  // Retention is clamped to 1..30: 0 becomes 1 and 45 or the largest uint64 becomes 30.
  EXPECT_EQ(retention(0), 1u);
  EXPECT_EQ(retention(29), 29u);
  EXPECT_EQ(retention(45), 30u);
  EXPECT_EQ(retention(std::numeric_limits<std::uint64_t>::max()), 30u);
  // Negative, fractional, float-typed, text or null values fall back to the default of 10, as does
  // a missing key.
  for (Json other : {Json(-2), Json(2.5), Json(5.0), Json("5"), Json()}) EXPECT_EQ(retention(other), 10u) << other;
  EXPECT_EQ(backup_retention(Json::object()), 10u);

  auto now = Clock::now();
  auto day = std::chrono::seconds(86400);
  // No stamp, or one that does not parse, counts as due.
  EXPECT_TRUE(auto_backup_due(std::nullopt, day, now));
  EXPECT_TRUE(auto_backup_due("yesterday", day, now));
  // A stamp exactly one interval old is already due; the boundary counts.
  EXPECT_TRUE(auto_backup_due(format_rfc3339(now - day), day, now));
  EXPECT_FALSE(auto_backup_due(format_rfc3339(now - 60s), day, now));
  EXPECT_FALSE(auto_backup_due(format_rfc3339(now + 1h), day, now));  // the save counts it as now
  // The zone of the stored text does not matter.
  auto stamp = format_rfc3339(now - 2h);
  // Two hours back against a three-hour interval is not yet due.
  EXPECT_FALSE(auto_backup_due(stamp, 3h, now));
}

TEST(Rfc3339, ReadsOffsetsAndFractionsAndRefusesTheRest) {
  auto at = [](std::string_view text) { return parse_rfc3339(text); };
  ASSERT_TRUE(at("2024-05-01T12:00:00+08:00"));
  // An offset is applied when reading: 12:00 at +08:00 is the same instant as 04:00Z.
  EXPECT_EQ(at("2024-05-01T12:00:00+08:00"), at("2024-05-01T04:00:00Z"));
  // A negative offset moves the other way: 04:00:00.250 at -00:30 is 04:30:00.25Z, with fractions
  // of any length.
  EXPECT_EQ(at("2024-05-01T04:00:00.250-00:30"), at("2024-05-01T04:30:00.25Z"));
  // Refused: no zone, a space for T, an impossible date, hour 24, a dot with no digits, an offset
  // with no colon, trailing text and the empty string.
  for (auto bad : {"2024-05-01T12:00:00", "2024-05-01 12:00:00Z", "2024-02-30T00:00:00Z", "2024-05-01T24:00:00Z",
                   "2024-05-01T12:00:00.Z", "2024-05-01T12:00:00+0800", "2024-05-01T12:00:00Z ", ""}) {
    EXPECT_EQ(at(bad), std::nullopt) << bad;
  }
}

// The same fixture, with helpers for snapshots that turn on the daily schedule.
class AutoBackup : public Backups {
 protected:
  // Settings with the daily schedule and a retention that defaults to 10 but can be set to any
  // JSON value.
  AppSnapshot daily(nlohmann::json retention = 10) {
    AppSnapshot snapshot = small_snapshot();
    snapshot.settings = {{"backupSchedule", "daily"}, {"backupRetention", retention}};
    return snapshot;
  }

  // Counts only pinlet-auto- files, so manual copies and planted files do not affect it.
  std::size_t automatic_count() {
    std::size_t count = 0;
    for (const std::string& name : listed_names()) count += name.starts_with("pinlet-auto-");
    return count;
  }
};

// The first save finds no stamp, so it backs up and records last_auto_backup; a second save at
// once is not due.
TEST_F(AutoBackup, DailyBackupRunsWhenDueOnly) {
  ASSERT_TRUE(save_all(storage, daily()));
  EXPECT_EQ(automatic_count(), 1u);
  auto stamp = meta_of(storage, "last_auto_backup");
  ASSERT_TRUE(stamp && parse_rfc3339(*stamp));

  ASSERT_TRUE(save_all(storage, daily()));
  EXPECT_EQ(automatic_count(), 1u);

  // A stamp 25 hours old is past the daily interval, so the next save makes a second copy.
  ASSERT_TRUE(set_meta(storage, "last_auto_backup", format_rfc3339(Clock::now() - 25h)));
  ASSERT_TRUE(save_all(storage, daily()));
  EXPECT_EQ(automatic_count(), 2u);

  // A stamp ahead of the clock restarts the interval now, with no backup at once.
  ASSERT_TRUE(set_meta(storage, "last_auto_backup", "2099-01-01T00:00:00+00:00"));
  const auto before = Clock::now();
  ASSERT_TRUE(save_all(storage, daily()));
  EXPECT_EQ(automatic_count(), 2u);
  auto restarted = parse_rfc3339(meta_of(storage, "last_auto_backup").value_or(""));
  ASSERT_TRUE(restarted);
  // Floored to whole seconds because the rewritten stamp may carry no fraction and could otherwise
  // read as earlier than the start of the save.
  EXPECT_GE(*restarted, std::chrono::floor<std::chrono::seconds>(before));
  EXPECT_LE(*restarted, Clock::now());

  // With no schedule in the settings no backup is made, even though the stamp is unreadable and
  // would count as due.
  AppSnapshot off = small_snapshot();
  ASSERT_TRUE(set_meta(storage, "last_auto_backup", "not a time"));
  ASSERT_TRUE(save_all(storage, off));
  EXPECT_EQ(automatic_count(), 2u);
}

// Retention 3 keeps the new copy plus old0 and old1 (10h and 11h), removes old2 to old4, and keeps
// both manual files however old: five names in all.
TEST_F(AutoBackup, PruningKeepsTheNewestAutomaticBackupsAndEveryManualOne) {
  for (int i = 0; i < 5; ++i) plant("pinlet-auto-old" + std::to_string(i) + ".db", std::chrono::hours(10 + i));
  plant("pinlet-manual1.db", 100h);
  plant("pinlet-manual2.db", 200h);
  ASSERT_TRUE(save_all(storage, daily(3)));
  EXPECT_EQ(listed_names().size(), 5u);
  auto names = listed_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "pinlet-auto-old0.db"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "pinlet-auto-old1.db"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "pinlet-manual2.db"), 1);
}

// A regular file sits where the folder belongs, so the backup cannot be written after the commit.
TEST_F(AutoBackup, FailedBackupAfterTheCommitIsReportedNotReturned) {
  write_bytes(backups(), "a file where the folder should be");
  auto saved = save_all(storage, daily());
  // The save still succeeds; the failure rides along in auto_backup_failure instead of replacing
  // the result.
  ASSERT_TRUE(saved);
  ASSERT_TRUE(saved->auto_backup_failure);
  EXPECT_EQ(saved->auto_backup_failure->kind, StorageError::Kind::Io);
  // No stamp is recorded for a backup that failed, so the next save tries again.
  EXPECT_EQ(meta_of(storage, "last_auto_backup"), std::nullopt);
  auto loaded = load_all(storage);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->todos.size(), 2u);
}

}  // namespace
}  // namespace pinlet::storage
