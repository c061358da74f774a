#pragma once
// Sequencing steps that each may fail.

#include "storage/errors.hpp"

namespace pinlet::storage {

// Runs the steps in order until one fails; that failure, or success.
template <class... Steps>
StorageResult<void> in_order(Steps&&... steps) {
  StorageResult<void> result;
  (((result = steps()), result.has_value()) && ...);
  return result;
}

}  // namespace pinlet::storage
