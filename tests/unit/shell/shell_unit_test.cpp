// The shell's parts that need no display: assets, page payloads, permissions, autostart entries,
// notification text.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/assets.hpp"
#include "shell/autostart.hpp"
#include "shell/crash_history.hpp"
#include "shell/notification_text.hpp"
#include "shell/payload.hpp"
#include "shell/permissions.hpp"

namespace shell_unit_fixture {
// Returns the fixed table of assets that the lookup tests below search.
shell::AssetTable assets();
}

namespace {

using shell::Json;

// Copies the asset's bytes into a string so that its contents can be compared as text.
std::string text_of(const shell::Asset& asset) { return {asset.bytes.begin(), asset.bytes.end()}; }

// A lookup must match the stored path exactly; only the query and fragment are dropped before
// matching, as the script lookup shows.
TEST(Assets, ServedByExactPathWithTheQueryIgnored) {
  auto table = shell_unit_fixture::assets();
  auto page = shell::find_asset(table, "/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(text_of(*page), "<!doctype html><title>x</title>\n");
  EXPECT_EQ(page->mime_type, "text/html");
  auto script = shell::find_asset(table, "/assets/main-AbC123.js?quick-add=1#top");
  ASSERT_TRUE(script);
  EXPECT_EQ(text_of(*script), "export const answer = 42;\n");
  EXPECT_EQ(script->mime_type, "text/javascript");
  // Paths are never normalised: an empty path, the root, a missing slash, changed case, dot
  // segments, doubled or trailing slashes, a folder prefix and percent-encoding all find nothing.
  for (const char* path : {"", "/", "index.html", "/INDEX.HTML", "/assets/../index.html", "/./index.html", "//index.html",
                           "/index.html/", "/assets", "/%69ndex.html"}) {
    EXPECT_FALSE(shell::find_asset(table, path)) << path;
  }
}

TEST(Assets, DamagedBytesAreNotServed) {
  static constexpr std::uint8_t garbage[] = {1, 2, 3, 4, 5};
  // Five arbitrary bytes act as a damaged entry; find_asset must return nothing for it rather than
  // serve them.
  const shell::EmbeddedAsset table[] = {{"/x.js", garbage, 40}};
  EXPECT_FALSE(shell::find_asset(table, "/x.js"));
}

TEST(Assets, MimeTypeByExtension) {
  // The extension is matched without regard to case, only the last path segment's extension counts
  // (so /dir.js/file has none), and unknown or missing extensions fall back to
  // application/octet-stream.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},         {"/a/b.js", "text/javascript"},     {"/a.CSS", "text/css"},
      {"/cat-tCeEVbdj.png", "image/png"},   {"/i.svg", "image/svg+xml"},        {"/f.woff2", "font/woff2"},
      {"/app.ico", "image/x-icon"},         {"/data.json", "application/json"}, {"/noext", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"}, {"/x.exe", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(shell::mime_type_for(path), type) << path;
  EXPECT_EQ(shell::find_asset(shell_unit_fixture::assets(), "/assets/Style.CSS")->mime_type, "text/css");
}

// Builds depth opening brackets followed by depth closing ones; for example, depth 2 gives "[[]]".
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(PagePayload, NestingIsBounded) {
  // Nesting up to 128 levels is accepted; at 129 levels parsing fails with the exact message
  // checked below.
  EXPECT_TRUE(shell::parse_page_json(nested_arrays(128)));
  auto refused = shell::parse_page_json(nested_arrays(129));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "invalid payload: nested deeper than 128 levels");
  // The enclosing object adds one level, so 128 arrays inside it make 129 levels and are refused.
  EXPECT_FALSE(shell::parse_page_json("{\"a\":" + nested_arrays(128) + "}"));
  EXPECT_FALSE(shell::parse_page_json(nested_arrays(100000)));  // no stack overflow either
  // Brackets inside strings, escaped quotes included, are text.
  EXPECT_TRUE(shell::parse_page_json("[\"" + std::string(500, '[') + "\\\"" + std::string(500, '{') + "\"]"));
}

TEST(PagePayload, BadTextIsRefusedWithoutThrowing) {
  // An invalid byte, a lone surrogate escape, text cut short, an incomplete multibyte sequence and
  // an empty string must each give an error with the common prefix instead of throwing.
  for (std::string text : {std::string("{\"a\":\"\xff\"}"), std::string("{\"a\":\"\\ud800\"}"), std::string("{\"a\":"),
                           std::string("{\"a\":\"\xc3\"}"), std::string("")}) {
    auto parsed = shell::parse_page_json(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_TRUE(parsed.error().starts_with("invalid payload: ")) << parsed.error();
  }
  EXPECT_EQ(shell::parse_page_json("{\"a\":\"待办 \\u2028\"}")->at("a"), "待办 \u2028");
}

TEST(PagePayload, LoneSurrogateEscapesBecomeTheReplacementCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(["a\ud83d"])", R"(["a\ufffd"])"},                         // a high half at the end
      {R"(["\uDC00b"])", R"(["\ufffdb"])"},                         // a low half alone
      {R"(["\ud83d\u0041"])", R"(["\ufffd\u0041"])"},             // a high half before no low one
      {R"(["\ud83d\ud83d\ude00"])", R"(["\ufffd\ud83d\ude00"])"},  // a lone half, then a pair
      {R"(["\ud83d\ude00", "\u00e9"])", R"(["\ud83d\ude00", "\u00e9"])"},  // pairs and others stay
      {R"(["\\ud83d", "\\\ud83d"])", R"(["\\ud83d", "\\\ufffd"])"},   // an escaped backslash is text
      {R"(["\ud8", "\u"])", R"(["\ud8", "\u"])"},                 // cut escapes are left to the parser
  };
  for (auto [text, repaired] : cases) {
    std::string original = text;
    shell::replace_lone_surrogate_escapes(text);
    EXPECT_EQ(text, repaired) << original;
  }
  std::string cut = R"({"title":"待办\ud83d"})";
  shell::replace_lone_surrogate_escapes(cut);
  EXPECT_EQ(shell::parse_page_json(cut)->at("title"), "待办\uFFFD");
}

// An object of exactly the form {"$pinlet.bytes": N} is replaced by entry N of the byte arrays
// passed in, so index 0 here becomes {0, 1, 2, 255}.
TEST(PagePayload, MarkedByteArraysBecomeBinary) {
  std::vector<std::vector<std::uint8_t>> arrays{{0, 1, 2, 255}, {}};
  // The same marker inside a string value stays text, as the check on "text" below shows.
  auto parsed = shell::parse_page_json(R"({"bytes":{"$pinlet.bytes":0},"list":[{"$pinlet.bytes":1}],"text":"{\"$pinlet.bytes\":0}"})", arrays);
  ASSERT_TRUE(parsed) << parsed.error();
  ASSERT_TRUE((*parsed)["bytes"].is_binary());
  const std::vector<std::uint8_t>& bytes = (*parsed)["bytes"].get_binary();
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0, 1, 2, 255}));
  EXPECT_TRUE((*parsed)["list"][0].is_binary());
  EXPECT_TRUE((*parsed)["text"].is_string());

  shell::Invocation call;
  call.command = "import_database";
  call.payload = *parsed;
  // argument reads the binary value back as a byte vector under the given key.
  EXPECT_EQ(shell::argument<std::vector<std::uint8_t>>(call, "bytes"), (std::vector<std::uint8_t>{0, 1, 2, 255}));

  // Only the exact marked form is bytes; anything else stays an ordinary value.
  std::vector<std::vector<std::uint8_t>> one{{7}};
  // An extra key or an index written as a string keeps the object as an ordinary value.
  auto other = shell::parse_page_json(R"({"a":{"$pinlet.bytes":0,"x":1},"b":{"$pinlet.bytes":"0"}})", one);
  ASSERT_TRUE(other);
  EXPECT_TRUE((*other)["a"].is_object());
  EXPECT_TRUE((*other)["b"].is_object());
  // Index 1 is out of range with only one array, and using index 0 twice is refused as well, so
  // each array can be used only once.
  for (const char* text : {R"([{"$pinlet.bytes":1}])", R"([{"$pinlet.bytes":0},{"$pinlet.bytes":0}])"}) {
    std::vector<std::vector<std::uint8_t>> single{{7}};
    EXPECT_FALSE(shell::parse_page_json(text, single)) << text;
  }
}

// The snapshot argument stays text; every other argument is parsed as a whole call would be.
TEST(PagePayload, SplitsACallInItsPlainForm) {
  // Chooses which command and argument pairs are kept as raw text; here only the snapshot argument
  // of save is kept.
  auto snapshot_only = [](std::string_view command, std::string_view key) {
    return command == "save" && key == "snapshot";
  };
  // The snapshot holds braces, brackets and an escaped quote inside a string, so the split has to
  // follow strings rather than count brackets; spaces around the call are allowed.
  const std::string text = R"( {"command":"save","args":{"merge":true,"snapshot":{"a":"}]\"{","b":[1,{}]},"n":-1.5e3}} )";
  auto split = shell::split_call(text, snapshot_only);
  ASSERT_TRUE(split);
  EXPECT_EQ(split->command, "save");
  // The other arguments are parsed normally, so -1.5e3 becomes -1500.0.
  EXPECT_EQ(split->arguments, (shell::Json{{"merge", true}, {"n", -1500.0}}));
  ASSERT_EQ(split->texts.size(), 1u);
  // The kept text is exactly the snapshot's source, with the snapshot's key left out of the parsed
  // arguments.
  EXPECT_EQ(split->texts.at("snapshot"), R"({"a":"}]\"{","b":[1,{}]})");
  // Key order in the call does not matter, and an array can also be kept as text.
  EXPECT_EQ(shell::split_call(R"({"args":{"snapshot":[]},"command":"save"})", snapshot_only)->texts.at("snapshot"), "[]");

  // Any other form is parsed whole, where its errors are found.
  const std::string whole[] = {
      R"({"command":"save","args":{"merge":true}})",  // no argument to keep as text
      R"({"command":"load","args":{"snapshot":{}}})",
      R"({"command":"save","args":{"snapshot":{}},"extra":1})",
      R"({"command":"save","command":"save","args":{"snapshot":{}}})",
      R"({"command":"save","args":{"snapshot":{},"snapshot":{}}})",
      R"({"command":"save","args":{"snapshot":{},"merge":tru}})",
      R"({"command":"save","args":{"snapshot":{},"merge":")" "\xff" R"("}})",
      R"({"command":"save","args":{"snapshot":{},"merge":)" + nested_arrays(127) + "}}",
      R"({"command":1,"args":{"snapshot":{}}})",
      R"({"command":"save","args":[]})",
      R"({"command":"save","args":{"snapshot":{}}} x)",
      R"({"command":"save","args":{"snapshot":{)",
      "\xEF\xBB\xBF" R"({"command":"save","args":{"snapshot":{}}})",
      R"({"command":"save","args":{"snapshot":)" "\xEF\xBB\xBF" "{}}}",  // the parser would skip it there
  };
  // Each of these forms must fail to split, so that the call is parsed as a whole. With 127 nested
  // arrays under merge, the call object, the args object and the arrays make 129 levels, one more
  // than the limit.
  for (const std::string& call : whole) EXPECT_FALSE(shell::split_call(call, snapshot_only)) << call;
  // With 126 arrays the total is 128 levels, which is exactly at the limit and splits.
  EXPECT_TRUE(shell::split_call(R"({"command":"save","args":{"snapshot":{},"merge":)" + nested_arrays(126) + "}}",
                                snapshot_only));
}

TEST(PagePayload, ACallBodyIsSplitByItsPartLengths) {
  // The body is 7 bytes of JSON, then 3 raw bytes that include a zero byte, then 2 more bytes.
  const std::string body = R"({"a":1})" + std::string("\0\x01\xff", 3) + "xy";
  // The first length is the text part and each later one is the next byte array, so the lengths 7,
  // 0, 3, 2 give the text and the three arrays checked below.
  auto split = shell::split_call_body(body, std::vector<std::size_t>{7, 0, 3, 2});
  ASSERT_TRUE(split) << split.error();
  EXPECT_EQ(split->text, R"({"a":1})");
  EXPECT_EQ(split->byte_arrays, (std::vector<std::vector<std::uint8_t>>{{}, {0, 1, 255}, {'x', 'y'}}));
  EXPECT_EQ(shell::split_call_body("{}", {})->text, "{}");  // no parts: the whole body is the text

  // The body "{}ab" is 4 bytes, and the lengths must add up to exactly that: 1, 5, 2+1 and 2+3 do
  // not, and 4 plus the largest size_t wraps around to 3, so an overflowing sum must be refused
  // too.
  const std::vector<std::size_t> refused[] = {{1}, {5}, {2, 1}, {2, 3}, {4, std::size_t(-1)}};
  for (const auto& lengths : refused) {
    auto wrong = shell::split_call_body("{}ab", lengths);
    ASSERT_FALSE(wrong) << lengths.size();
    EXPECT_TRUE(wrong.error().starts_with("invalid call: ")) << wrong.error();
  }
}

TEST(PagePayload, AnswersWithBadTextAreAnErrorNotACrash) {
  EXPECT_EQ(shell::serialise_for_page(Json{{"a", 1}}), R"({"a":1})");
  // A string that is not valid UTF-8 gives an empty result instead of throwing.
  EXPECT_FALSE(shell::serialise_for_page(Json("\xff")));
}

TEST(PagePayload, LongAnswersAreNarrowedOnlyWhereTheEscapesCostLess) {
  // Builds 100 identical records around the given title, followed by a closing null, so that the
  // answer is long.
  auto records = [](const std::string& title) {
    std::string text = "[";
    for (int i = 0; i < 100; ++i) text += R"({"id":"0f3c9a2e","title":")" + title + R"(","createdAt":"2026-12-01T09:00:00.000"},)";
    return text + "null]";
  };
  std::string mostly_wide;
  for (int i = 0; i < 100; ++i) mostly_wide += "长";
  const std::pair<std::string, std::string> cases[] = {
      {records("买牛奶"), records(R"(\u4e70\u725b\u5976)")},  // a few wide characters among many
      {records("\U0001F600 é"), records(R"(\ud83d\ude00 \u00e9)")},  // beyond the basic plane: a pair
      {records("plain"), records("plain")},                   // ASCII stays
      {records("café"), records("café")},                     // one byte a character already
      {records(mostly_wide), records(mostly_wide)},           // the escapes would cost more
  };
  for (const auto& [text, narrowed] : cases) {
    std::string answer = shell::narrowed_for_page(text);
    EXPECT_EQ(answer, narrowed) << text.substr(0, 120);
    // Narrowed or not, the answer must parse to the same JSON value as the original text.
    EXPECT_EQ(Json::parse(answer), Json::parse(text));
  }
}

// grants matches exact names only, with case mattering, and an empty name is never granted;
// is_shell_operation separates shell operations from app commands such as load_snapshot.
TEST(Permissions, OnlyListedOperations) {
  shell::PermissionList list{"window.hide", "event.emit"};
  EXPECT_TRUE(list.grants("window.hide"));
  EXPECT_FALSE(list.grants("window.Hide"));
  EXPECT_FALSE(list.grants("global_shortcut.register"));
  EXPECT_FALSE(list.grants(""));
  EXPECT_EQ(shell::operation_refused("global_shortcut.register"), "operation global_shortcut.register not allowed");
  EXPECT_TRUE(shell::is_shell_operation("window.hide"));
  EXPECT_FALSE(shell::is_shell_operation("load_snapshot"));
}

TEST(AutostartEntry, ExecArgumentsAreQuotedWhenNeeded) {
  // Plain arguments stay bare. Arguments containing a space, a double quote, $, a backtick or a
  // backslash are put in double quotes, and those four characters are escaped with a backslash. %
  // is always doubled, even without quotes, and an empty argument becomes "".
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/pinlet", "/usr/bin/pinlet"},
      {"--pinlet-autostart", "--pinlet-autostart"},
      {"/home/me/My Apps/pinlet", "\"/home/me/My Apps/pinlet\""},
      {"/opt/a\"b", "\"/opt/a\\\"b\""},
      {"/opt/$HOME/`x`", "\"/opt/\\$HOME/\\`x\\`\""},
      {"/opt/back\\slash", "\"/opt/back\\\\slash\""},
      {"/opt/100%", "/opt/100%%"},
      {"", "\"\""},
  };
  for (const auto& [argument, quoted] : cases) EXPECT_EQ(shell::quote_exec_argument(argument), quoted) << argument;
}

TEST(AutostartEntry, FileText) {
  // The program's one backslash becomes two when the argument is quoted, and four in the file
  // text.
  shell::AutostartEntry entry{.name = "待办", .program = "/home/me/My Apps/pin\\let", .arguments = {"--pinlet-autostart"}};
  EXPECT_EQ(shell::autostart_entry_text(entry),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Version=1.0\n"
            "Name=待办\n"
            // The quoted argument's backslash is escaped once more by the string value rules.
            "Exec=\"/home/me/My Apps/pin\\\\\\\\let\" --pinlet-autostart\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
}

// The folder is cleared both before and after each test, so files left from an earlier run cannot
// change a result; the entry sits one folder below it, so writing must create that folder.
class AutostartFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("shell-autostart-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    file = dir / "autostart" / "app.test.desktop";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Adds one line at the end of the entry file, as a user editing the file by hand would.
  void append(const std::string& line) { std::ofstream(file, std::ios::app) << line << "\n"; }
  std::string content() const {
    std::ostringstream text;
    text << std::ifstream(file).rdbuf();
    return text.str();
  }
  std::filesystem::path dir;
  std::filesystem::path file;
  shell::AutostartEntry entry{.name = "待办", .program = "/usr/bin/pinlet", .arguments = {"--pinlet-autostart"}};
};

TEST_F(AutostartFile, WriteTwiceReadRemove) {
  EXPECT_FALSE(shell::autostart_entry_enabled(file));
  ASSERT_TRUE(shell::write_autostart_entry(file, entry));
  ASSERT_TRUE(shell::write_autostart_entry(file, entry));
  EXPECT_EQ(content(), shell::autostart_entry_text(entry));
  // Exactly one file may remain in the folder after two writes, so nothing extra is left beside
  // the entry.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
  EXPECT_TRUE(shell::autostart_entry_enabled(file));
  ASSERT_TRUE(shell::remove_autostart_entry(file));
  EXPECT_FALSE(shell::autostart_entry_enabled(file));
  // Removing an entry that is already gone is an error, with the Chinese text for a missing file.
  auto again = shell::remove_autostart_entry(file);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "文件或文件夹不存在");
}

TEST_F(AutostartFile, SwitchedOffByTheUser) {
  for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
    // Rewriting the entry on each pass starts every check from a clean file with only the line
    // under test added.
    ASSERT_TRUE(shell::write_autostart_entry(file, entry));
    append(line);
    // Either line, added after the entry's own enabled line, disables the entry.
    EXPECT_FALSE(shell::autostart_entry_enabled(file)) << line;
  }
  ASSERT_TRUE(shell::write_autostart_entry(file, entry));
  append("Hidden=false");
  EXPECT_TRUE(shell::autostart_entry_enabled(file));
  // A file that is not a desktop entry counts as disabled.
  std::ofstream(file, std::ios::trunc) << "not a desktop entry\n";
  EXPECT_FALSE(shell::autostart_entry_enabled(file));
}

TEST(NotificationText, MarkupCharactersArriveAsTyped) {
  // &, < and > become entities, and a typed &amp; is escaped again so that it appears literally;
  // line breaks are kept.
  EXPECT_EQ(shell::escape_notification_markup("买 A&B <牛奶> &amp;"), "买 A&amp;B &lt;牛奶&gt; &amp;amp;");
  EXPECT_EQ(shell::escape_notification_markup("开会\n打开待办"), "开会\n打开待办");
}

TEST(CrashHistory, TheThirdCrashWithinAMinuteEndsTheReloading) {
  using namespace std::chrono_literals;
  // The clock's zero point is enough for the test, since only the gaps between crashes matter.
  const shell::CrashHistory::Clock::time_point start{};
  shell::CrashHistory history;
  EXPECT_TRUE(history.reload_after_crash(start));
  EXPECT_TRUE(history.reload_after_crash(start + 1s));
  // The third crash comes 59 seconds after the first, within a minute, so no more reloads are
  // allowed.
  EXPECT_FALSE(history.reload_after_crash(start + 59s));

  // Crashes half a minute apart never reach the limit.
  shell::CrashHistory spread;
  // At 60 seconds, the crash at 0 is exactly a minute old and no longer counts, so any one-minute
  // window holds at most two crashes.
  for (int crash = 0; crash < 10; ++crash) EXPECT_TRUE(spread.reload_after_crash(start + crash * 30s)) << crash;
}

}  // namespace
