#pragma once
// Whole-file reads and writes and folder work, with file-system failures as Io errors.

#include <filesystem>
#include <string>
#include <string_view>

#include "storage/errors.hpp"
#include "storage/result_steps.hpp"

namespace pinlet::storage {

StorageResult<std::string> read_file(const std::filesystem::path& file);

// Creates or replaces the file with exactly these bytes. A link in its place is refused rather
// than written through, and a file it creates is the user's alone (0600).
StorageResult<void> write_file(const std::filesystem::path& file, std::string_view bytes);

// The folder and its missing parents. A folder of the program's own is never reached through a
// link: when `folder` itself is one, it is refused, so that nothing is written, pruned or removed
// in the folder it points to.
StorageResult<void> create_folders(const std::filesystem::path& folder);

// Whether the entry at `path` is itself a regular file (a link to one is not).
bool is_plain_file(const std::filesystem::path& path);

// Whether the entry at `path` is itself a folder (a link to one is not).
bool is_plain_folder(const std::filesystem::path& path);

// Creates the new, empty file `file`, removing a file or link of that name first: never a file
// that something else put there, never through a link.
StorageResult<void> create_new_file(const std::filesystem::path& file);

// Removes one file (read-only ones too).
StorageResult<void> remove_file(const std::filesystem::path& file);

// Moves a file within one file system (atomic: the target is the old file or the new one).
StorageResult<void> rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Waits until the file's content, or a folder's entries (a rename in it), are on disk.
StorageResult<void> sync_to_disk(const std::filesystem::path& file_or_folder);

// Copies one file, replacing a file of the target's name; the copy is for the user alone (0600).
StorageResult<void> copy_file_over(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a folder with everything in it, or a file, on every path of the caller: as a guard
// that ignores failures when it goes out of scope.
class RemoveOnExit {
 public:
  explicit RemoveOnExit(std::filesystem::path path) : path_(std::move(path)) {}
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;
  ~RemoveOnExit() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

 private:
  std::filesystem::path path_;
};

// The suffix of a file being written under a name that no listing takes.
inline constexpr std::string_view kPartialSuffix = ".partial";

// Makes `target` appear whole or not at all, also on a full disk or a kill: `write` fills the
// sibling target + ".partial", a new file of this call's own (its name is easily guessed), which
// is synced and renamed into place; that file is removed on every failure.
template <class Write>
StorageResult<void> write_whole(const std::filesystem::path& target, Write write) {
  const std::filesystem::path partial = target.string() + std::string(kPartialSuffix);
  const RemoveOnExit remove_partial(partial);
  return in_order([&] { return create_new_file(partial); }, [&] { return write(partial); },
                  [&] { return sync_to_disk(partial); },
                  [&] { return rename_file(partial, target); }, [&] { return sync_to_disk(target.parent_path()); });
}

}  // namespace pinlet::storage
