#pragma once
// What a save can carry back. The page holds the snapshot as JavaScript values and sends it
// whole as JSON text, so every value storage hands it must survive that road unchanged: a value
// that does not would fail every later save. Files from outside are refused for such a value
// before anything is replaced; what the database already holds is brought within the limits as
// it is loaded for the page.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "storage/records.hpp"

namespace pinlet::storage {

namespace rules {

// How deep a snapshot's JSON may nest, the snapshot's own object included: as deep as the
// shell takes an argument of a save.
inline constexpr std::size_t max_snapshot_depth = 126;
// The largest whole number a JavaScript number holds exactly.
inline constexpr std::int64_t max_exact_integer = (std::int64_t{1} << 53) - 1;

}  // namespace rules

// The first value a save could not carry back, said for the user; nullopt when all fit.
std::optional<std::string> beyond_save_limits(const AppSnapshot& snapshot);

// Brings every value within the limits: what the settings nest below the deepest level becomes
// null, whole numbers are clamped to the exact range, and a number that is not finite takes its
// field's default.
void fit_save_limits(AppSnapshot& snapshot);

}  // namespace pinlet::storage
