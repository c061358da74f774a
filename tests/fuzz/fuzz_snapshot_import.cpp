// A snapshot document from outside through the reader, the merge, the normaliser and the
// validator: whatever the bytes, no crash, leak or hang. The straight reading of snapshot text
// must take nothing the general reading refuses, and read what it takes to the same records.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "storage/first_run.hpp"
#include "storage/record_json.hpp"
#include "storage/snapshot_merge.hpp"
#include "storage/snapshot_normalizer.hpp"
#include "storage/snapshot_validator.hpp"

using namespace pinlet::storage;

namespace {

void check(AppSnapshot candidate) {
  auto normalized = normalize_snapshot(std::move(candidate));
  if (normalized) static_cast<void>(validate_snapshot(*normalized));
}

// Records lacking an id or a time get fresh ones, so only a document that reads the same twice
// can be compared.
void compare_with_straight_reading(std::string_view text, const std::optional<AppSnapshot>& general) {
  auto straight = read_app_snapshot_text(text, 128);
  if (!straight) return;
  if (!general) std::abort();
  auto again = deserialize_app_snapshot(*parse_json_text(text));
  if (serialize_app_snapshot(*general) != serialize_app_snapshot(*again)) return;
  if (serialize_app_snapshot(*straight) != serialize_app_snapshot(*general)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = parse_json_text(text);
  auto snapshot = value ? deserialize_app_snapshot(*value) : std::unexpected(value.error());
  compare_with_straight_reading(text, snapshot ? std::optional(*snapshot) : std::nullopt);
  if (!snapshot) return 0;
  if (auto merged = merge_snapshots(default_snapshot(), *snapshot)) check(std::move(*merged));
  check(std::move(*snapshot));
  return 0;
}
