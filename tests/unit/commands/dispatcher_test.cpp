/*
 * Runs the command dispatcher against a table of test bodies shaped like the program's commands.
 * Harness builds Invocations whose spawn only queues tasks and whose responder appends each
 * outcome to a shared vector, so a test decides when task commands run and can count answers.
 * body_runs counts body executions, which shows a body runs only once all its arguments have been
 * read. Main-thread commands answer during invoke_handler; task commands answer only when their
 * queued task runs.
 */
#include "commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/command_binding.hpp"

namespace pinlet::commands {
namespace {

using shell::Json;

// ---- a table of test bodies, shaped like the program's commands ----

int body_runs = 0;

// Managed state for widget_metrics; the body receives it as a shared_ptr drawn from the harness's
// ManagedState.
struct WindowWidth {
  double value = 0;
};

// Bodies that increment body_runs let a test see whether the dispatcher reached them.
CommandResult<std::string> restore_backup(std::string name) {
  ++body_runs;
  return "restored " + name;
}

// An absent or null "suspended" reads as nullopt and comes back as null; an integer expandedWidth
// of 320 is read into a double, giving 320.0.
CommandResult<Json> configure_window_policy(bool enabled, double expanded_width, std::optional<bool> suspended) {
  ++body_runs;
  return Json{
      {"enabled", enabled}, {"expandedWidth", expanded_width}, {"suspended", suspended ? Json(*suspended) : Json()}};
}

// Accepts both a JSON array of 0–255 integers and a JSON binary value.
CommandResult<std::size_t> import_database(std::vector<std::uint8_t> bytes) {
  ++body_runs;
  return bytes.size();
}

CommandResult<std::size_t> save_snapshot(storage::AppSnapshot snapshot) {
  ++body_runs;
  return snapshot.todos.size();
}

// Takes the Invocation itself and no payload key, so it sees which window called.
CommandResult<std::string> load_snapshot(const shell::Invocation& call) { return "loaded for " + call.window; }

CommandResult<void> hide_main() { return {}; }

// An unexpected result becomes a rejection carrying its text.
CommandResult<void> delete_backup(std::string) { return std::unexpected("备份文件无效：x.db"); }

// Only "label" is a payload key; the shared_ptr comes from managed state and the Invocation from
// the call. Returns the width when the label matches the calling window, -1 otherwise.
CommandResult<double> widget_metrics(std::string label, std::shared_ptr<WindowWidth> width,
                                     const shell::Invocation& call) {
  return label == call.window ? width->value : -1.0;
}

// The string holds a byte that is not valid UTF-8; AnswersOnceWithTheOutcome expects the answer to
// be a rejection naming that.
CommandResult<Json> data_directory() { return Json("/home/\xff"); }

// Throws instead of returning; the exception's message must arrive as the rejection.
CommandResult<std::string> new_id() { throw std::runtime_error("无法取得生成编号所需的随机数：x"); }

// Written JSON text whose keys are out of sorted order, so it shows whether the text is passed on
// as written.
CommandResult<shell::JsonText> get_startup_health() { return shell::JsonText{R"({"zeta":1,"alpha":[true]})"}; }

// Each row has a name, where the body runs, and a binding whose string arguments name payload keys
// in parameter order; Invocation and shared_ptr parameters take no key.
constexpr CommandEntry test_commands[] = {
    {"load_snapshot", RunsOn::Task, command<load_snapshot>},
    {"save_snapshot", RunsOn::Task, command<save_snapshot, "snapshot">},
    {"data_directory", RunsOn::MainThread, command<data_directory>},
    {"restore_backup", RunsOn::MainThread, command<restore_backup, "name">},
    {"delete_backup", RunsOn::MainThread, command<delete_backup, "name">},
    {"import_database", RunsOn::MainThread, command<import_database, "bytes">},
    {"hide_main", RunsOn::MainThread, command<hide_main>},
    {"widget_metrics", RunsOn::MainThread, command<widget_metrics, "label">},
    {"configure_window_policy", RunsOn::MainThread,
     command<configure_window_policy, "enabled", "expandedWidth", "suspended">},
    {"new_id", RunsOn::MainThread, command<new_id>},
    {"get_startup_health", RunsOn::MainThread, command<get_startup_health>},
};

// ---- a recording responder and a worker pool that runs only when told ----

struct Call {
  shell::Invocation invocation;
  // Shared between the Call and the responder's lambda, so answers recorded after the Call is
  // copied or returned are still seen.
  std::shared_ptr<std::vector<CommandOutcome>> answers = std::make_shared<std::vector<CommandOutcome>>();
};

struct Harness {
  std::vector<std::function<void()>> pending_tasks;
  // Each invocation points at this state, so the Harness must outlive the calls it makes.
  shell::ManagedState state;

  Call call(std::string command, Json payload = Json::object(), std::string window = "main") {
    Call made;
    made.invocation.command = std::move(command);
    made.invocation.payload = std::move(payload);
    made.invocation.window = std::move(window);
    made.invocation.state = &state;
    // Queues the task instead of running it; run_tasks or a test runs it later.
    made.invocation.spawn = [this](std::function<void()> task) { pending_tasks.push_back(std::move(task)); };
    made.invocation.responder =
        shell::Responder([answers = made.answers](CommandOutcome outcome) { answers->push_back(std::move(outcome)); });
    return made;
  }

  // Dispatches and returns the single answer (running the tasks the call started).
  CommandOutcome answer_of(std::string command, Json payload = Json::object()) {
    Call made = call(std::move(command), std::move(payload));
    // true means the name matched a row; the answer itself may come only from a queued task.
    EXPECT_TRUE(invoke_handler(test_commands, made.invocation));
    run_tasks();
    EXPECT_EQ(made.answers->size(), 1u) << made.invocation.command;
    // An empty answer list becomes a "no answer" rejection so the size check above reports the
    // failure instead of reading past the end.
    return made.answers->empty() ? CommandOutcome(std::unexpected("no answer")) : made.answers->front();
  }

  void run_tasks() {
    // Moved out first, so a task spawned while these run is queued for the next run_tasks rather
    // than run or lost now.
    auto tasks = std::move(pending_tasks);
    pending_tasks.clear();
    for (auto& task : tasks) task();
  }
};

TEST(Dispatcher, NamesOutsideTheTableAreLeftToTheShell) {
  Harness harness;
  // Matching is exact: changed case, a trailing space, a prefix, an empty name and a shell
  // operation name all miss.
  for (const char* name : {"Restore_backup", "RESTORE_BACKUP", "restore_backup ", "restore", "", "window.hide"}) {
    Call made = harness.call(name, {{"name", "x.db"}});
    // A miss returns false and leaves the call unanswered, for the shell to handle.
    EXPECT_FALSE(invoke_handler(test_commands, made.invocation)) << name;
    EXPECT_TRUE(made.answers->empty()) << name;
  }
  EXPECT_EQ(body_runs, 0);
}

TEST(Dispatcher, TakesArgumentsByKeyAndRejectsMissingOrMistypedOnes) {
  struct Case {
    const char* command;
    Json payload;
    CommandOutcome answer;
  };
  // Builds the rejection expected for a case.
  const auto rejected = [](const char* text) { return CommandOutcome(std::unexpected(text)); };
  const Case cases[] = {
      {"restore_backup", {{"name", "a.db"}}, Json("restored a.db")},
      {"restore_backup", {{"name", "a.db"}, {"extra", 1}}, Json("restored a.db")},
      {"restore_backup", Json::object(),
       rejected("invalid args `name` for command `restore_backup`: missing required key name")},
      {"restore_backup",
       {{"Name", "a.db"}},
       rejected("invalid args `name` for command `restore_backup`: missing required key name")},
      {"restore_backup",
       {{"name", 5}},
       rejected("invalid args `name` for command `restore_backup`: expected a string, found number")},
      {"restore_backup",
       {{"name", nullptr}},
       rejected("invalid args `name` for command `restore_backup`: expected a string, found null")},
      {"configure_window_policy",
       {{"enabled", true}, {"expandedWidth", 320}},
       Json{{"enabled", true}, {"expandedWidth", 320.0}, {"suspended", nullptr}}},
      {"configure_window_policy",
       {{"enabled", false}, {"expandedWidth", 300.5}, {"suspended", nullptr}},
       Json{{"enabled", false}, {"expandedWidth", 300.5}, {"suspended", nullptr}}},
      {"configure_window_policy",
       {{"enabled", true}, {"expandedWidth", 320}, {"suspended", true}},
       Json{{"enabled", true}, {"expandedWidth", 320.0}, {"suspended", true}}},
      {"configure_window_policy",
       {{"enabled", true}, {"expandedWidth", 320}, {"suspended", "yes"}},
       rejected("invalid args `suspended` for command `configure_window_policy`: expected a boolean, found string")},
      // The first argument in the row's order is the one reported.
      {"configure_window_policy",
       {{"expandedWidth", "wide"}},
       rejected("invalid args `enabled` for command `configure_window_policy`: missing required key enabled")},
      {"import_database", {{"bytes", Json::array({0, 127, 255})}}, Json(3)},
      {"import_database", {{"bytes", Json::binary({1, 2})}}, Json(2)},
      {"import_database",
       {{"bytes", "AAEC"}},
       rejected(
           "invalid args `bytes` for command `import_database`: expected an array of integers 0 to 255, found string")},
      {"import_database",
       {{"bytes", Json::array({1, 256})}},
       rejected(
           "invalid args `bytes` for command `import_database`: expected an array of integers 0 to 255, found array")},
      {"save_snapshot", {{"snapshot", Json::parse(R"({"todos":[{"id":"t"}]})")}}, Json(1)},
      {"save_snapshot",
       {{"snapshot", Json::parse(R"({"todos":[{"sortOrder":1.0}]})")}},
       rejected(
           "invalid args `snapshot` for command `save_snapshot`: 有一项应为整数，却是数字 1.0")},
      {"save_snapshot", Json::object(),
       rejected("invalid args `snapshot` for command `save_snapshot`: missing required key snapshot")},
  };
  // Fresh counter and harness for each case, so each case's body count stands alone.
  for (const Case& c : cases) {
    body_runs = 0;
    Harness harness;
    EXPECT_EQ(harness.answer_of(c.command, c.payload), c.answer) << c.command << " " << c.payload;
    // A successful case runs its body exactly once; a rejected one never reaches it.
    EXPECT_EQ(body_runs, c.answer.has_value() ? 1 : 0) << "the body runs only with all its arguments";
  }
}

// A snapshot the shell left as text is answered as the same snapshot parsed would be; text
// that the straight reading gives up on is read from the whole call, whose error comes first.
TEST(Dispatcher, ReadsASnapshotLeftAsTextAsAParsedOne) {
  // Only a key registered with a reads-text binding reports that it reads its argument from text.
  EXPECT_TRUE((command<save_snapshot, "snapshot">.reads_text("snapshot")));
  EXPECT_FALSE((command<save_snapshot, "snapshot">.reads_text("other")));
  EXPECT_FALSE((command<restore_backup, "name">.reads_text("name")));

  // A valid document, one whose sortOrder is not an integer, and one with a repeated key.
  const std::string documents[] = {
      R"({"todos":[{"id":"t"},{"id":"u"}]})",
      R"({"todos":[{"sortOrder":1.0}]})",
      R"({"todos":[{"id":"t"}],"todos":[]})",  // the last of a repeated key
  };
  for (const std::string& document : documents) {
    Harness harness;
    Call made = harness.call("save_snapshot");
    auto text = std::make_shared<const std::string>(document);
    // Hands the dispatcher the call's text with the snapshot's own text under its key, plus a
    // fallback that parses the whole call.
    made.invocation.argument_texts = {text, {{"snapshot", *text}}, 126, [text]() -> std::expected<Json, std::string> {
                                        return Json{{"snapshot", Json::parse(*text)}};
                                      }};
    ASSERT_TRUE(invoke_handler(test_commands, made.invocation));
    harness.run_tasks();
    ASSERT_EQ(made.answers->size(), 1u);
    // Whatever the document, the answer must equal the one given for the same snapshot already
    // parsed.
    EXPECT_EQ(made.answers->front(), harness.answer_of("save_snapshot", {{"snapshot", Json::parse(document)}}))
        << document;
  }

  Harness harness;
  Call made = harness.call("save_snapshot");
  // "{" cannot be read straight, so the fallback's parse error must be the single answer.
  made.invocation.argument_texts = {std::make_shared<const std::string>("{"), {{"snapshot", "{"}}, 126,
                                    []() -> std::expected<Json, std::string> {
                                      return std::unexpected("invalid payload: the call's parse error");
                                    }};
  ASSERT_TRUE(invoke_handler(test_commands, made.invocation));
  harness.run_tasks();
  EXPECT_EQ(*made.answers, std::vector{CommandOutcome(std::unexpected("invalid payload: the call's parse error"))});
}

TEST(Dispatcher, AnswersOnceWithTheOutcome) {
  Harness harness;
  // A void body answers with null.
  EXPECT_EQ(harness.answer_of("hide_main"), Json(nullptr));
  EXPECT_EQ(harness.answer_of("delete_backup", {{"name", "x.db"}}),
            CommandOutcome(std::unexpected("备份文件无效：x.db")));
  // The thrown exception's message becomes the rejection.
  EXPECT_EQ(harness.answer_of("new_id"),
            CommandOutcome(std::unexpected("无法取得生成编号所需的随机数：x")));

  CommandOutcome unwritable = harness.answer_of("data_directory");
  ASSERT_FALSE(unwritable.has_value());
  // Only part of the message is checked, so only the mention of the invalid byte must stay stable.
  EXPECT_NE(unwritable.error().find("invalid UTF-8 byte"), std::string::npos) << unwritable.error();
}

TEST(Dispatcher, HandsBodiesTheCallingWindowAndManagedState) {
  Harness harness;
  // Before any WindowWidth is managed, the call is rejected instead of reaching the body.
  EXPECT_EQ(harness.answer_of("widget_metrics", {{"label", "main"}}),
            CommandOutcome(std::unexpected("command `widget_metrics` needs state that the shell does not manage")));

  // With the state managed, "main" equals the calling window, so the body returns 320.0.
  harness.state.manage(std::make_shared<WindowWidth>(WindowWidth{320}));
  EXPECT_EQ(harness.answer_of("widget_metrics", {{"label", "main"}}), Json(320.0));
  // A missing key is reported even though the state is now there.
  EXPECT_EQ(
      harness.answer_of("widget_metrics", Json::object()),
      CommandOutcome(std::unexpected("invalid args `label` for command `widget_metrics`: missing required key label")));
}

TEST(Dispatcher, TaskCommandsAnswerFromTheirTaskIndependently) {
  Harness harness;
  // Two calls from different windows and a save with a null snapshot, all task commands.
  Call from_main = harness.call("load_snapshot", Json::object(), "main");
  Call from_quick_add = harness.call("load_snapshot", Json::object(), "quick-add");
  Call bad_save = harness.call("save_snapshot", {{"snapshot", nullptr}});

  EXPECT_TRUE(invoke_handler(test_commands, from_main.invocation));
  EXPECT_TRUE(invoke_handler(test_commands, from_quick_add.invocation));
  EXPECT_TRUE(invoke_handler(test_commands, bad_save.invocation));
  // None has answered yet, not even the argument rejection, because all three run inside queued
  // tasks.
  EXPECT_TRUE(from_main.answers->empty() && from_quick_add.answers->empty() && bad_save.answers->empty())
      << "the dispatcher returns before the tasks answer, argument rejections included";
  ASSERT_EQ(harness.pending_tasks.size(), 3u);

  // Finish them out of order: each call still gets its own answer.
  harness.pending_tasks[2]();
  harness.pending_tasks[1]();
  harness.pending_tasks[0]();
  EXPECT_EQ(*from_main.answers, std::vector<CommandOutcome>{Json("loaded for main")});
  EXPECT_EQ(*from_quick_add.answers, std::vector<CommandOutcome>{Json("loaded for quick-add")});
  EXPECT_EQ(
      *bad_save.answers,
      std::vector<CommandOutcome>{std::unexpected(
          "invalid args `snapshot` for command `save_snapshot`: 有一项应为对象，却是空值")});
}

TEST(Dispatcher, ProgramTableHandsUnknownNamesToTheShell) {
  Harness harness;
  Call made = harness.call("no_such_command");
  // The program's real table also leaves an unknown name to the shell, unanswered.
  EXPECT_FALSE(invoke_handler(program_commands(), made.invocation));
  EXPECT_TRUE(made.answers->empty());
}

// Records keep their field order on the way to the page: the text a body wrote reaches a
// responder with a text sink as it stands; one without gets it parsed.
TEST(Dispatcher, WrittenJsonTextReachesThePageAsWritten) {
  Harness harness;
  Call made = harness.call("get_startup_health");
  std::vector<shell::JsonText> texts;
  // A responder given a text sink receives written JSON text as it stands; the outcome callback is
  // not called.
  made.invocation.responder = shell::Responder([answers = made.answers](CommandOutcome outcome) { answers->push_back(outcome); },
                                               [&texts](shell::JsonText text) { texts.push_back(std::move(text)); });
  EXPECT_TRUE(invoke_handler(test_commands, made.invocation));
  EXPECT_EQ(texts, std::vector<shell::JsonText>{{R"({"zeta":1,"alpha":[true]})"}});
  EXPECT_TRUE(made.answers->empty());

  // Without a text sink the same text arrives parsed, and the parsed object compares equal
  // whatever its key order.
  EXPECT_EQ(harness.answer_of("get_startup_health"), CommandOutcome(Json{{"alpha", {true}}, {"zeta", 1}}));
}

}  // namespace
}  // namespace pinlet::commands
