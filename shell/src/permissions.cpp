/*
 * Keeps the set of operation names a list allows; grants() tests membership, and
 * operation_refused() builds the refusal message.
 */
#include "shell/permissions.hpp"

namespace shell {

PermissionList::PermissionList(std::initializer_list<std::string_view> operations)
    : granted_(operations.begin(), operations.end()) {}

bool PermissionList::grants(std::string_view operation) const { return granted_.contains(operation); }

std::string operation_refused(std::string_view operation) {
  return "operation " + std::string(operation) + " not allowed";
}

}  // namespace shell
