#pragma once
// File names and paths as text for the page and the log: file names are bytes here, the page
// needs UTF-8.

#include <filesystem>
#include <string>
#include <string_view>

namespace pinlet::storage {

bool is_valid_utf8(std::string_view bytes);

// The path's bytes with every invalid UTF-8 sequence replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace pinlet::storage
