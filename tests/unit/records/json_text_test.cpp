/*
 * Tests parse_json_text, which reads text into nlohmann::json. A repeated key keeps its last
 * value, and nesting stops at 128 levels. Each refusal comes as readable text of its own instead
 * of a library exception message, quoting raw bytes escaped so that the error is itself valid
 * UTF-8.
 */
#include <gtest/gtest.h>

#include "storage/record_json.hpp"

namespace pinlet::storage {
namespace {

using Json = nlohmann::json;

// nested(3) gives "[[[]]]": depth levels of empty arrays.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonText, KeepsTheLastOfRepeatedKeys) {
  auto value = parse_json_text(R"({"a":1,"b":[true],"a":2})");
  ASSERT_TRUE(value.has_value()) << value.error();
  EXPECT_EQ(*value, Json::parse(R"({"a":2,"b":[true]})"));
}

TEST(JsonText, AcceptsNestingUpTo128Levels) {
  auto value = parse_json_text(nested(128));
  ASSERT_TRUE(value.has_value()) << value.error();
  EXPECT_EQ(value->dump(), nested(128));
}

TEST(JsonText, RefusesBadInputWithAReadableError) {
  struct Case {
    std::string text;
    std::string mentions;
  };
  // The third case nests 64 arrays, an object and 64 more arrays, which makes 129 levels, because
  // objects count as levels along with arrays.
  const Case cases[] = {
      {nested(129), "层级嵌套超过 128 层"},
      {std::string(1'000'000, '['), "层级嵌套超过 128 层"},
      {std::string(64, '[') + R"({"a":)" + nested(64) + "}" + std::string(64, ']'), "层级嵌套超过 128 层"},
      {"\"caf\xC3\"", "caf\\xC3"},  // raw input quoted in the message, escaped
      {"\"\xFF\xFE\"", "UTF-8"},
      {"\"\xED\xA0\x80\"", "UTF-8"},  // a surrogate encoded directly
      {R"("\ud800")", "surrogate"},
      {R"("\udc00x")", "surrogate"},
      {"[1e400]", "number overflow"},
      {R"({"a":1} x)", "syntax error"},
      {"", "syntax error"},
  };
  for (const Case& c : cases) {
    auto value = parse_json_text(c.text);
    ASSERT_FALSE(value.has_value()) << c.text.substr(0, 80);
    EXPECT_NE(value.error().find(c.mentions), std::string::npos) << value.error();
    EXPECT_FALSE(value.error().starts_with("[json.exception"));
    // The error text goes back to the page as JSON, so it must itself be valid UTF-8.
    EXPECT_NO_THROW(Json(value.error()).dump()) << value.error();
  }
}

TEST(JsonText, AcceptsSurrogatePairsAndRawUtf8) {
  // An escaped surrogate pair becomes one four-byte UTF-8 sequence, and raw UTF-8 passes
  // unchanged.
  auto value = parse_json_text(R"(["\ud83d\ude00","中文"])");
  ASSERT_TRUE(value.has_value()) << value.error();
  EXPECT_EQ((*value)[0], "\xF0\x9F\x98\x80");
  EXPECT_EQ((*value)[1], "中文");
}

}  // namespace
}  // namespace pinlet::storage
