#include "lib/private_files.hpp"

#include <sys/stat.h>

#include <system_error>

namespace pinlet {

namespace {

constexpr auto private_folder = std::filesystem::perms::owner_all;

mode_t& started_with() {
  static mode_t mask = S_IWGRP | S_IWOTH;
  return mask;
}

void make_private(const std::filesystem::path& folder) {
  std::error_code ignored;  // a folder that cannot be changed keeps its mode; nothing else depends on it
  std::filesystem::permissions(folder, private_folder, std::filesystem::perm_options::replace, ignored);
}

}  // namespace

void keep_new_files_private() { started_with() = ::umask(S_IRWXG | S_IRWXO); }

mode_t session_umask() { return started_with(); }

void make_folders_private(std::initializer_list<std::filesystem::path> folders) {
  for (const auto& folder : folders) {
    // The folder itself may be reached through a link (a data folder moved elsewhere); what
    // lies below it is never followed.
    std::error_code failure;
    if (!std::filesystem::is_directory(std::filesystem::status(folder, failure))) continue;
    make_private(folder);
    std::filesystem::recursive_directory_iterator entries(
        folder, std::filesystem::directory_options::skip_permission_denied, failure);
    for (; !failure && entries != std::filesystem::recursive_directory_iterator(); entries.increment(failure)) {
      std::error_code unread;
      if (entries->symlink_status(unread).type() == std::filesystem::file_type::directory) make_private(entries->path());
    }
  }
}

}  // namespace pinlet
