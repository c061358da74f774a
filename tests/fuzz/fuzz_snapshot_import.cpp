// A snapshot document from outside through the reader, the merge, the normaliser and the
// validator: whatever the bytes, no crash, leak or hang.

#include <cstddef>
#include <cstdint>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto value = parse_json_text(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) return 0;
  auto snapshot = deserialize_app_snapshot(*value);
  if (!snapshot) return 0;
  if (auto merged = merge_snapshots(default_snapshot(), *snapshot)) check(std::move(*merged));
  check(std::move(*snapshot));
  return 0;
}
