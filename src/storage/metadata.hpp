#pragma once
// The key/value table app_meta.

#include <optional>
#include <string>
#include <string_view>

#include "storage/database.hpp"

namespace pinlet::storage {

namespace meta_key {
inline constexpr std::string_view schema_version = "schema_version";
inline constexpr std::string_view schema_2_backup = "schema_2_backup";
inline constexpr std::string_view last_auto_backup = "last_auto_backup";
inline constexpr std::string_view legacy_imported = "legacy_imported";
inline constexpr std::string_view legacy_source = "legacy_source";
inline constexpr std::string_view legacy_imported_at = "legacy_imported_at";
}  // namespace meta_key

// Nothing when no row has the key (an empty value is a value).
StorageResult<std::optional<std::string>> get_meta(const Storage& storage, std::string_view key);
StorageResult<void> set_meta(const Storage& storage, std::string_view key, std::string_view value);

}  // namespace pinlet::storage
