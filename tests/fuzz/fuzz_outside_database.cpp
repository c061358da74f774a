// Any bytes as a database file handed in for import or restore: checked, migrated on the
// working copy and loaded, with no crash, leak or hang, and no working copy left behind.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "storage/outside_database.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path& data_dir() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "pinlet-fuzz-XXXXXX").string();
    return fs::path(::mkdtemp(pattern.data()));
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path file = data_dir() / "outside.db";
  if (std::FILE* out = std::fopen(file.c_str(), "wb")) {
    std::fwrite(data, 1, size, out);
    std::fclose(out);
  }
  static_cast<void>(pinlet::storage::validate_database_file(data_dir(), file));
  if (!fs::is_empty(data_dir() / "restore-temp")) __builtin_trap();
  return 0;
}
