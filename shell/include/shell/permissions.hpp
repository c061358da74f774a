#pragma once
// The shell's own operations that pages may call. Program commands (names without a dot) are
// not subject to this list; every operation name has a dot ("window.hide").

#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

namespace shell {

class PermissionList {
 public:
  PermissionList() = default;
  PermissionList(std::initializer_list<std::string_view> operations);
  template <class Range>
  explicit PermissionList(const Range& operations) : granted_(operations.begin(), operations.end()) {}

  bool grants(std::string_view operation) const;
  std::size_t size() const { return granted_.size(); }

 private:
  std::set<std::string, std::less<>> granted_;
};

// A call name with a dot names one of the shell's operations.
inline bool is_shell_operation(std::string_view name) { return name.find('.') != std::string_view::npos; }

// The page's rejection of an operation the list does not grant.
std::string operation_refused(std::string_view operation);

}  // namespace shell
