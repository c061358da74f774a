/*
 * Runs the program's snapshot commands through the real command table over a real storage state,
 * the way the page calls them. The SnapshotCommands fixture sets a fixed startup health, opens
 * storage in a temporary folder and manages it. start() builds an invocation whose spawn runs each
 * body on a detached thread and whose responder fulfils a promise, so tests can wait on futures
 * while holding the storage lock themselves. Tests cover save and load, the first load answered
 * from text kept at setup, revision bases for saving changes, lock order, error texts, log lines,
 * closing and timing marks.
 */
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "commands/dispatcher.hpp"
#include "diagnostics/event_log.hpp"
#include "lib/shortcuts.hpp"
#include "storage/backups.hpp"
#include "storage/load.hpp"
#include "storage/save.hpp"
#include "storage/storage_state.hpp"
#include "test_support.hpp"

namespace pinlet::commands {
namespace {

using namespace storage::testing;
using shell::Json;

// The program's command table over a real storage state; tasks run on threads of their own.
class SnapshotCommands : public ::testing::Test {
 protected:
  TempDir temp;
  std::shared_ptr<storage::StorageState> state;
  shell::ManagedState managed;

  // The health is fixed here rather than produced by a check; StartupHealthIsTheRecordOfSetup
  // expects these values back unchanged.
  SnapshotCommands() {
    storage::StartupHealth health;
    health.previous_exit_unclean = true;
    health.database_status = storage::DatabaseStatus::RestoredBackup;
    health.recovered_backup = "pinlet-auto-20240101-000000-000.db";
    health.quarantined_database = (temp.path() / "recovery" / "corrupt-x").string();
    state = std::make_shared<storage::StorageState>(temp.path(), health, open_or_fail(temp.path()));
    // Commands find the storage state through the managed state, which each invocation points at.
    managed.manage(state);
  }

  // Starts the call; the future holds its one answer.
  std::future<CommandOutcome> start(const std::string& command, Json payload = Json::object(),
                                    shell::CallTiming timing = {}) {
    // The promise is shared with the responder, which may answer on the spawned thread after start
    // has returned.
    auto answer = std::make_shared<std::promise<CommandOutcome>>();
    shell::Invocation call;
    call.command = command;
    call.payload = std::move(payload);
    call.timing = timing;
    call.state = &managed;
    // Each body runs on its own detached thread, so a body waiting for the storage lock never
    // blocks the test thread that holds it.
    call.spawn = [](std::function<void()> task) { std::thread(std::move(task)).detach(); };
    call.responder = shell::Responder([answer](CommandOutcome outcome) { answer->set_value(std::move(outcome)); });
    // true means the command table took the call; the answer itself arrives later through the
    // responder.
    EXPECT_TRUE(invoke_handler(program_commands(), std::move(call)));
    return answer->get_future();
  }

  CommandOutcome answer_of(const std::string& command, Json payload = Json::object()) {
    // get blocks until the responder has answered.
    return start(command, std::move(payload)).get();
  }

  // A load's answer without the name of what it read.
  static CommandOutcome snapshot_of(CommandOutcome loaded) {
    // Erases storedRevision so a load compares equal to the plain snapshot JSON; errors and
    // non-objects pass through unchanged.
    if (loaded && loaded->is_object()) loaded->erase("storedRevision");
    return loaded;
  }

  CommandOutcome reload() { return snapshot_of(answer_of("load_snapshot")); }

  Json snapshot_json(const storage::AppSnapshot& snapshot) { return Json::parse(json_of(snapshot)); }

  // As setup does: `snapshot` kept as read now.
  void keep_for_first_load(const storage::AppSnapshot& snapshot) {
    // The write mark taken under the lock ties the kept text to the database as it stands. Two
    // tests below expect any later write, from either connection, to make the first load read the
    // database.
    auto storage = storage::lock_storage(*state);
    ASSERT_TRUE(storage);
    auto now = storage::write_mark(**storage);
    ASSERT_TRUE(now);
    storage::keep_for_first_load(**storage, *now, storage::first_load_text(snapshot));
  }

  // The small snapshot with `count` copies of its to-do, in stored order by their ids' numbers.
  static storage::AppSnapshot with_todos(std::size_t count) {
    storage::AppSnapshot snapshot = small_snapshot();
    snapshot.todos.resize(count, snapshot.todos.at(0));
    for (std::size_t n = 0; n < count; ++n) {
      snapshot.todos[n].id = "todo-" + std::to_string(n);
      snapshot.todos[n].sort_order = static_cast<std::int64_t>(n);
    }
    return snapshot;
  }

  // A save's answer: the name of what the database then holds.
  static std::string revision_of(const CommandOutcome& answer) {
    // On a wrong answer, the failure message shows the JSON or the error text.
    EXPECT_TRUE(answer && answer->is_string()) << (answer ? answer->dump() : answer.error());
    return answer && answer->is_string() ? answer->get<std::string>() : "";
  }

  std::string save(const storage::AppSnapshot& snapshot) {
    return revision_of(answer_of("save_snapshot", {{"snapshot", snapshot_json(snapshot)}}));
  }

  CommandOutcome save_changes(const storage::AppSnapshot& before, const storage::AppSnapshot& after,
                              const std::string& base) {
    // The payload carries the changed records as a snapshot, removed ids for to-dos and tags only,
    // and the revision the changes apply onto.
    auto changes = changes_between(before, after);
    Json removed = Json::object();
    removed["todos"] = changes.removed.todos;
    removed["tags"] = changes.removed.tags;
    return answer_of("save_snapshot_changes",
                     {{"changes", {{"changed", snapshot_json(changes.changed)}, {"removed", removed}}}, {"base", base}});
  }

  std::vector<Json> log_lines() {
    std::vector<Json> lines;
    // The log holds one JSON object per line.
    std::istringstream text(read_bytes(diagnostics::logs_dir(temp.path()) / "pinlet.log"));
    for (std::string line; std::getline(text, line);) lines.push_back(Json::parse(line));
    return lines;
  }
};

TEST_F(SnapshotCommands, SaveThenLoadReturnsTheSavedSnapshot) {
  storage::AppSnapshot snapshot = small_snapshot();
  EXPECT_FALSE(save(snapshot).empty());
  EXPECT_EQ(reload(), CommandOutcome(snapshot_json(snapshot)));
  // A successful save writes nothing to the log.
  EXPECT_TRUE(log_lines().empty());
}

// What setup read is kept as text for the page's first load. Kept here: a snapshot the database
// does not hold, to tell which answer came.
TEST_F(SnapshotCommands, OnlyTheFirstLoadAnswersTheTextKeptAtStart) {
  storage::AppSnapshot stored = small_snapshot();
  ASSERT_FALSE(save(stored).empty());
  storage::AppSnapshot read_at_start = small_snapshot();
  // The kept snapshot differs from the stored one only in this title, so the answer shows which
  // was read.
  read_at_start.todos[0].title = "读取时的样子";
  keep_for_first_load(read_at_start);
  CommandOutcome first = answer_of("load_snapshot");
  ASSERT_TRUE(first && first->contains("storedRevision"));  // the kept text names what it was read from too
  EXPECT_EQ(snapshot_of(first), CommandOutcome(snapshot_json(read_at_start)));
  // The second load reads the database: the kept text answers once.
  EXPECT_EQ(reload(), CommandOutcome(snapshot_json(stored)));
  // Keeping text again after the first load is ignored, so the next load still reads the database.
  keep_for_first_load(read_at_start);  // after the first load: not kept
  EXPECT_EQ(reload(), CommandOutcome(snapshot_json(stored)));
}

// With more to-dos than its first part carries, the first load answers the snapshot with the first
// of them and counts the others; the rest comes once, in stored order, and both are one reading.
TEST_F(SnapshotCommands, AFirstLoadOfManyToDosComesInTwoPartsOfOneReading) {
  storage::AppSnapshot stored = with_todos(storage::first_load_todos + 2);
  ASSERT_FALSE(save(stored).empty());
  keep_for_first_load(stored);
  CommandOutcome first = answer_of("load_snapshot");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->at("todosToCome"), 2);
  ASSERT_EQ(first->at("todos").size(), storage::first_load_todos);
  EXPECT_EQ(first->at("todos").back().at("id"), "todo-" + std::to_string(storage::first_load_todos - 1));
  const Json whole = snapshot_json(stored);
  // The rest is the stored to-dos from index first_load_todos on, in stored order.
  const Json rest(whole.at("todos").begin() + static_cast<std::ptrdiff_t>(storage::first_load_todos),
                  whole.at("todos").end());
  EXPECT_EQ(answer_of("load_snapshot_rest"), CommandOutcome(rest));
  EXPECT_FALSE(answer_of("load_snapshot_rest"));  // once
}

// A page that loads again (after its process crashed) gets the snapshot whole, and any rest kept
// for the page before it goes.
TEST_F(SnapshotCommands, ALoadAfterTheFirstPartIsWholeAndTheRestIsGone) {
  storage::AppSnapshot stored = with_todos(storage::first_load_todos + 1);
  ASSERT_FALSE(save(stored).empty());
  keep_for_first_load(stored);
  ASSERT_TRUE(answer_of("load_snapshot"));
  // A second load answers whole and drops the rest, so the rest call after it fails.
  EXPECT_EQ(reload(), CommandOutcome(snapshot_json(stored)));
  EXPECT_FALSE(answer_of("load_snapshot_rest"));
}

TEST_F(SnapshotCommands, AWriteBetweenTheTwoPartsOfTheFirstLoadRefusesTheRest) {
  storage::AppSnapshot stored = with_todos(storage::first_load_todos + 1);
  ASSERT_FALSE(save(stored).empty());
  keep_for_first_load(stored);
  ASSERT_TRUE(answer_of("load_snapshot"));
  // A second connection writes between the two parts. The rest no longer belongs to the first
  // part's reading and is refused with the read-failure text.
  auto other = storage::open_storage(temp.path());
  ASSERT_TRUE(other);
  ASSERT_TRUE(storage::save_all(*other, small_snapshot()));
  CommandOutcome rest = answer_of("load_snapshot_rest");
  ASSERT_FALSE(rest);
  EXPECT_NE(rest.error().find("读取数据失败"), std::string::npos);
}

// The first-run snapshot is stored by nobody: its changes alone would leave out what the page
// did not change (the first-run note), so the page's first save must send it whole.
TEST_F(SnapshotCommands, TheFirstRunSnapshotOfAnEmptyDatabaseIsNoBaseForChanges) {
  // A load on the empty database has a null storedRevision, so it gives no base for changes; the
  // first-run snapshot still carries one note.
  CommandOutcome loaded = answer_of("load_snapshot");
  ASSERT_TRUE(loaded && loaded->contains("storedRevision"));
  EXPECT_TRUE(loaded->at("storedRevision").is_null());
  EXPECT_EQ(snapshot_of(loaded)->at("notes").size(), 1u);
}

TEST_F(SnapshotCommands, AWriteAfterTheStartUpReadingMakesTheFirstLoadReadTheDatabase) {
  // The save after keeping makes the kept text out of date, so the first load reads the database
  // and returns the later title.
  keep_for_first_load(small_snapshot());
  storage::AppSnapshot stored = small_snapshot();
  stored.todos[0].title = "后来保存的";
  ASSERT_FALSE(save(stored).empty());
  EXPECT_EQ(reload(), CommandOutcome(snapshot_json(stored)));
}

TEST_F(SnapshotCommands, AnotherConnectionsWriteAfterTheStartUpReadingMakesTheFirstLoadReadTheDatabase) {
  keep_for_first_load(small_snapshot());
  storage::AppSnapshot stored = small_snapshot();
  stored.todos[0].title = "别处保存的";
  // The same happens with a write through a separate storage connection instead of the command.
  auto other = storage::open_storage(temp.path());
  ASSERT_TRUE(other);
  ASSERT_TRUE(storage::save_all(*other, stored));
  EXPECT_EQ(reload(), CommandOutcome(snapshot_json(stored)));
}

TEST_F(SnapshotCommands, LoadWaitsForTheSaveThatHoldsTheLock) {
  std::future<CommandOutcome> load;
  storage::AppSnapshot snapshot = small_snapshot();
  {
    // The test thread holds the lock while the load runs on its own thread. The 50 ms wait timing
    // out shows the load is waiting; once the lock is released, it returns what the save under the
    // lock wrote.
    auto storage = storage::lock_storage(*state);
    ASSERT_TRUE(storage);
    load = start("load_snapshot");
    EXPECT_EQ(load.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    ASSERT_TRUE(storage::save_all(**storage, snapshot));
  }
  EXPECT_EQ(snapshot_of(load.get()), CommandOutcome(snapshot_json(snapshot)));
}

TEST_F(SnapshotCommands, FailedSaveAnswersTheStorageTextAndLogsIt) {
  storage::AppSnapshot snapshot = small_snapshot();
  // A tag id that names no tag breaks a foreign key: the page gets the program's text and the log
  // gets the library's words.
  snapshot.todos[0].tag_ids = {"nowhere"};
  EXPECT_EQ(answer_of("save_snapshot", {{"snapshot", snapshot_json(snapshot)}}),
            CommandOutcome(std::unexpected("数据库错误：数据之间的关联不完整")));
  auto lines = log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["event"], "storage.save_failed");
  // The page reads Chinese; the library's own words stay in the log.
  EXPECT_EQ(lines[0]["context"],
            Json({{"errorKind", "storage"}, {"words", "数据库错误：FOREIGN KEY constraint failed"}}));
}

// One row per id: a save naming an id twice would keep one record and report success.
TEST_F(SnapshotCommands, SaveWithARepeatedIdIsRefusedAndChangesNothing) {
  storage::AppSnapshot stored = small_snapshot();
  ASSERT_FALSE(save(stored).empty());
  using Repeat = std::function<void(storage::AppSnapshot&)>;
  // Each case repeats one id in one collection; the first string is that collection's name as the
  // refusal text gives it.
  const std::pair<std::string, Repeat> cases[] = {
      {"分类", [](auto& s) { s.categories.push_back(s.categories[0]); }},
      {"快速添加预设", [](auto& s) { s.quick_add_presets = {with_id<storage::QuickAddPreset>("p"), with_id<storage::QuickAddPreset>("p")}; }},
      {"筛选方案", [](auto& s) { s.saved_filters = {with_id<storage::SavedFilter>("f"), with_id<storage::SavedFilter>("f")}; }},
      {"高级提醒", [](auto& s) { s.advanced_reminders = {with_id<storage::AdvancedReminder>("r"), with_id<storage::AdvancedReminder>("r")}; }},
      {"待办", [](auto& s) { s.todos.push_back(todo("t1", "另一件事")); }},
      {"便签", [](auto& s) { s.notes = {with_id<storage::NoteRecord>("n"), with_id<storage::NoteRecord>("n")}; }},
      {"标签", [](auto& s) { s.tags.push_back(tag("g1", "别的")); }},
      {"待办模板", [](auto& s) { s.templates = {with_id<storage::TodoTemplate>("m"), with_id<storage::TodoTemplate>("m")}; }},
  };
  for (const auto& [collection, repeat] : cases) {
    storage::AppSnapshot changed = small_snapshot();
    // The title change means any save that went through would show in the reload at the end.
    changed.todos[0].title = "changed";
    repeat(changed);
    EXPECT_EQ(answer_of("save_snapshot", {{"snapshot", snapshot_json(changed)}}),
              CommandOutcome(std::unexpected("数据格式错误：" + collection + "包含重复 ID")));
  }
  // After every refusal, the database still holds the first saved snapshot.
  EXPECT_EQ(reload(), CommandOutcome(snapshot_json(stored)));
}

TEST_F(SnapshotCommands, FailedAutomaticBackupFailsTheSaveButKeepsTheData) {
  // A file where the backups folder should be makes the automatic backup fail; the daily schedule
  // setting asks for one on save.
  write_bytes(storage::backups_dir(temp.path()), "a file where the folder should be");
  storage::AppSnapshot snapshot = small_snapshot();
  snapshot.settings = {{"backupSchedule", "daily"}};
  CommandOutcome saved = answer_of("save_snapshot", {{"snapshot", snapshot_json(snapshot)}});
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("文件错误：")) << saved.error();
  auto lines = log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["event"], "storage.save_failed");
  EXPECT_EQ(lines[0]["context"]["errorKind"], "storage");
  // The answer was an error, yet the data was written: the snapshot reloads as sent.
  EXPECT_EQ(reload(), CommandOutcome(snapshot_json(snapshot)));

  std::filesystem::remove(storage::backups_dir(temp.path()));  // the retry makes the backup
  EXPECT_FALSE(save(snapshot).empty());
  // With the folder name free again, the retried save makes exactly one backup.
  EXPECT_EQ(storage::scan_backups(temp.path())->size(), 1u);
}

TEST_F(SnapshotCommands, ClosingTheStorageLeavesEverythingInTheDatabaseFileAlone) {
  storage::AppSnapshot snapshot = small_snapshot();
  ASSERT_FALSE(save(snapshot).empty());
  const auto database = storage::database_path(temp.path());
  // The save leaves a non-empty -wal, so the close below has something to fold into the database
  // file.
  ASSERT_GT(std::filesystem::file_size(database.string() + "-wal"), 0u);

  storage::close_storage(*state);
  // After close the -wal and -shm are gone, so copying the main file alone carries all the data,
  // as the end of the test checks.
  EXPECT_FALSE(std::filesystem::exists(database.string() + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(database.string() + "-shm"));
  // A closed storage answers every load with kStorageUnavailable.
  EXPECT_EQ(answer_of("load_snapshot"), CommandOutcome(std::unexpected(std::string(storage::kStorageUnavailable))));
  storage::close_storage(*state);  // a second end changes nothing

  TempDir copy;
  std::filesystem::copy_file(database, storage::database_path(copy.path()));
  storage::Storage alone = open_or_fail(copy.path());
  EXPECT_EQ(json_of(*storage::load_all(alone)), json_of(snapshot));
}

TEST_F(SnapshotCommands, SaveWithoutItsArgumentIsRejectedBeforeTheLock) {
  // While the lock is held, a body that tried to lock would never answer. answer_of returning
  // shows the argument check runs first, and no log folder is created for the refusal.
  auto storage = storage::lock_storage(*state);  // would block a body that tried to lock
  ASSERT_TRUE(storage);
  auto answer = answer_of("save_snapshot", Json::object());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "invalid args `snapshot` for command `save_snapshot`: missing required key snapshot");
  EXPECT_FALSE(std::filesystem::exists(diagnostics::logs_dir(temp.path())));
}

TEST_F(SnapshotCommands, AnExceptionInsideTheLockMakesStorageUnavailableForTheRun) {
  // An exception while the lock guard is held leaves storage unavailable: loads and saves both
  // fail, and the loop shows they stay failed on repeat.
  EXPECT_THROW(
      {
        auto storage = storage::lock_storage(*state);
        throw std::logic_error("internal check failed");
      },
      std::logic_error);
  const CommandOutcome unavailable = std::unexpected("数据存储暂时不可用");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(answer_of("load_snapshot"), unavailable);
    EXPECT_EQ(answer_of("save_snapshot", {{"snapshot", snapshot_json(small_snapshot())}}), unavailable);
  }
  // get_startup_health still answers from the health record while storage is unavailable.
  EXPECT_EQ(answer_of("get_startup_health")->at("databaseStatus"), "restored_backup");
}

TEST_F(SnapshotCommands, ASaveCarryingThePagesTimingMarksLogsWhereItsTimeWent) {
  using namespace std::chrono_literals;
  auto now = shell::CallTiming::Clock::now();
  // Worked from these marks: page copy 40 - 30 = 10 ms, message 30 - 18 = 12 ms, parse 18 - 12 = 6
  // ms. recordsMs is expected to be at least the 12 ms since parsed.
  shell::CallTiming timing{.page_started = now - 40ms, .page_posted = now - 30ms, .received = now - 18ms,
                           .parsed = now - 12ms};
  ASSERT_FALSE(revision_of(start("save_snapshot", {{"snapshot", snapshot_json(small_snapshot())}}, timing).get()).empty());
  auto lines = log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["event"], "debug.save_timing");
  const Json& parts = lines[0]["context"];
  EXPECT_EQ(parts["pageCopyMs"], 10.0);
  EXPECT_EQ(parts["messageMs"], 12.0);
  EXPECT_EQ(parts["parseMs"], 6.0);
  EXPECT_GE(parts["recordsMs"].get<double>(), 12.0);
  EXPECT_GT(parts["writeMs"].get<double>(), 0.0);
}

// With no shortcuts managed, unavailableShortcuts is an empty array.
TEST_F(SnapshotCommands, StartupHealthIsTheRecordOfSetup) {
  EXPECT_EQ(answer_of("get_startup_health"),
            CommandOutcome(Json({{"previousExitUnclean", true},
                                 {"databaseStatus", "restored_backup"},
                                 {"recoveredBackup", "pinlet-auto-20240101-000000-000.db"},
                                 {"quarantinedDatabase", (temp.path() / "recovery" / "corrupt-x").string()},
                                 {"legacyImportFailure", nullptr},
                                 {"unavailableShortcuts", Json::array()}})));
}

TEST_F(SnapshotCommands, StartupHealthNamesTheShortcutsThatCouldNotBeGrabbed) {
  // Managing an UnavailableShortcuts list adds its names to the health answer.
  managed.manage(std::make_shared<UnavailableShortcuts>(UnavailableShortcuts{{"Ctrl + Shift + Space"}}));
  EXPECT_EQ(answer_of("get_startup_health")->at("unavailableShortcuts"), Json({"Ctrl + Shift + Space"}));
}

// Changes are stored only onto what the page's last save left; anything written since makes
// the page send its whole snapshot again.
TEST_F(SnapshotCommands, ChangesAreStoredOnlyOntoThePagesLastSave) {
  // Starting from the small snapshot, second renames the first to-do and drops the last one, and
  // third drops the last tag.
  storage::AppSnapshot first = small_snapshot(), second = first, third = first;
  second.todos[0].title = "买酸奶";
  second.todos.pop_back();
  third.tags.pop_back();
  std::string base = save(first);
  // A save of changes answers a new revision, different from the base it applied onto.
  std::string next = revision_of(save_changes(first, second, base));
  EXPECT_NE(next, base);
  EXPECT_EQ(reload(), CommandOutcome(snapshot_json(second)));

  const CommandOutcome stale = std::unexpected("数据已在别处更改，需要完整保存");
  // base is older than next, so changes onto it are refused with the stale text.
  EXPECT_EQ(save_changes(second, third, base), stale);  // an older base
  {
    // A write under the lock after next makes next stale as well, and the reload shows the whole
    // first snapshot.
    auto storage = storage::lock_storage(*state);  // another writer, a restore say
    ASSERT_TRUE(storage::save_all(**storage, first));
  }
  EXPECT_EQ(save_changes(second, third, next), stale);
  EXPECT_EQ(reload(), CommandOutcome(snapshot_json(first)));
  EXPECT_TRUE(log_lines().empty());

  // A load names what it read as a base too, as long as nothing writes after it.
  CommandOutcome loaded = answer_of("load_snapshot");
  ASSERT_TRUE(loaded && loaded->contains("storedRevision"));
  // A load's storedRevision serves as a base while nothing writes after it.
  std::string read = revision_of(CommandOutcome(loaded->at("storedRevision")));
  EXPECT_NE(revision_of(save_changes(first, second, read)), "");
  EXPECT_EQ(reload(), CommandOutcome(snapshot_json(second)));
  read = revision_of(CommandOutcome(answer_of("load_snapshot")->at("storedRevision")));
  {
    auto storage = storage::lock_storage(*state);
    ASSERT_TRUE(storage::save_all(**storage, first));
  }
  EXPECT_EQ(save_changes(second, third, read), stale);

  // Changes without changed are refused with an argument error that names the missing key.
  auto malformed = answer_of("save_snapshot_changes", {{"changes", {{"removed", Json::object()}}}, {"base", base}});
  EXPECT_EQ(malformed, CommandOutcome(std::unexpected(
                           "invalid args `changes` for command `save_snapshot_changes`: changes: missing key changed")));
}

}  // namespace
}  // namespace pinlet::commands
