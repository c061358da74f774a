/*
 * Tests log_event, which appends one compact JSON line per event to pinlet.log under
 * logs_dir(data_dir). The file is rotated to .1, .2 and .3 once it reaches kLogRotateBytes. Each
 * test gets a new temporary folder, and the data folder inside it does not exist until log_event
 * or the test creates it. The helpers write files of a given size, read them back as bytes, and
 * parse them line by line. Tests cover the line format, refusing symlinks, the rotation order and
 * how rotation fails, silence on an unwritable folder, and writers on several threads.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "diagnostics/event_log.hpp"

namespace pinlet::diagnostics {
namespace {

using Json = nlohmann::json;

// Fixture that owns a temporary folder per test and removes it afterwards.
class EventLog : public ::testing::Test {
 protected:
  std::filesystem::path data_dir;
  std::filesystem::path logs;

  EventLog() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pinlet-log-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why the pattern is a mutable string. Only the
    // parent is created; "data" is left for log_event to create.
    data_dir = std::filesystem::path(mkdtemp(pattern.data())) / "data";
    logs = logs_dir(data_dir);
  }
  // Removes the parent, so the "elsewhere" folders made by the tests go too.
  ~EventLog() override { std::filesystem::remove_all(data_dir.parent_path()); }

  void write_file(const std::string& name, std::size_t size, char fill) {
    std::filesystem::create_directories(logs);
    std::ofstream(logs / name, std::ios::binary) << std::string(size, fill);
  }

  std::string content(const std::string& name) {
    std::ifstream in(logs / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  std::vector<Json> lines(const std::string& name) {
    std::vector<Json> parsed;
    std::istringstream text(content(name));
    // Json::parse throws on a line that is not one whole JSON value, which fails the test.
    for (std::string line; std::getline(text, line);) parsed.push_back(Json::parse(line));
    return parsed;
  }
};

TEST_F(EventLog, FirstEventCreatesTheLogWithOneCompactLine) {
  log_event(data_dir, "app.session_started", {{"version", "1.2.3"}, {"previousExitUnclean", false}});
  std::string text = content("pinlet.log");
  // The keys come out sorted ("at", "context", "event", and sorted inside context too). The
  // timestamp always carries a numeric offset, never Z.
  EXPECT_TRUE(std::regex_match(
      text, std::regex(R"(\{"at":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?[+-]\d\d:\d\d","context":)"
                       R"(\{"previousExitUnclean":false,"version":"1\.2\.3"\},"event":"app\.session_started"\}\n)")))
      << text;
}

// Neither a linked logs folder nor a linked log file may be written through. The second half
// checks that the target file keeps its text.
TEST_F(EventLog, WritesNothingThroughALinkedFolderOrFile) {
  const std::filesystem::path elsewhere = data_dir.parent_path() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  std::filesystem::create_directories(data_dir);
  std::filesystem::create_directory_symlink(elsewhere, logs);
  log_event(data_dir, "e.linked", Json::object());
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));

  std::filesystem::remove(logs);
  std::filesystem::create_directories(logs);
  std::ofstream(elsewhere / "precious.txt") << "precious";
  std::filesystem::create_symlink(elsewhere / "precious.txt", logs / "pinlet.log");
  log_event(data_dir, "e.linked", Json::object());
  std::ifstream precious(elsewhere / "precious.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(precious), {}), "precious");
}

TEST_F(EventLog, RotatesAtTheLimitOnly) {
  // One byte short of the limit: the next line is appended without rotating, which leaves the file
  // at or over the limit.
  write_file("pinlet.log", kLogRotateBytes - 1, 'a');
  log_event(data_dir, "e.one", Json::object());
  EXPECT_FALSE(std::filesystem::exists(logs / "pinlet.log.1"));
  EXPECT_GE(std::filesystem::file_size(logs / "pinlet.log"), kLogRotateBytes);

  write_file("pinlet.log.1", 1, '1');
  write_file("pinlet.log.2", 2, '2');
  write_file("pinlet.log.3", 3, '3');
  std::string full = content("pinlet.log");
  // Now over the limit, so this event rotates first. .3 is dropped, .2 moves to .3, .1 to .2, and
  // the full log to .1. The new line then starts a fresh pinlet.log.
  log_event(data_dir, "e.two", Json::object());
  EXPECT_EQ(content("pinlet.log.1"), full);
  EXPECT_EQ(content("pinlet.log.2"), "1");
  EXPECT_EQ(content("pinlet.log.3"), "22");
  ASSERT_EQ(lines("pinlet.log").size(), 1u);
  EXPECT_EQ(lines("pinlet.log")[0]["event"], "e.two");
}

TEST_F(EventLog, RotationShiftsOnlyTheFilesThatExist) {
  // A log exactly at the limit already rotates. Only .1 exists, so it moves to .2 and no .3
  // appears.
  write_file("pinlet.log", kLogRotateBytes, 'a');
  write_file("pinlet.log.1", 1, '1');
  log_event(data_dir, "e", Json::object());
  EXPECT_EQ(content("pinlet.log.2"), "1");
  EXPECT_EQ(std::filesystem::file_size(logs / "pinlet.log.1"), kLogRotateBytes);
  EXPECT_FALSE(std::filesystem::exists(logs / "pinlet.log.3"));
}

TEST_F(EventLog, AnOldestRotationThatCannotGoDropsTheLineAndTriesAgainLater) {
  write_file("pinlet.log", kLogRotateBytes, 'a');
  // A non-empty folder named pinlet.log.3 cannot be removed, so rotation stops. The event is
  // dropped and pinlet.log is left as it was.
  std::filesystem::create_directories(logs / "pinlet.log.3" / "stuck");
  log_event(data_dir, "e.dropped", Json::object());
  EXPECT_EQ(std::filesystem::file_size(logs / "pinlet.log"), kLogRotateBytes);

  std::filesystem::remove_all(logs / "pinlet.log.3");
  // Once the blocker is gone, the next event rotates normally and becomes the only line of the new
  // log.
  log_event(data_dir, "e.kept", Json::object());
  EXPECT_EQ(lines("pinlet.log")[0]["event"], "e.kept");
}

TEST_F(EventLog, UnwritableFolderIsSilent) {
  std::filesystem::create_directories(data_dir);
  // A regular file stands where the logs folder must go, so the folder cannot be created.
  std::ofstream(logs) << "a file where the folder should be";
  log_event(data_dir, "e", Json::object());  // no throw, no crash
  EXPECT_TRUE(std::filesystem::is_regular_file(logs));
}

TEST_F(EventLog, WritersOnSeveralThreadsRotateWithoutLosingOrMixingLines) {
  constexpr int kThreads = 6, kLines = 400;
  // About 1.8 MB in all: three rotations, and less than the four kept files hold, so no line
  // rotates away however the threads take turns.
  const std::string padding(650, 'x');
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) log_event(data_dir, "e.thread", {{"thread", t}, {"i", i}, {"pad", padding}});
    });
  }
  for (auto& writer : writers) writer.join();

  // Oldest file first: every thread's lines are all there, in the order it wrote them.
  std::vector<int> next(kThreads, 0);
  // Each thread's index must go up by exactly one across the files, oldest first. A gap means lost
  // lines and a parse failure means mixed lines.
  for (auto name : {"pinlet.log.3", "pinlet.log.2", "pinlet.log.1", "pinlet.log"}) {
    for (const Json& line : lines(name)) {  // throws on a torn or mixed line
      int t = line["context"]["thread"], i = line["context"]["i"];
      EXPECT_EQ(i, next[t]) << "thread " << t << " lost lines before " << name;
      next[t] = i + 1;
    }
    if (std::string(name) != "pinlet.log") {
      // A file rotates only when it has reached the limit, so every rotated file is at least that
      // large.
      EXPECT_GE(std::filesystem::file_size(logs / name), kLogRotateBytes);
    }
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines) << "thread " << t;
}

}  // namespace
}  // namespace pinlet::diagnostics
