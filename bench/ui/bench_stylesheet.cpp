// The embedded stylesheet's size, as stored (brotli) and as served, against its budget: 80 % of
// the stylesheet it stands in for (120,599 bytes served, 16,178 stored). Fails when over.

#include <cstdio>

#include "lib/app_config.hpp"

namespace {

constexpr double budget_share = 0.8;
constexpr double reference_served = 120'599;
constexpr double reference_stored = 16'178;

}  // namespace

int main() {
  for (const auto& asset : pinlet::ui_assets()) {
    if (!asset.path.ends_with(".css")) continue;
    const double served = static_cast<double>(asset.size);
    const double stored = static_cast<double>(asset.compressed.size());
    const bool within = served <= budget_share * reference_served && stored <= budget_share * reference_stored;
    std::printf("stylesheet %.*s: served %.0f bytes (%.0f %% of the reference, target <= 80 %%), "
                "stored %.0f bytes (%.0f %%, target <= 80 %%)%s\n",
                static_cast<int>(asset.path.size()), asset.path.data(), served, 100 * served / reference_served, stored,
                100 * stored / reference_stored, within ? "" : "  OVER BUDGET");
    return within ? 0 : 1;
  }
  std::printf("stylesheet: not among the embedded assets\n");
  return 1;
}
