#pragma once
// Everything the program writes is for its user alone, whatever the session's umask: folders
// 0700 and files 0600 (the database and its companions, logs, backups, exports, the web view's
// storage). The programs it starts get the session's umask back.

#include <sys/types.h>

#include <filesystem>
#include <initializer_list>

namespace pinlet {

// Sets the umask to 077 for the rest of the run; call it before anything is written.
void keep_new_files_private();

// The umask the program was started with.
mode_t session_umask();

// Gives each existing folder, and every folder below it, mode 0700: folders made before the
// umask was kept (by an earlier run) stay readable by others otherwise.
void make_folders_private(std::initializer_list<std::filesystem::path> folders);

}  // namespace pinlet
