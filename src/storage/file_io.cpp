/*
 * Small file helpers over POSIX calls and std::filesystem, each reporting failure as an Io
 * StorageError. write_file and create_new_file create files with mode 0600 and O_NOFOLLOW, and the
 * plain-file and plain-folder checks use symlink_status, so a link at the final component is
 * refused or not counted as plain. Each function opens and closes its own descriptor or stream,
 * and none keeps state between calls.
 */
#include "storage/file_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace pinlet::storage {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// generic_category maps errno values to the standard messages, and StorageError keeps the errno as
// its code.
StorageError io_error(int error) { return StorageError::io(std::error_code(error, std::generic_category())); }


}  // namespace

StorageResult<std::string> read_file(const std::filesystem::path& path) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::unexpected(io_error(errno));
  std::string bytes;
  // Reads in 64 KiB chunks; a short read ends the loop at end of file or on error, told apart by
  // ferror. An empty file gives an empty string.
  char buffer[1 << 16];
  while (true) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.append(buffer, got);
    if (got < sizeof buffer) break;
  }
  if (std::ferror(file.get())) return std::unexpected(io_error(errno));
  return bytes;
}

StorageResult<void> write_file(const std::filesystem::path& path, std::string_view bytes) {
  // O_TRUNC overwrites an existing file, O_NOFOLLOW makes a link at `path` fail instead of being
  // written through, and 0600 applies only when the file is created.
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return std::unexpected(io_error(errno));
  File file(::fdopen(descriptor, "wb"));
  // When fdopen fails the descriptor is still ours and is closed by hand; on success the stream
  // owns it.
  if (!file) {
    const int failure = errno;
    ::close(descriptor);
    return std::unexpected(io_error(failure));
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return std::unexpected(io_error(errno));
  // fclose is checked on its own because buffered bytes are flushed there and a full disk may show
  // only then; release keeps the deleter from closing twice.
  if (std::fclose(file.release()) != 0) return std::unexpected(io_error(errno));
  return {};
}

StorageResult<void> create_folders(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(StorageError::io(error));
  // create_directories accepts an existing path that is a link to a folder, so the link is only
  // caught by this check.
  if (!is_plain_folder(folder)) {
    return std::unexpected(StorageError::io("“" + folder.filename().string() + "”是链接，不会经由它写入或删除"));
  }
  return {};
}

bool is_plain_file(const std::filesystem::path& path) {
  std::error_code unread;
  // Errors are ignored: a path whose status cannot be read counts as not plain.
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, unread));
}

bool is_plain_folder(const std::filesystem::path& path) {
  std::error_code unread;
  return std::filesystem::is_directory(std::filesystem::symlink_status(path, unread));
}

StorageResult<void> create_new_file(const std::filesystem::path& file) {
  // Removing first lets O_EXCL create a fresh, empty file with mode 0600; a missing file is fine,
  // any other unlink error stops here.
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) return std::unexpected(io_error(errno));
  const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return std::unexpected(io_error(errno));
  ::close(descriptor);
  return {};
}

StorageResult<void> remove_file(const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::remove(file, error);
  if (error) return std::unexpected(StorageError::io(error));
  return {};
}

StorageResult<void> rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::rename(from, to, error);
  if (error) return std::unexpected(StorageError::io(error));
  return {};
}

StorageResult<void> sync_to_disk(const std::filesystem::path& file_or_folder) {
  // A read-only open is enough for fsync and also works on folders, whose fsync makes entries
  // created or renamed in them durable.
  const int descriptor = ::open(file_or_folder.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::unexpected(io_error(errno));
  const bool synced = ::fsync(descriptor) == 0;
  // errno is saved before close, which may change it.
  const int failure = errno;
  ::close(descriptor);
  if (!synced) return std::unexpected(io_error(failure));
  return {};
}

StorageResult<void> copy_file_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
  // The copy takes the source's mode, which may let others read it; ours are the user's alone.
  if (!error) {
    using std::filesystem::perms;
    // Replace sets exactly owner read and write; an error here fails the call although the copy
    // already exists.
    std::filesystem::permissions(to, perms::owner_read | perms::owner_write, std::filesystem::perm_options::replace,
                                 error);
  }
  if (error) return std::unexpected(StorageError::io(error));
  return {};
}

}  // namespace pinlet::storage
