/*
 * Checks the storage text rules on their own: which time-of-day and date-time strings are valid,
 * and how Unicode text is counted, trimmed, cut short and lower-cased. Each table pairs an input
 * with the expected answer and streams that input on failure, so a failing row names itself.
 */
#include <gtest/gtest.h>

#include "storage/snapshot_rules.hpp"
#include "storage/unicode_text.hpp"

namespace pinlet::storage {
namespace {

TEST(TimeOfDay, AcceptsTwoByteHourAndMinuteOnly) {
  // A leading plus sign may take the place of the first hour digit ("+9:30"). A one-digit hour, a
  // minus sign, an hour of 24, a minute of 60, seconds, a missing colon and Arabic-Indic digits
  // are all refused.
  const std::pair<const char*, bool> cases[] = {
      {"09:30", true},  {"23:59", true},  {"00:00", true},  {"+9:30", true},   {"9:30", false},
      {"24:00", false}, {"12:60", false}, {"12:30:00", false}, {"12:3a", false}, {"1230", false},
      {"-1:30", false}, {"", false},      {"١٢:٣٠", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_time_of_day(text), valid) << text;
}

TEST(DateTime, AcceptsPageAndNativeFormsWithSeconds) {
  // Seconds are required, while any number of fraction digits and a Z or ±hh:mm offset are
  // optional. The calendar is checked: 2024-02-29 passes and 2025-02-29 fails. A space separator,
  // a bare dot, a one-digit offset hour and trailing space are refused.
  const std::pair<const char*, bool> cases[] = {
      {"2026-03-01T09:00:00.000", true},        {"2026-03-01T09:00:00.000+08:00", true},
      {"2026-03-01T09:00:00+08:00", true},      {"2026-03-01T09:00:00.123456789-05:30", true},
      {"2026-03-01T09:00:00Z", true},           {"2024-02-29T00:00:00", true},
      {"2026-03-01T09:00", false},              {"2026-03-01T09:00+08:00", false},
      {"2025-02-29T00:00:00", false},           {"2026-13-01T00:00:00", false},
      {"2026-03-01T24:00:00", false},           {"2026-03-01 09:00:00", false},
      {"2026-03-01T09:00:00.", false},          {"2026-03-01T09:00:00+8:00", false},
      {"2026-03-01T09:00:00+08:00 ", false},    {"", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_date_time(text), valid) << text;
}

TEST(UnicodeText, CountsScalarsTrimsWhiteSpaceAndLowerCasesFully) {
  EXPECT_EQ(scalar_count("待办😀a"), 4u);
  EXPECT_EQ(scalar_count("a\xff\xfe" "b"), 4u);  // each broken byte counts once
  // The ideographic space, tab and no-break space are all White_Space, so all three are cut from
  // the ends.
  EXPECT_EQ(trim_white_space("\u3000 标签\t\u00a0"), "标签");
  EXPECT_TRUE(is_blank("\u3000\u2003\n"));
  EXPECT_FALSE(is_blank("\u200b"));  // zero width space is not White_Space
  EXPECT_EQ(first_scalars("待办事项😀", 4), "待办事项");
  EXPECT_EQ(first_scalars("ab", 5), "ab");
  // Full lower-casing turns a word-final capital sigma into ς, so ΣΑΣ becomes σας and not σασ.
  EXPECT_EQ(full_lower_case("WORK Ärger ΣΑΣ"), "work ärger σας");
}

}  // namespace
}  // namespace pinlet::storage
