// A process that saves changing snapshots, whole or only their changes, with a backup after
// every third save, is killed at random moments; every time, the next start must find the
// database sound and holding exactly one committed snapshot, every listed backup sound, and
// nothing half-written left behind.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "storage/backups.hpp"
#include "storage/load.hpp"
#include "storage/recovery.hpp"
#include "storage/save.hpp"
#include "test_support.hpp"

namespace pinlet::storage {
namespace {

using namespace testing;

// Snapshot number `n`, in the order and form a load returns it. Successive snapshots add and
// remove to-dos, boards and links, and rotate the tag names (tags swap names every time).
AppSnapshot generation(int n) {
  AppSnapshot s;
  s.schema_version = 8;
  s.categories = {board("c0", "待办", 1, 0)};
  for (int b = 1; b <= n % 3; ++b) s.categories.push_back(board("c" + std::to_string(b), "便签", 0, b));
  const char* names[] = {"红", "绿", "蓝"};
  for (int g = 0; g < 3; ++g) s.tags.push_back(tag("g" + std::to_string(g), names[(g + n) % 3], g));
  int todos = 5 + n % 7;
  for (int k = 0; k < todos; ++k) {
    TodoRecord t = todo("t" + std::to_string(k), "第 " + std::to_string(n) + " 代 " + std::to_string(k));
    t.sort_order = k;
    for (int g = 0; g < 3; ++g) {
      if ((n + k + g) % 2 == 0) t.tag_ids.push_back("g" + std::to_string(g));
    }
    t.steps = {{"s", std::to_string(n), n % 2 == 0}};
    s.advanced_reminders.push_back({"r" + std::to_string(k), t.id, "2024-06-" + std::to_string(10 + k), "custom", "",
                                    std::nullopt, std::nullopt, 0, "scheduled", std::nullopt, std::nullopt,
                                    std::to_string(k), std::to_string(n)});
    s.todos.push_back(std::move(t));
  }
  s.settings = {{"generation", n}};
  return s;
}

int generation_of(const AppSnapshot& loaded) {
  auto found = loaded.settings.is_object() ? loaded.settings.find("generation") : loaded.settings.end();
  return found == loaded.settings.end() ? 0 : found->get<int>();  // 0: nothing committed yet
}

// The child: continue from what is stored, report each committed number on the pipe, and the
// start of each backup as the negated number of the save it copies.
[[noreturn]] void save_forever(const std::filesystem::path& data_dir, int report) {
  auto storage = open_storage(data_dir);
  if (!storage) _exit(2);
  auto loaded = load_all(*storage);
  if (!loaded) _exit(3);
  auto send = [&](int value) {
    if (write(report, &value, sizeof value) != sizeof value) _exit(5);
  };
  for (int n = generation_of(*loaded) + 1;; ++n) {
    // Every other save sends only what changed since the one before, as the page does.
    bool whole = n == 1 || n % 2 == 1;
    auto saved = whole ? save_all(*storage, generation(n))
                       : save_changes(*storage, changes_between(generation(n - 1), generation(n)));
    if (!saved) _exit(4);
    send(n);
    if (n % 3 != 0) continue;
    send(-n);
    if (!create_backup(*storage, false)) _exit(6);
  }
}

int next_report(int report) {
  int value = 0;
  return read(report, &value, sizeof value) == sizeof value ? value : 0;
}

// The highest committed number reported until the pipe closes.
int last_committed(int report, int so_far) {
  for (int value; (value = next_report(report)) != 0;) so_far = std::max(so_far, value);
  return so_far;
}

// Every entry of backups is a listed backup that opens, passes the quick check and holds to-dos.
void expect_only_sound_backups(const std::filesystem::path& data_dir, int kill_number) {
  auto listed = scan_backups(data_dir);
  ASSERT_TRUE(listed) << listed.error().detail;
  std::error_code missing;
  auto entries = std::distance(std::filesystem::directory_iterator(backups_dir(data_dir), missing), {});
  ASSERT_EQ(static_cast<std::size_t>(entries), listed->size()) << "kill " << kill_number << ": files beside the backups";
  for (const BackupInfo& backup : *listed) {
    const std::filesystem::path file = backups_dir(data_dir) / backup.name;
    auto checked = quick_check_database(file);
    ASSERT_TRUE(checked) << "kill " << kill_number << ": " << backup.name << ": " << checked.error().detail;
    auto copy = open_connection(file);
    ASSERT_TRUE(copy);
    auto todos = sqlite::first_integer(copy->get(), "SELECT COUNT(*) FROM todos");
    ASSERT_GT(todos.value_or(0), 0) << "kill " << kill_number << ": " << backup.name << " is empty";
  }
}

TEST(Crash, EveryKillLeavesExactlyOneCommittedSnapshotAndSoundBackups) {
  TempDir temp;
  std::mt19937 random(20240501);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  std::uniform_int_distribution<int> backup_delay_us(0, 1500);
  int committed = 0;
  constexpr int kKills = 100;
  for (int kill_number = 0; kill_number < kKills; ++kill_number) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipe_ends[0]);
      save_forever(temp.path(), pipe_ends[1]);
    }
    close(pipe_ends[1]);
    // Kill at a random moment once the saver is saving, however fast this machine is; every
    // other kill lands soon after a backup has begun, where the copy is being written.
    int reported = next_report(pipe_ends[0]);
    ASSERT_GT(reported, 0);
    if (kill_number % 2 == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    } else {
      for (int value; (value = next_report(pipe_ends[0])) > 0;) reported = value;
      std::this_thread::sleep_for(std::chrono::microseconds(backup_delay_us(random)));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself with " << WEXITSTATUS(status);
    reported = last_committed(pipe_ends[0], reported);
    close(pipe_ends[0]);

    ASSERT_TRUE(quick_check_database(database_path(temp.path()))) << "kill " << kill_number;
    auto started = check_and_open_storage(temp.path(), true);
    ASSERT_TRUE(started) << started.error().detail;
    ASSERT_EQ(started->health.database_status, DatabaseStatus::Healthy);
    ASSERT_NO_FATAL_FAILURE(expect_only_sound_backups(temp.path(), kill_number));
    auto loaded = load_all(started->storage);
    ASSERT_TRUE(loaded) << loaded.error().detail;
    int n = generation_of(*loaded);
    // Every reported save is kept; one more may have committed before its report.
    ASSERT_GE(n, std::max(committed, reported)) << "kill " << kill_number;
    ASSERT_LE(n, std::max(committed, reported) + 1) << "kill " << kill_number;
    if (n > 0) {
      ASSERT_EQ(json_of(*loaded), json_of(generation(n))) << "kill " << kill_number << ", snapshot " << n;
    }
    committed = n;
  }
  EXPECT_GE(committed, kKills);  // every saver committed before it was killed
}

}  // namespace
}  // namespace pinlet::storage
