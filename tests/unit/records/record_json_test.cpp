/*
 * Tests the snapshot reader and writer. deserialize_app_snapshot maps a parsed JSON document onto
 * AppSnapshot records, read_app_snapshot_text reads snapshot text directly, and
 * serialize_app_snapshot writes records back in a fixed key order. A record may come as an object
 * or as an array read by position, and missing keys take per-record defaults. The first wrong kind
 * refuses the whole document, with a text naming the expected kind and the value found. The direct
 * reader must agree with the general one on what it accepts and refuse everything else.
 */
#include "storage/record_json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace pinlet::storage {
namespace {

using Json = nlohmann::json;

// On a refusal the test is marked failed and a default snapshot is returned, so the caller's
// checks still run.
AppSnapshot read(std::string_view text) {
  auto snapshot = deserialize_app_snapshot(Json::parse(text));
  EXPECT_TRUE(snapshot.has_value()) << text << ": " << snapshot.error();
  return snapshot.value_or(AppSnapshot{});
}

// One document holding every record type with every key, as the writer must reproduce it.
constexpr std::string_view full_snapshot =
    R"({"schemaVersion":8,)"
    R"("todos":[{"id":"t1","title":"买牛奶 \"全脂\"\n","isDone":true,"createdAt":"2024-05-01T12:00:00+08:00",)"
    R"("completedAt":"2024-05-02T08:00:00","dueDate":"2024-05-03T00:00:00","remindAt":null,"reminderFired":false,)"
    R"("notes":"\t\u0001\\","sortOrder":-3,"priority":2,"categoryId":"c1","tagIds":["g1","g2"],"repeatRule":"weekly",)"
    R"("repeatSeriesId":"s1","repeatParentId":null,"steps":[{"id":"p1","title":"a","isDone":false}],"deletedAt":null}],)"
    R"("notes":[{"id":"n1","title":"","content":"x","createdAt":"a","updatedAt":"b","sortOrder":0}],)"
    R"("categories":[{"id":"c1","title":"待办","kind":1,"sortOrder":0,"content":"","createdAt":"a","updatedAt":"a",)"
    R"("isFloating":false,"floatLeft":12.5,"floatTop":null,"floatWidth":300.0,"floatHeight":340.0,)"
    R"("isFloatPinned":true,"isArchived":false,"archivedAt":null,"archivedFromIndex":2}],)"
    R"("tags":[{"id":"g1","name":"工作","color":"#E8734A","sortOrder":1}],)"
    R"("templates":[{"id":"m1","name":"周报","title":"写周报","notes":"","priority":1,"tagIds":[],)"
    R"("steps":[],"dueOffsetDays":0,"createdAt":"a","updatedAt":"a","sortOrder":0}],)"
    R"("quickAddPresets":[{"id":"q1","name":"明早","dueOffsetDays":1,"reminderTime":"09:00","priority":0,)"
    R"("tagIds":[],"repeatRule":null,"createdAt":"a","updatedAt":"a","sortOrder":0}],)"
    R"("savedFilters":[{"id":"f1","name":"急","scope":"week","listFilter":"open","tagIds":["g1"],)"
    R"("priorities":[2,3],"reminder":"with","createdAt":"a","updatedAt":"a","sortOrder":0}],)"
    R"("advancedReminders":[{"id":"r1","todoId":"t1","remindAt":"a","kind":"advance","label":"高级提醒",)"
    R"("offsetMinutes":30,"repeatIntervalMinutes":null,"repeatRemaining":0,"status":"fired","firedAt":"b",)"
    R"("dismissedAt":null,"createdAt":"a","updatedAt":"a"}],)"
    R"("settings":{"a":[1,{"b":true,"c":null}],"themeId":"warm-order"},)"
    R"("migration":{"importedLegacyData":true,"legacySource":"D:\\old\\data","importedAt":"c"}})";

TEST(SnapshotJson, WritesBackEveryKeyInDeclarationOrder) {
  EXPECT_EQ(serialize_app_snapshot(read(full_snapshot)), full_snapshot);
}

// Array positions follow the fields' declaration order, e.g. a tag is [id, name, color,
// sortOrder].
TEST(SnapshotJson, ReadsTheArrayFormByPosition) {
  // Same records as objects in full_snapshot; the array form must read to the same values.
  AppSnapshot from_arrays = read(
      R"({"tags":[["g1","工作","#E8734A",1]],"todos":[["t1","x",false,"a",null,null,null,false,"",0,0,"",[],null,null,null,)"
      R"([["p1","a",true]]]]})");
  ASSERT_EQ(from_arrays.todos.size(), 1u);
  EXPECT_EQ(from_arrays.todos[0].title, "x");
  EXPECT_EQ(from_arrays.todos[0].created_at, "a");
  ASSERT_EQ(from_arrays.todos[0].steps.size(), 1u);
  EXPECT_TRUE(from_arrays.todos[0].steps[0].is_done);
  EXPECT_FALSE(from_arrays.todos[0].deleted_at);  // 17 values: the last key keeps its default
  EXPECT_EQ(from_arrays.tags[0].name, "工作");
}

// Every key is written even though none was read; settings comes out as null, and migration with
// its three keys.
TEST(SnapshotJson, EmptyObjectGivesTheSnapshotDefaults) {
  AppSnapshot snapshot = read("{}");
  EXPECT_EQ(serialize_app_snapshot(snapshot),
            R"({"schemaVersion":0,"todos":[],"notes":[],"categories":[],"tags":[],"templates":[],)"
            R"("quickAddPresets":[],"savedFilters":[],"advancedReminders":[],"settings":null,)"
            R"("migration":{"importedLegacyData":false,"legacySource":null,"importedAt":null}})");
}

TEST(SnapshotJson, MissingKeysTakeEachRecordsDefault) {
  const std::regex id_form("[0-9a-f]{32}");
  AppSnapshot first =
      read(R"({"todos":[{"steps":[{}]}],"categories":[{}],"quickAddPresets":[{}, {"dueOffsetDays":null}],)"
           R"("advancedReminders":[{"id":"r","todoId":"t"}],"migration":{"other":1},"tags":[{}],"savedFilters":[{}]})");
  AppSnapshot second = read(R"({"todos":[{}]})");

  const TodoRecord& todo = first.todos[0];
  EXPECT_TRUE(std::regex_match(todo.id, id_form)) << todo.id;
  // Two reads give different ids, so the defaults are made per record.
  EXPECT_NE(todo.id, second.todos[0].id);
  EXPECT_FALSE(todo.created_at.empty());
  EXPECT_EQ(todo.steps[0].id, "");  // steps get no new id

  const CategoryRecord& category = first.categories[0];
  EXPECT_EQ(category.kind, 1);
  EXPECT_EQ(category.float_width, 300.0);
  EXPECT_EQ(category.float_height, 340.0);
  EXPECT_EQ(category.created_at, category.updated_at);

  EXPECT_EQ(first.quick_add_presets[0].due_offset_days, 0);
  EXPECT_FALSE(first.quick_add_presets[1].due_offset_days);

  const AdvancedReminder& reminder = first.advanced_reminders[0];
  EXPECT_EQ(reminder.kind, "custom");
  EXPECT_EQ(reminder.status, "scheduled");
  EXPECT_EQ(reminder.remind_at, reminder.created_at);
  EXPECT_EQ(reminder.updated_at, reminder.created_at);

  EXPECT_FALSE(first.migration.imported_legacy_data);
  EXPECT_EQ(first.tags[0].color, "#E8734A");
  EXPECT_EQ(first.saved_filters[0].scope, "today");
  EXPECT_EQ(first.saved_filters[0].list_filter, "open");
  EXPECT_EQ(first.saved_filters[0].reminder, "all");
}

// The fresh defaults (id, times) are made only for what a record lacks, all from one default.
TEST(SnapshotJson, ARecordLackingSomeFreshFieldsKeepsTheOthers) {
  // Every time field a record lacks receives the same single fresh value, and fields it has are
  // not copied. The first reminder keeps createdAt "x" while remindAt and updatedAt share a new
  // time. The second keeps remindAt "y" while createdAt and updatedAt share one.
  AppSnapshot snapshot = read(R"({"advancedReminders":[{"id":"r","createdAt":"x"},{"remindAt":"y","id":"s"}]})");
  const AdvancedReminder& first = snapshot.advanced_reminders[0];
  EXPECT_EQ(first.id, "r");
  EXPECT_EQ(first.created_at, "x");
  EXPECT_NE(first.updated_at, "x");
  EXPECT_EQ(first.remind_at, first.updated_at);
  const AdvancedReminder& second = snapshot.advanced_reminders[1];
  EXPECT_EQ(second.id, "s");
  EXPECT_EQ(second.remind_at, "y");
  EXPECT_EQ(second.created_at, second.updated_at);
}

// Kinds are checked, not values: INT64_MIN, a null due date, -1e308 and an unknown filter scope
// all pass. Unknown keys are skipped on reading and so vanish on writing. The integer 300 in a
// double field is written back as 300.0.
TEST(SnapshotJson, AcceptsWhatTheKindsAllow) {
  AppSnapshot snapshot =
      read(R"({"schemaVersion":-9223372036854775808,"todos":[{"id":"t","dueDate":null,"unknown":{"deep":[1]}}],)"
           R"("categories":[{"id":"c","floatWidth":300,"floatLeft":-1e308}],"savedFilters":[{"scope":"year"}]})");
  EXPECT_EQ(snapshot.schema_version, INT64_MIN);
  EXPECT_FALSE(snapshot.todos[0].due_date);
  EXPECT_EQ(snapshot.saved_filters[0].scope, "year");  // value sets are the normaliser's business

  std::string text = serialize_app_snapshot(snapshot);
  EXPECT_EQ(text.find("unknown"), std::string::npos);
  EXPECT_NE(text.find(R"("floatWidth":300.0,)"), std::string::npos);
}

// One refused document and the exact error text it must produce.
struct FaultyDocument {
  std::string_view document;
  std::string_view error;
};
const FaultyDocument faulty_documents[] = {
    {R"({"todos":[{"sortOrder":1.0}]})", "有一项应为整数，却是数字 1.0"},
    {R"({"categories":[{"sortOrder":1.5}]})", "有一项应为整数，却是数字 1.5"},
    {R"({"tags":[{"sortOrder":"2"}]})", R"(有一项应为整数，却是文本 "2")"},
    {R"({"schemaVersion":1e2})", "有一项应为整数，却是数字 100.0"},
    {R"({"schemaVersion":9223372036854775808})", "整数 9223372036854775808 超出范围"},
    {R"({"schemaVersion":18446744073709551615})", "整数 18446744073709551615 超出范围"},
    {R"({"schemaVersion":18446744073709551616})",
     "有一项应为整数，却是数字 18446744073709551616.0"},
    {R"({"todos":[{"title":null}]})", "有一项应为文本，却是空值"},
    {R"({"todos":[{"tagIds":null}]})", "有一项应为列表，却是空值"},
    {R"({"todos":[{"tagIds":[7]}]})", "有一项应为文本，却是整数 7"},
    {R"({"todos":[{"isDone":1}]})", "有一项应为布尔值，却是整数 1"},
    {R"({"categories":[{"floatWidth":"300"}]})", R"(有一项应为数字，却是文本 "300")"},
    {R"({"categories":[{"floatWidth":null}]})", "有一项应为数字，却是空值"},
    {R"({"savedFilters":[{"priorities":[1.0]}]})", "有一项应为整数，却是数字 1.0"},
    {R"({"todos":{}})", "有一项应为列表，却是对象"},
    {R"({"notes":[[]],"todos":["a\"b"]})", R"(有一项应为对象，却是文本 "a\"b")"},
    {R"({"todos":[{"steps":[false]}]})", "有一项应为对象，却是布尔值 false"},
    {R"({"categories":[3]})", "有一项应为对象，却是整数 3"},
    {R"({"notes":[null]})", "有一项应为对象，却是空值"},
    {R"({"tags":[true]})", "有一项应为对象，却是布尔值 true"},
    {R"({"templates":[1]})", "有一项应为对象，却是整数 1"},
    {R"({"quickAddPresets":[1]})", "有一项应为对象，却是整数 1"},
    {R"({"savedFilters":[1]})", "有一项应为对象，却是整数 1"},
    {R"({"advancedReminders":[1]})", "有一项应为对象，却是整数 1"},
    {R"({"migration":"yes"})", R"(有一项应为对象，却是文本 "yes")"},
    {R"({"todos":[["t","x",false,"a",null,null,null,false,"",0,0,"",[],null,null,null,[],null,"one too many"]]})",
     "有一条列表形式的记录有 19 项，多于它的字段"},
    {R"({"todos":[["t","x","not a boolean",4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19]]})",
     R"(有一项应为布尔值，却是文本 "not a boolean")"},
    // Several faults: the one under the key that sorts first is reported.
    {R"({"todos":[{"title":null}],"categories":[{"kind":"x"}]})", R"(有一项应为整数，却是文本 "x")"},
    {R"({"todos":[{"title":1,"id":2}]})", "有一项应为文本，却是整数 2"},
    {R"({"todos":[{"title":"ok"},{"title":false}]})", "有一项应为文本，却是布尔值 false"},
};

// Each case must give exactly its text, so the wording and the choice of the first fault are both
// checked. A null root is refused as not an object.
TEST(SnapshotJson, RefusesTheWholeDocumentAtTheFirstFault) {
  for (const FaultyDocument& c : faulty_documents) {
    auto snapshot = deserialize_app_snapshot(Json::parse(c.document));
    ASSERT_FALSE(snapshot.has_value()) << c.document;
    EXPECT_EQ(snapshot.error(), c.error) << c.document;
  }
  EXPECT_EQ(deserialize_app_snapshot(Json()).error(), "有一项应为对象，却是空值");
}

// ---- the straight reading of snapshot text, which must agree with the general one ----

constexpr std::size_t deep_enough = 126;

// These documents supply every field that would otherwise get a fresh id or time, so both readings
// must write identical text.
TEST(SnapshotText, ReadsWhatTheGeneralReadingReads) {
  const std::string_view documents[] = {
      full_snapshot,
      "{}",
      R"({"schemaVersion":-9223372036854775808,"todos":[{"id":"t","createdAt":"a","unknown":{"deep":[1,{"x":[]}]}}],)"
      R"("categories":[{"id":"c","createdAt":"a","updatedAt":"a","floatWidth":300,"floatLeft":-1e308,)"
      R"("archivedFromIndex":9223372036854775807}],"savedFilters":[{"id":"f","createdAt":"a","updatedAt":"a",)"
      R"("priorities":[]}],"extra":[[["x"]]],"settings":[1,"a",{"b":[]}]})",
      R"( {"settings":{"n":18446744073709551615,"m":-1,"f":0.5,"s":"\u00e9\ud83d\ude00","o":{}},"migration":{}} )",
  };
  for (std::string_view document : documents) {
    // The second argument caps the nesting depth; 126 levels are more than these documents use.
    auto straight = read_app_snapshot_text(document, deep_enough);
    ASSERT_TRUE(straight.has_value()) << document;
    EXPECT_EQ(serialize_app_snapshot(*straight), serialize_app_snapshot(read(document)));
  }
  auto made = read_app_snapshot_text(R"({"todos":[{"title":"x"}]})", deep_enough);
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(made->todos[0].id.size(), 32u);  // a record's fresh defaults, as the general reading makes
  EXPECT_FALSE(made->todos[0].created_at.empty());
}

// Whatever it does not take, the general reading reads (or refuses with the exact text).
TEST(SnapshotText, LeavesFaultsAndOtherFormsToTheGeneralReading) {
  // The straight reader refuses every faulty document, leaving the error text to the general
  // reading.
  for (const FaultyDocument& c : faulty_documents) {
    EXPECT_FALSE(read_app_snapshot_text(c.document, deep_enough)) << c.document;
  }
  // Repeated keys, array-form records, trailing text, cut-off text, invalid UTF-8, empty text and
  // a null root are all refused here as well.
  const std::string_view others[] = {
      R"({"schemaVersion":1,"schemaVersion":2})",  // the general reading keeps the last
      R"({"todos":[{"id":"a","title":"x","id":"b"}]})",
      R"({"settings":{"a":1,"a":2}})",
      R"({"tags":[["g1","工作"]]})",  // a record by position
      R"({"todos":[]} {})",
      R"({"todos":[})",
      "{\"notes\":[{\"title\":\"\xff\"}]}",
      "",
      "null",
  };
  for (std::string_view document : others) {
    EXPECT_FALSE(read_app_snapshot_text(document, deep_enough)) << document;
  }
}

// Each object or array counts as one level, skipped values included. The settings path is object,
// object, array, object, which makes four levels, and the "other" value adds four arrays under the
// root for five.
TEST(SnapshotText, NestsNoDeeperThanAllowed) {
  constexpr std::string_view four_deep = R"({"settings":{"a":[{}]},"todos":[{"steps":[]}]})";
  EXPECT_TRUE(read_app_snapshot_text(four_deep, 4));
  EXPECT_FALSE(read_app_snapshot_text(four_deep, 3));
  EXPECT_TRUE(read_app_snapshot_text(R"({"other":[[[[]]]]})", 5));
  EXPECT_FALSE(read_app_snapshot_text(R"({"other":[[[[]]]]})", 4));  // skipped values count too
}

// Keys of free-form settings come out sorted at every depth, while arrays keep their element
// order.
TEST(SnapshotJson, WritesFreeSettingsWithSortedKeysAtEveryDepth) {
  AppSnapshot snapshot;
  snapshot.settings = Json::parse(R"({"z":{"y":1,"b":[{"d":1,"c":2}]},"a":"中文"})");
  std::string text = serialize_app_snapshot(snapshot);
  EXPECT_NE(text.find(R"("settings":{"a":"中文","z":{"b":[{"c":2,"d":1}],"y":1}})"), std::string::npos) << text;
}

// Whole doubles keep a ".0", -0.0 keeps its sign, large values use an exponent, 17 significant
// digits survive, and NaN or infinity is written as null.
TEST(SnapshotJson, WritesNumbersWithAFractionAndNonFiniteAsNull) {
  struct Case {
    double value;
    std::string_view text;
  };
  const Case cases[] = {
      {300.0, "300.0"}, {0.1, "0.1"},       {-0.0, "-0.0"}, {1e21, "1e+21"}, {12.345678901234567, "12.345678901234567"},
      {NAN, "null"},    {INFINITY, "null"},
  };
  for (const Case& c : cases) {
    AppSnapshot snapshot;
    CategoryRecord category;
    category.float_width = c.value;
    snapshot.categories.push_back(category);
    std::string text = serialize_app_snapshot(snapshot);
    EXPECT_NE(text.find(R"("floatWidth":)" + std::string(c.text) + ","), std::string::npos) << text;
  }
}

// Invalid bytes become U+FFFD as the text is written. In these cases each byte of a faulty
// sequence gets its own replacement, e.g. the cut-short E4 B8 gives two, while a valid four-byte
// sequence and CJK text pass unchanged.
TEST(SnapshotJson, WritingReplacesBytesThatAreNotUtf8) {
  constexpr std::string_view replacement = "\xEF\xBF\xBD";
  struct Case {
    std::string name;
    std::string written;
  };
  const Case cases[] = {
      {"bad\xff", "bad" + std::string(replacement)},
      {"\xC0\xAF", std::string(replacement) + std::string(replacement)},                                 // overlong "/"
      {"\xED\xA0\x80", std::string(replacement) + std::string(replacement) + std::string(replacement)},  // surrogate
      {"\xE4\xB8", std::string(replacement) + std::string(replacement)},                                 // cut short
      {"\xF4\x90\x80\x80x", std::string(replacement) + std::string(replacement) + std::string(replacement) +
                                std::string(replacement) + "x"},  // above U+10FFFF
      {"\xF0\x9F\x98\x80中", "\xF0\x9F\x98\x80中"},
  };
  for (const Case& c : cases) {
    AppSnapshot snapshot;
    TagRecord tag;
    tag.name = c.name;
    snapshot.tags.push_back(tag);
    std::string text = serialize_app_snapshot(snapshot);
    EXPECT_NE(text.find("\"name\":\"" + c.written + "\""), std::string::npos) << text;
  }
}

// ordered_json keeps keys in their source order, so the indented output must match its dump(2)
// exactly.
TEST(SnapshotJson, IndentedFormKeepsTheKeyOrder) {
  EXPECT_EQ(serialize_app_snapshot(read(full_snapshot), 2), nlohmann::ordered_json::parse(full_snapshot).dump(2));
}

// Steps are written compactly, and reading them back allows whitespace around the array.
TEST(StepsColumn, WritesCompactStepsAndReadsThemBack) {
  std::vector<TodoStep> steps{{"a", "第一步", true}, {"b", "", false}};
  std::string text = steps_to_json(steps);
  EXPECT_EQ(text, R"([{"id":"a","title":"第一步","isDone":true},{"id":"b","title":"","isDone":false}])");
  auto back = parse_steps_json(" \n" + text + "\t");
  ASSERT_TRUE(back.has_value()) << back.error();
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0].title, "第一步");
  EXPECT_TRUE((*back)[0].is_done);

  EXPECT_EQ(steps_to_json({}), "[]");
  EXPECT_EQ(parse_steps_json("[]").value().size(), 0u);
}

// Unlike parse_json_text, which keeps the last of repeated keys, the steps reader refuses a
// repeated key. The same 128-level nesting limit applies.
TEST(StepsColumn, RefusesAnythingButOneArrayOfSteps) {
  struct Case {
    std::string text;
    std::string error;  // empty: any error will do
  };
  const Case cases[] = {
      {"", ""},
      {"not json", ""},
      {"[] []", ""},
      {"{}", "有一项应为列表，却是对象"},
      {R"([{"id":"a","title":"x","id":"b"}])", "有一条记录的字段“id”重复"},
      {R"([{"isDone":1}])", "有一项应为布尔值，却是整数 1"},
      {R"([["a","b",true,4]])", "有一条列表形式的记录有 4 项，多于它的字段"},
      {std::string(129, '[') + std::string(129, ']'), "层级嵌套超过 128 层"},
  };
  for (const Case& c : cases) {
    auto steps = parse_steps_json(c.text);
    ASSERT_FALSE(steps.has_value()) << c.text;
    if (!c.error.empty()) {
      EXPECT_EQ(steps.error(), c.error) << c.text;
    }
  }
}

}  // namespace
}  // namespace pinlet::storage
