#pragma once
// Start with the session: an XDG autostart entry ($XDG_CONFIG_HOME/autostart/<identifier>.desktop).

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct AutostartEntry {
  std::string name;                // Name= of the entry
  std::string program;             // absolute path of the executable
  std::vector<std::string> arguments;
};

std::filesystem::path autostart_entry_path(const std::string& identifier);

// One argument of an Exec line: quoted when it holds anything but safe characters, with the
// quoting and escaping rules of desktop entries.
std::string quote_exec_argument(std::string_view argument);

// The whole file text of the entry.
std::string autostart_entry_text(const AutostartEntry& entry);

// Writes (replaces) the entry; the file is replaced atomically.
std::expected<void, std::string> write_autostart_entry(const std::filesystem::path& file, const AutostartEntry& entry);
// Removes the entry; a missing one is the system's file-not-found error.
std::expected<void, std::string> remove_autostart_entry(const std::filesystem::path& file);
// True when the entry exists and the user has not switched it off (Hidden=true or
// X-GNOME-Autostart-enabled=false); unreadable counts as absent.
bool autostart_entry_enabled(const std::filesystem::path& file);

}  // namespace shell
