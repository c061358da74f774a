// The shell on the test desktop: two windows showing the fixture page, driven through the
// page's own bridge. Each scenario runs in the page and reports back with a command.

#include <X11/keysym.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "shell/app.hpp"

// Last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace shell_fixture {
// Declared only; the table it returns becomes the context's assets in SetUpTestSuite, and the
// windows' pages, with the scenarios that run() starts, are served from it.
shell::AssetTable assets();
}

namespace {

using shell::Json;
// One value serves three uses: the single-instance claim, the context's identifier, and the
// argument of the spawned second start, so the child looks for this very instance.
constexpr const char* identifier = "app.pinlet.shell-test";
// Only the app's own origin may supply scripts and connections, plus ipc: for connections;
// PolicyBlocksInlineScriptAndRemoteLoads expects an inline script not to run and a remote load to
// fail under it.
constexpr const char* csp = "default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self' ipc:";

// Everything the app's callbacks record. It is written only from handle and the Handlers lambdas,
// which run inside main-loop turns, so tests read it after pump_until has turned the loop.
struct Observed {
  // Labels of windows whose page sent "ready"; as a set, a page that reloads and reports again is
  // counted once, which the checks for exactly three depend on.
  std::set<std::string> ready;
  // Outcomes keyed by the id run() assigned; the reload in PagesFollowTheScreensCompositing uses
  // id 0, which run() never hands out because its ids start at 1.
  std::map<int, Json> reports;
  std::vector<std::pair<shell::Shortcut, shell::ShortcutState>> shortcuts;
  int second_instances = 0;
  std::vector<shell::WindowEvent> window_events;
};

// Global because the handlers are captureless lambdas and a plain function; the app is built once
// per suite, so what is recorded here carries over from one test to the next.
Observed observed;

// Invoke handler: returns false for any command it does not know, leaving that call unanswered
// here; "ready" and "report" fall through to the shared null answer at the end, and every other
// branch answers and returns on its own.
bool handle(shell::Invocation call) {
  const auto& args = call.payload;
  if (call.command == "ready") {
    observed.ready.insert(call.window);
  } else if (call.command == "report") {
    // Stores the page's outcome under the id that run() sent; a repeated id overwrites the earlier
    // outcome.
    observed.reports[args.at("id").get<int>()] = args.at("outcome");
  } else if (call.command == "echo") {
    // Comma operator: resolve first, then return true.
    return call.responder.resolve(args.value("value", Json())), true;
  } else if (call.command == "echo_later") {
    // Answered from a worker thread, as the snapshot commands are.
    call.spawn([responder = call.responder, value = args.value("value", Json())] { responder.resolve(value); });
    return true;
  } else if (call.command == "repeat") {
    // A long answer to a short call, from a worker thread as the snapshot's load answers: a
    // value, JSON text the program wrote itself, or a rejection.
    call.spawn([responder = call.responder, args] {
      std::string text;
      // Builds times copies of piece; zero or a negative count gives an empty text.
      for (int i = args.at("times").get<int>(); i > 0; --i) text += args.at("piece").get<std::string>();
      std::string form = args.at("as").get<std::string>();
      // "value" answers with a plain string, "text" with JSON the program serialised itself (dump
      // adds the quotes and escapes), and any other form rejects with the text.
      if (form == "value") responder.resolve(text);
      else if (form == "text") responder.resolve(shell::JsonText{Json(text).dump()});
      else responder.reject(text);
    });
    return true;
  } else if (call.command == "fail") {
    return call.responder.reject(args.at("text").get<std::string>()), true;
  } else if (call.command == "byte_sum") {
    // Reads "bytes" through the shell's typed argument reader; if the value cannot be read as
    // bytes, its error text becomes the rejection.
    auto bytes = shell::argument<std::vector<std::uint8_t>>(call, "bytes");
    if (!bytes) return call.responder.reject(bytes.error()), true;
    std::uint64_t sum = 0;
    for (auto b : *bytes) sum += b;
    return call.responder.resolve(Json{{"length", bytes->size()}, {"sum", sum}}), true;
  } else {
    return false;
  }
  // Reached only by "ready" and "report", which need no value back.
  call.responder.resolve(nullptr);
  return true;
}

// Turns the default main context once without blocking, then sleeps 1 ms, until done() holds or
// the limit passes; callbacks only run inside these turns. done is checked before the deadline, so
// a condition that already holds returns true at once.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// 320×240 logical pixels, at least 100×100, without decorations; the label is how run(), emit_to
// and app->window address the window.
shell::WindowDefinition fixture_window(std::string label) {
  shell::WindowDefinition definition;
  definition.label = std::move(label);
  definition.title = "测试";
  definition.size = {320, 240};
  definition.min_size = shell::LogicalSize{100, 100};
  definition.decorations = false;
  return definition;
}

// The program's windows start hidden; their pages must run all the same.
shell::WindowDefinition hidden_window() {
  // A copy of the fixture window, changed only in label, visibility and transparency.
  auto definition = fixture_window("hidden");
  definition.visible = false;
  definition.transparent = true;
  return definition;
}

// The browser processes this test process started.
std::vector<pid_t> web_processes() {
  // Reads pid, the command name in parentheses, state and parent pid from each /proc entry's stat;
  // entries that are not processes fail the extraction and are skipped.
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, name, state;
    pid_t parent = 0;
    // The kernel cuts a command name to 15 characters, so "WebKitWebProcess" appears as this
    // prefix; only children of this test process count.
    if (stat >> pid >> name >> state >> parent && parent == ::getpid() && name.starts_with("(WebKitWebProces")) {
      found.push_back(std::stoi(pid));
    }
  }
  return found;
}

class ShellApp : public ::testing::Test {
 protected:
  // The instance lock must be won before the app is built, since it is moved into App::build; then
  // the suite waits until all three fixture pages have reported ready.
  static void SetUpTestSuite() {
    auto claim = shell::claim_single_instance(identifier);
    ASSERT_TRUE(claim) << claim.error();
    // HandedOver here would mean an instance with this identifier is already running, and the
    // suite stops.
    ASSERT_TRUE(std::holds_alternative<shell::InstanceLock>(*claim));
    // The permission list names the only operations pages may call; global_shortcut.register is
    // absent, which RejectionsArriveAsTheirText relies on.
    shell::Context context{
        .product_name = "测试",
        .version = "1.0.0",
        .identifier = identifier,
        .windows = {fixture_window("main"), fixture_window("other"), hidden_window()},
        .content_security_policy = csp,
        .assets = shell_fixture::assets(),
        .default_icon = std::nullopt,
        .permissions = shell::PermissionList{"event.emit", "event.emit_to", "event.listen", "event.unlisten",
                                             "window.outer_size", "window.set_size", "window.hide", "window.is_visible",
                                             "window.scale_factor", "window.set_position", "window.center",
                                             "notification.permission_granted", "notification.notify"},
        .messages = {},
    };
    // on_window_event marks each close request as refused before recording a copy of it, so
    // CloseRequestCanBeRefused still finds the main window afterwards.
    shell::Handlers handlers{
        .on_second_instance = [](shell::App&) { ++observed.second_instances; },
        .on_global_shortcut = [](shell::App&, const shell::Shortcut& s,
                                 shell::ShortcutState state) { observed.shortcuts.emplace_back(s, state); },
        .on_window_event =
            [](shell::App&, shell::WindowEvent& event) {
              if (event.kind == shell::WindowEventKind::CloseRequested) event.prevent_close = true;
              observed.window_events.push_back(event);
            },
        .setup = nullptr,
        .invoke = handle,
        .reads_argument_text = nullptr,
        .on_run_event = nullptr,
    };
    // std::get is safe only because the assertion above proved the claim holds an InstanceLock.
    auto built = shell::App::build(std::move(context), std::move(handlers), std::move(std::get<shell::InstanceLock>(*claim)));
    ASSERT_TRUE(built) << built.error();
    // release() gives up ownership of the App; TearDownTestSuite takes it back into a unique_ptr.
    app = built->release();
    // Three labels: main, other and hidden.
    ASSERT_TRUE(pump_until([] { return observed.ready.size() == 3; })) << "the fixture pages did not start";
  }
  // The temporary unique_ptr is destroyed at the end of the statement and deletes the app with it.
  static void TearDownTestSuite() { std::unique_ptr<shell::App>{app}; }

  // Runs a page scenario and returns its outcome: {"value": ...} or {"rejected": text}.
  static Json run(const std::string& label, const std::string& scenario, Json args = Json::object()) {
    // Static, so ids keep rising across every test in the suite; no two runs share one.
    static int next_id = 0;
    int id = ++next_id;
    // The page answers by invoking "report" with this id, which handle stores in observed.reports.
    auto sent = app->emit_to(label, "test:run", Json{{"id", id}, {"scenario", scenario}, {"args", std::move(args)}});
    EXPECT_TRUE(sent) << sent.error();
    EXPECT_TRUE(pump_until([id] { return observed.reports.contains(id); })) << scenario << " did not report";
    // If the wait timed out, operator[] inserts and returns a null Json, so the caller's
    // comparison fails instead of crashing.
    return observed.reports[id];
  }

  // Set once in SetUpTestSuite and shared by every test.
  static inline shell::App* app = nullptr;
};

// The same nested value, with non-ASCII text, null and a float, goes once through a direct invoke
// and once through echo_later answered from a worker thread.
TEST_F(ShellApp, InvokeCarriesJsonBothWays) {
  Json value = {{"text", "中文 ✓"}, {"list", {1, 2.5, nullptr, true}}, {"nested", {{"a", {{"b", "c"}}}}}};
  EXPECT_EQ(run("main", "invoke", {{"value", value}}), Json({{"value", value}}));
  EXPECT_EQ(run("main", "call", {{"command", "echo_later"}, {"args", {{"value", value}}}}), Json({{"value", value}}));
}

TEST_F(ShellApp, LongCallsTravelAsRequestsOfTheCallScheme) {
  // 100,000 'x' plus one 3-byte character: 100,003 bytes of call payload.
  std::string text = "长" + std::string(100'000, 'x');
  EXPECT_EQ(run("main", "call", {{"command", "echo_later"}, {"args", {{"value", text}}}}), Json({{"value", text}}));
  EXPECT_EQ(run("main", "call", {{"command", "fail"}, {"args", {{"text", text}}}}), Json({{"rejected", text}}));
  // A post straight to another ipc path is answered with an error object written as text, not with
  // the echo.
  Json other_path = run("main", "post", {{"url", "ipc://localhost/other"}, {"body", R"({"command":"echo"})"}});
  EXPECT_EQ(Json::parse(other_path.at("value").get<std::string>()),
            Json({{"ok", false}, {"error", "calls are accepted only from the application's own pages"}}));
}

TEST_F(ShellApp, LongAnswersArriveWhole) {
  // 4.2 MB of UTF-8, in parts whose 1 MiB bounds fall inside a character.
  constexpr int times = 1'400'000;
  std::string piece = "长";
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  // Each form must arrive byte for byte: the resolved string and the JSON text the worker wrote.
  for (std::string form : {"value", "text"}) {
    Json answer = run("main", "call", {{"command", "repeat"}, {"args", {{"piece", piece}, {"times", times}, {"as", form}}}});
    EXPECT_TRUE(answer == Json({{"value", text}})) << form << ": " << answer.dump().substr(0, 200);
  }
  // Mostly ASCII: handed over with its wide characters as escapes.
  std::string narrow;
  // 300,000 × 13 bytes = 3,900,000 bytes, of which a 3-byte character comes every 13.
  for (int i = 0; i < 300'000; ++i) narrow += "abcdefghij长";
  Json mixed = run("main", "call", {{"command", "repeat"}, {"args", {{"piece", "abcdefghij长"}, {"times", 300'000}, {"as", "value"}}}});
  EXPECT_TRUE(mixed == Json({{"value", narrow}})) << mixed.dump().substr(0, 200);
  // A rejection as long as the value arrives just as whole.
  Json rejected = run("main", "call", {{"command", "repeat"}, {"args", {{"piece", piece}, {"times", times}, {"as", "error"}}}});
  EXPECT_TRUE(rejected == Json({{"rejected", text}})) << rejected.dump().substr(0, 200);
  // A long call's long answer comes the same way.
  Json long_call = run("main", "call", {{"command", "repeat"}, {"args", {{"piece", piece}, {"times", times}, {"as", "value"},
                                                                        {"padding", std::string(100'000, ' ')}}}});
  // The 100,000 spaces of padding make the call itself long as well as its answer.
  EXPECT_TRUE(long_call == Json({{"value", text}})) << long_call.dump().substr(0, 200);
}

TEST_F(ShellApp, ALongAnswerIsTakenOnceAndOnlyByItsOwnPage) {
  // Sends raw message text from the given page and returns what the page got back: the answer
  // text, or a description of a held answer.
  auto message = [](const std::string& label, const Json& sent) { return run(label, "message", {{"message", sent}}).at("value"); };
  Json echo = {{"command", "echo"}, {"args", {{"value", "短"}}}};
  EXPECT_EQ(Json::parse(message("main", echo.dump()).get<std::string>()), Json({{"ok", true}, {"value", "短"}}));

  constexpr int length = 3 * 1024 * 1024;
  Json repeat = {{"command", "repeat"}, {"args", {{"piece", "x"}, {"times", length}, {"as", "value"}}}};
  // 3 MiB is held rather than sent whole: 3,145,728 bytes of text plus the JSON around them exceed
  // three 1 MiB parts, hence four.
  Json held = Json::parse(message("main", repeat.dump()).get<std::string>());
  ASSERT_TRUE(held.contains("held")) << held.dump().substr(0, 200);
  EXPECT_EQ(held["parts"], 4);  // the text and its JSON around it
  // A request for one part of the held answer, by its handle and part index.
  auto take = [&](const Json& part) { return Json{{"take", held["held"]}, {"part", part}}; };
  // A different page cannot take main's held answer.
  EXPECT_EQ(message("other", take(0)), nullptr);
  // Valid indexes run 0 to 3; 4, -1 and 1.5 all get null.
  for (Json beyond : {Json(4), Json(-1), Json(1.5)}) EXPECT_EQ(message("main", take(beyond)), nullptr) << beyond;
  // The parts come in any order, each once.
  std::array<std::string, 4> parts;
  // Parts taken out of order still join correctly; taking part 1 again afterwards gets null.
  for (int part : {3, 1, 0}) parts[part] = message("main", take(part)).get<std::string>();
  EXPECT_EQ(message("main", take(1)), nullptr);
  parts[2] = message("main", take(2)).get<std::string>();
  // Joined in index order, the parts form the whole answer text.
  EXPECT_EQ(Json::parse(parts[0] + parts[1] + parts[2] + parts[3]), Json({{"ok", true}, {"value", std::string(length, 'x')}}));
  EXPECT_EQ(message("main", take(2)), nullptr);
}

// Each rejection arrives as its own text: a handler's text unchanged, an unknown command, an
// operation missing from the permission list, and an argument of the wrong type.
TEST_F(ShellApp, RejectionsArriveAsTheirText) {
  EXPECT_EQ(run("main", "call", {{"command", "fail"}, {"args", {{"text", "数据库错误：磁盘已满"}}}}),
            Json({{"rejected", "数据库错误：磁盘已满"}}));
  EXPECT_EQ(run("main", "call", {{"command", "no_such_command"}}), Json({{"rejected", "Command no_such_command not found"}}));
  EXPECT_EQ(run("main", "call", {{"command", "global_shortcut.register"}, {"args", {{"shortcut", "Ctrl+A"}}}}),
            Json({{"rejected", "operation global_shortcut.register not allowed"}}));
  EXPECT_EQ(run("main", "call", {{"command", "window.set_size"}, {"args", {{"width", "wide"}}}}).at("rejected"),
            "invalid args `width` for command `window.set_size`: expected a number, found string");
}

TEST_F(ShellApp, DeepPayloadIsRefused) {
  // 120 levels pass and 200 are refused; the rejection names a limit of 128.
  EXPECT_EQ(run("main", "deep", {{"depth", 120}}).at("value").is_array(), true);
  Json refused = run("main", "deep", {{"depth", 200}});
  ASSERT_TRUE(refused.contains("rejected"));
  EXPECT_NE(refused["rejected"].get<std::string>().find("nested deeper than 128"), std::string::npos);
}

TEST_F(ShellApp, TypedArrayArrivesAsBytes) {
  // 5,242,887 bytes; the expected sum assumes byte i holds i % 256.
  constexpr int length = 5 * 1024 * 1024 + 7;
  std::uint64_t sum = 0;
  for (int i = 0; i < length; ++i) sum += i % 256;
  EXPECT_EQ(run("main", "bytes", {{"length", length}}), Json({{"value", {{"length", length}, {"sum", sum}}}}));
}

// Both pages listen; emit reaches both, emitTo reaches only "other", and the native emit_to
// reaches only "main".
TEST_F(ShellApp, EventsReachOnlyTheirTargets) {
  run("main", "listen", {{"event", "ping"}});
  run("other", "listen", {{"event", "ping"}});
  EXPECT_EQ(run("main", "emit", {{"event", "ping"}, {"payload", {{"n", 1}}}}), Json({{"value", nullptr}}));
  EXPECT_EQ(run("main", "emitTo", {{"label", "other"}, {"event", "ping"}, {"payload", 2}}), Json({{"value", nullptr}}));
  ASSERT_TRUE(app->emit_to("main", "ping", "native"));
  Json to_main = {{{"event", "ping"}, {"payload", {{"n", 1}}}}, {{"event", "ping"}, {"payload", "native"}}};
  Json to_other = {{{"event", "ping"}, {"payload", {{"n", 1}}}}, {{"event", "ping"}, {"payload", 2}}};
  EXPECT_EQ(run("main", "received").at("value"), to_main);
  EXPECT_EQ(run("other", "received").at("value"), to_other);
  // An unknown target label is rejected rather than dropped silently.
  EXPECT_EQ(run("main", "emitTo", {{"label", "nobody"}, {"event", "ping"}}), Json({{"rejected", "window not found: nobody"}}));
}

TEST_F(ShellApp, PolicyBlocksInlineScriptAndRemoteLoads) {
  // Besides the inline script not running and the remote load failing, the recorded violations
  // must name the remote address the scenario tried.
  Json csp_outcome = run("main", "csp").at("value");
  EXPECT_FALSE(csp_outcome["inlineScriptRan"].get<bool>());
  EXPECT_TRUE(csp_outcome["remoteFailed"].get<bool>());
  EXPECT_NE(csp_outcome["violations"].dump().find("127.0.0.1:9"), std::string::npos) << csp_outcome.dump();
}

TEST_F(ShellApp, AssetsAreServedByExactPath) {
  // Query and fragment are ignored when the asset is looked up.
  Json script = run("main", "fetch", {{"path", "/app.js?v=2#top"}}).at("value");
  EXPECT_EQ(script["status"], 200);
  EXPECT_GT(script["length"].get<int>(), 100);
  // Case, a trailing slash and dot segments are not normalised: each gets 404.
  for (const char* path : {"/missing.js", "/APP.JS", "/app.js/", "/index.html/../app.js/"}) {
    Json missing = run("main", "fetch", {{"path", path}});
    // value() with a null default keeps a rejected fetch from throwing, so a failure is reported
    // together with its path.
    EXPECT_EQ(missing.value("value", Json())["status"], 404) << path << " " << missing.dump();
  }
}

// The web view's own dialogs show the page's address and English buttons, and hold the page
// until answered: the page's alert(), confirm() and prompt() return at once instead, declined.
TEST_F(ShellApp, PageScriptDialogsAreRefusedUnseen) {
  EXPECT_EQ(run("main", "scriptDialogs"), Json({{"value", {{"confirmed", false}, {"answer", nullptr}}}}));
}

TEST_F(ShellApp, HiddenWindowPageRuns) {
  // The window is not shown, yet its page answers.
  EXPECT_FALSE(app->window("hidden")->is_visible());
  EXPECT_EQ(run("hidden", "invoke", {{"value", "隐藏"}}), Json({{"value", "隐藏"}}));
}

TEST_F(ShellApp, ALaterPageLoadsWhenAsked) {
  // A hidden window labelled "later" whose page waits for load_page().
  auto definition = hidden_window();
  definition.label = "later";
  definition.load_later = true;
  auto later = app->create_window(definition);
  ASSERT_TRUE(later) << later.error();
  // The web view is the window's single child, so its URI shows whether anything has been loaded.
  auto* view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN((*later)->gtk_window())));
  EXPECT_EQ(webkit_web_view_get_uri(view), nullptr) << "the page loaded before it was asked for";

  (*later)->load_page();
  (*later)->load_page();  // once only
  ASSERT_TRUE(pump_until([] { return observed.ready.contains("later"); }));
  EXPECT_EQ(run("later", "invoke", {{"value", "稍后"}}), Json({{"value", "稍后"}}));
  (*later)->destroy();
  observed.ready.erase("later");
}

TEST_F(ShellApp, CrashedPagesComeBack) {
  auto processes = web_processes();
  ASSERT_FALSE(processes.empty());
  // Cleared first so that only readies sent by reloaded pages count.
  observed.ready.clear();
  // Killing every browser process of this test process crashes all three pages at once.
  for (pid_t pid : processes) ::kill(pid, SIGKILL);
  ASSERT_TRUE(pump_until([] { return observed.ready.size() == 3; })) << "the pages were not reloaded";
  EXPECT_EQ(run("other", "invoke", {{"value", 1}}), Json({{"value", 1}}));
}

TEST_F(ShellApp, NavigationStaysOnTheAppOrigin) {
  // Navigating to a file URL leaves the page at the app's own index page, still labelled main.
  EXPECT_EQ(run("main", "navigate", {{"url", "file:///etc/hostname"}}).at("value"), "pinlet://localhost/index.html");
  EXPECT_EQ(run("main", "label").at("value"), "main");
}

// The page knows whether the desktop composites, also after a compositor comes or goes and after
// a reload.
TEST_F(ShellApp, PagesFollowTheScreensCompositing) {
  GdkScreen* screen = gdk_screen_get_default();
  // The page must agree with the screen as it is; if it already composites, nothing further can be
  // toggled, hence the skip.
  EXPECT_EQ(run("other", "composited").at("value"), gdk_screen_is_composited(screen) == TRUE);
  if (gdk_screen_is_composited(screen)) GTEST_SKIP() << "this desktop already composites";

  // Listening before the compositor starts, so the change event is not missed.
  run("other", "listen", {{"event", "shell:composited-changed"}});
  const char* argv[] = {"xcompmgr", nullptr};
  GPid compositor = 0;
  ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &compositor,
                            nullptr));
  // If xcompmgr never composites, the compositor is still killed before the assertion below fails.
  bool composited = pump_until([screen] { return gdk_screen_is_composited(screen) == TRUE; });
  if (composited) {
    EXPECT_EQ(run("other", "composited").at("value"), true);
    EXPECT_EQ(run("other", "received").at("value"),
              Json::array({{{"event", "shell:composited-changed"}, {"payload", {{"composited", true}}}}}));
    // The reload is sent with id 0, which run() never waits on; the ready the page sends after the
    // reload is what signals it is back.
    observed.ready.erase("other");
    (void)app->emit_to("other", "test:run", Json{{"id", 0}, {"scenario", "reload"}});
    EXPECT_TRUE(pump_until([] { return observed.ready.contains("other"); }));
    EXPECT_EQ(run("other", "composited").at("value"), true);
  }
  ::kill(compositor, SIGTERM);
  // Reaps the compositor and frees its pid.
  g_spawn_close_pid(compositor);
  ASSERT_TRUE(composited) << "xcompmgr did not start compositing";
  // Once the compositor is gone the screen stops compositing, and the page must report false
  // again.
  ASSERT_TRUE(pump_until([screen] { return gdk_screen_is_composited(screen) == FALSE; }));
  EXPECT_EQ(run("other", "composited").at("value"), false);
}

TEST_F(ShellApp, WindowOperationsAndMoveEvents) {
  run("other", "listen", {{"event", "shell:window-moved"}});
  // The size set from the page; with a scale factor of 1.0 and no decorations, inner and outer
  // sizes are both 300×200.
  EXPECT_EQ(run("other", "call", {{"command", "window.set_size"}, {"args", {{"width", 300}, {"height", 200}}}}),
            Json({{"value", nullptr}}));
  shell::Window* other = app->window("other");
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(pump_until([&] { return other->inner_size() == shell::PhysicalSize{300, 200}; }));
  EXPECT_EQ(run("other", "call", {{"command", "window.outer_size"}}), Json({{"value", {{"width", 300}, {"height", 200}}}}));
  EXPECT_EQ(run("other", "call", {{"command", "window.scale_factor"}}), Json({{"value", 1.0}}));

  // A move made from the native side must reach the page as a shell:window-moved event with the
  // new position.
  other->set_position({40, 60});
  ASSERT_TRUE(pump_until([&] { return other->outer_position() == shell::PhysicalPosition{40, 60}; }));
  Json moved;
  // Polls the page's received list until at least one move event has arrived; only the last is
  // compared, since intermediate moves may also be recorded.
  ASSERT_TRUE(pump_until([&] {
    moved = run("other", "received").at("value");
    return !moved.empty();
  }));
  EXPECT_EQ(moved.back(), Json({{"event", "shell:window-moved"}, {"payload", {{"x", 40}, {"y", 60}}}}));

  EXPECT_EQ(run("other", "call", {{"command", "window.hide"}}), Json({{"value", nullptr}}));
  EXPECT_FALSE(other->is_visible());
  EXPECT_EQ(run("other", "call", {{"command", "window.is_visible"}}), Json({{"value", false}}));
  // Shown again so later tests find the window visible.
  other->show();
}

TEST_F(ShellApp, CentringRightAfterAResizeUsesTheNewSize) {
  shell::Window* other = app->window("other");
  ASSERT_NE(other, nullptr);
  // Settles the window at a known size first, so the next resize is a real change.
  other->set_size({300, 200});
  ASSERT_TRUE(pump_until([&] { return other->inner_size() == shell::PhysicalSize{300, 200}; }));
  other->set_size({460, 600});
  other->center();  // before X has reported the new size
  ASSERT_TRUE(pump_until([&] { return other->inner_size() == shell::PhysicalSize{460, 600}; }));
  GdkRectangle work{};
  gdk_monitor_get_workarea(gdk_display_get_monitor(gdk_display_get_default(), 0), &work);
  // Expected top-left corner: with a work area of 1920×1080 at 0,0 it is (730, 240); 2 px of slack
  // is allowed.
  const shell::PhysicalPosition centred{work.x + (work.width - 460) / 2, work.y + (work.height - 600) / 2};
  EXPECT_TRUE(pump_until([&] {
    const auto at = other->outer_position();
    return std::abs(at.x - centred.x) <= 2 && std::abs(at.y - centred.y) <= 2;
  }, std::chrono::seconds(3))) << other->outer_position().x << "," << other->outer_position().y;
}

TEST_F(ShellApp, CentringWhileTheServerHasTheNewSizeButGtkNotYet) {
  shell::Window* other = app->window("other");
  ASSERT_NE(other, nullptr);
  // Alternating between 500 and 520 ensures the height always changes, even when the previous test
  // left 500.
  const int height = other->outer_size().height == 500 ? 520 : 500;
  other->set_size({460, static_cast<double>(height)});
  // One main-loop turn at a time until the server reports the new size: its configure event is
  // then read but, most often, not yet handled.
  ASSERT_TRUE(pump_until([&] { return other->outer_size().height == height; }));
  other->center();
  ASSERT_TRUE(pump_until([&] { return other->inner_size() == shell::PhysicalSize{460, height}; }));
  GdkRectangle work{};
  gdk_monitor_get_workarea(gdk_display_get_monitor(gdk_display_get_default(), 0), &work);
  // A 1080-pixel work area and a height of 500 give y = 290.
  const shell::PhysicalPosition centred{work.x + (work.width - 460) / 2, work.y + (work.height - height) / 2};
  EXPECT_TRUE(pump_until([&] {
    const auto at = other->outer_position();
    return std::abs(at.x - centred.x) <= 2 && std::abs(at.y - centred.y) <= 2;
  }, std::chrono::seconds(3))) << other->outer_position().x << "," << other->outer_position().y;
}

TEST_F(ShellApp, CloseRequestCanBeRefused) {
  shell::Window* main = app->window("main");
  // A synthetic close request delivered straight to GTK.
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  // The extra reference is needed because gdk_event_free releases the event's window.
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(main->gtk_window()))));
  gtk_main_do_event(event);
  gdk_event_free(event);
  // The same window object remains, because the handler refused the close.
  EXPECT_EQ(app->window("main"), main);
  ASSERT_FALSE(observed.window_events.empty());
  EXPECT_TRUE(std::ranges::any_of(observed.window_events, [](const shell::WindowEvent& e) {
    return e.kind == shell::WindowEventKind::CloseRequested && e.label == "main";
  }));
}

TEST_F(ShellApp, GlobalShortcutReceivesKeyPresses) {
  // The second pass toggles Num_Lock before and after the chord, so the grab must ignore that
  // modifier; toggling twice restores Num_Lock's state.
  shell::Shortcut show_main{shell::Control | shell::Shift, XK_space};
  ASSERT_TRUE(app->register_shortcut(show_main));
  for (const char* keys : {"ctrl+shift+space", "Num_Lock ctrl+shift+space Num_Lock"}) {
    observed.shortcuts.clear();
    gchar** split = g_strsplit(keys, " ", -1);
    // xdotool presses the keys with 50 ms between them; each pass expects a press followed by a
    // release.
    std::vector<const gchar*> command{"xdotool", "key", "--delay", "50"};
    for (gchar** key = split; *key; ++key) command.push_back(*key);
    command.push_back(nullptr);
    ASSERT_TRUE(g_spawn_async(nullptr, const_cast<gchar**>(command.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                              nullptr, nullptr));
    g_strfreev(split);
    ASSERT_TRUE(pump_until([] { return observed.shortcuts.size() >= 2; })) << keys;
    EXPECT_EQ(observed.shortcuts[0].first, show_main);
    EXPECT_EQ(observed.shortcuts[0].second, shell::ShortcutState::Pressed);
    EXPECT_EQ(observed.shortcuts[1].second, shell::ShortcutState::Released);
  }
  // Unregistered so the next test can try to register the same keys itself.
  app->unregister_shortcut(show_main);
}

TEST_F(ShellApp, AGlobalShortcutAnotherProgramHoldsIsRefused) {
  shell::Shortcut show_main{shell::Control | shell::Shift, XK_space};
  gdk_display_sync(gdk_display_get_default());  // an earlier test's release of the keys has landed
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  // A separate X connection grabs Ctrl+Shift+space on the root window, so the app's registration
  // must fail.
  XGrabKey(other, XKeysymToKeycode(other, XK_space), ControlMask | ShiftMask, DefaultRootWindow(other), False,
           GrabModeAsync, GrabModeAsync);
  XSync(other, False);
  EXPECT_FALSE(app->register_shortcut(show_main));
  XCloseDisplay(other);
  // Let go by the other program, the keys can be had.
  EXPECT_TRUE(pump_until([&] { return app->register_shortcut(show_main).has_value(); }));
  app->unregister_shortcut(show_main);
}

TEST_F(ShellApp, SecondStartHandsOverAndExitsZero) {
  int status = -1;
  bool exited = false;
  GPid pid = 0;
  const gchar* argv[] = {SECOND_START_PROGRAM, identifier, nullptr};
  // Not reaped by GLib, so the child watch below can collect its exit status.
  ASSERT_TRUE(g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                            nullptr));
  struct Exit {
    int* status;
    bool* exited;
  } watch{&status, &exited};
  g_child_watch_add(
      pid,
      [](GPid child, gint code, gpointer data) {
        auto* exit = static_cast<Exit*>(data);
        *exit->status = code;
        *exit->exited = true;
        g_spawn_close_pid(child);
      },
      &watch);
  // Passes only once the child has exited and on_second_instance has run exactly once more.
  int before = observed.second_instances;
  ASSERT_TRUE(pump_until([&] { return exited && observed.second_instances == before + 1; }));
  // True only for a normal exit with status 0, i.e. the child handed over.
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr));
}

TEST_F(ShellApp, NotificationsNeedARunningService) {
  // Without a notification service, permission reads false and notify is rejected.
  EXPECT_EQ(run("main", "call", {{"command", "notification.permission_granted"}}), Json({{"value", false}}));
  EXPECT_TRUE(run("main", "call", {{"command", "notification.notify"}, {"args", {{"title", "提醒"}}}}).contains("rejected"));

  GPid dunst = 0;
  const gchar* argv[] = {"dunst", nullptr};
  ASSERT_TRUE(g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &dunst, nullptr));
  // Polls from inside pump_until until dunst is up and permission reads true.
  EXPECT_TRUE(pump_until([] {
    return run("main", "call", {{"command", "notification.permission_granted"}}) == Json({{"value", true}});
  }));
  EXPECT_EQ(run("main", "call", {{"command", "notification.notify"}, {"args", {{"title", "提醒"}, {"body", "喝水"}}}}),
            Json({{"value", nullptr}}));
  // The service is stopped and reaped at the end.
  kill(dunst, SIGTERM);
  g_spawn_close_pid(dunst);
}

}  // namespace
