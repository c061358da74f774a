/*
 * Makes record ids from 16 random bytes and formats instants as local RFC 3339 text. The random
 * bytes come from getrandom(2), with /dev/urandom as a fallback, and are written as lower-case
 * hex. An RFC 3339 string is built from a date-time part, a trimmed fraction of a second and a
 * numeric zone offset. default_snapshot builds the starting data, and the to-do board's fresh id
 * also becomes the active category setting.
 */
#include "storage/first_run.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <span>
#include <stdexcept>
#include <system_error>

#include "storage/record_json.hpp"
#include "storage/snapshot_limits.hpp"

namespace pinlet::storage {

namespace {

[[noreturn]] void fail_random(int error) {
  throw std::runtime_error("无法取得生成编号所需的随机数：" + std::system_category().message(error));
}

// Kernels without getrandom(2) still have /dev/urandom.
void read_urandom(std::span<std::uint8_t> bytes) {
  std::ifstream source("/dev/urandom", std::ios::binary);
  if (!source.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    fail_random(errno != 0 ? errno : EIO);
  }
}

// Loops because getrandom may return fewer bytes than asked. EINTR retries the same remainder,
// ENOSYS hands the whole span to /dev/urandom (rewriting any bytes already filled), and any other
// error throws.
void fill_random(std::span<std::uint8_t> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got >= 0) {
      filled += static_cast<std::size_t>(got);
    } else if (errno == ENOSYS) {
      return read_urandom(bytes);
    } else if (errno != EINTR) {
      fail_random(errno);
    }
  }
}

// The shortest of the exact forms: none, milliseconds, microseconds, nanoseconds.
std::string second_fraction(long nanoseconds) {
  char text[24];
  if (nanoseconds == 0) return "";
  if (nanoseconds % 1'000'000 == 0) {
    std::snprintf(text, sizeof text, ".%03ld", nanoseconds / 1'000'000);
  } else if (nanoseconds % 1'000 == 0) {
    std::snprintf(text, sizeof text, ".%06ld", nanoseconds / 1'000);
  } else {
    std::snprintf(text, sizeof text, ".%09ld", nanoseconds);
  }
  return text;
}

std::string zone_offset(long offset_seconds) {
  char text[24];
  // Splits the absolute offset into hours and minutes with the sign in front: -19800 s is 330
  // minutes, giving "-05:30". An offset of zero gives "+00:00".
  long minutes = std::labs(offset_seconds) / 60;
  std::snprintf(text, sizeof text, "%c%02ld:%02ld", offset_seconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return text;
}

}  // namespace

std::string new_record_id() {
  std::array<std::uint8_t, 16> bytes;
  fill_random(bytes);
  // Forces the high nibble of byte 6 to 4 and the top two bits of byte 8 to 10; every other bit
  // stays random.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static constexpr char digits[] = "0123456789abcdef";
  std::string id;
  id.reserve(32);
  // Each byte becomes two digits, high nibble first, with no hyphens, so the id is always 32
  // characters.
  for (std::uint8_t byte : bytes) {
    id.push_back(digits[byte >> 4]);
    id.push_back(digits[byte & 0x0f]);
  }
  return id;
}

std::string format_rfc3339(std::chrono::system_clock::time_point instant) {
  using namespace std::chrono;
  // floor rather than truncation keeps the remainder non-negative, so the fraction stays in
  // 0..999999999 for second_fraction.
  auto whole_seconds = floor<seconds>(instant);
  auto nanoseconds = duration_cast<std::chrono::nanoseconds>(instant - whole_seconds).count();
  std::time_t seconds_since_epoch = system_clock::to_time_t(whole_seconds);
  std::tm local{};
  localtime_r(&seconds_since_epoch, &local);

  char date_time[64];
  std::snprintf(date_time, sizeof date_time, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  // tm_gmtoff is the offset east of UTC, in seconds, that localtime_r found for this instant,
  // daylight saving included.
  return std::string(date_time) + second_fraction(static_cast<long>(nanoseconds)) + zone_offset(local.tm_gmtoff);
}

std::string now_rfc3339() {
  auto now = std::chrono::system_clock::now();
  if (now.time_since_epoch().count() < 0) throw std::runtime_error("系统时间早于 1970 年，请先校正时间");
  return format_rfc3339(now);
}

AppSnapshot default_snapshot() {
  CategoryRecord todo_board = default_category_record();
  todo_board.title = "待办";
  todo_board.kind = 1;
  todo_board.sort_order = 0;

  CategoryRecord note_board = default_category_record();
  note_board.title = "便签";
  note_board.kind = 0;
  note_board.sort_order = 1;

  AppSnapshot snapshot;
  snapshot.schema_version = rules::current_schema_version;
  snapshot.notes.push_back(default_note_record());
  snapshot.settings = {
      {"activeCategoryId", todo_board.id}, {"backupRetention", 10},
      {"backupSchedule", "off"},           {"boardScope", 0},
      {"confirmClearCompleted", true},     {"isAutoSideCollapseEnabled", true},
      {"layoutPresetVersion", 1},          {"onboardingCompleted", false},
      {"showCompletionToast", true},       {"themeId", "warm-order"},
  };
  snapshot.categories = {std::move(todo_board), std::move(note_board)};
  return snapshot;
}

}  // namespace pinlet::storage
