/*
 * Manages a desktop autostart entry under the user's config directory. It builds the entry's text
 * from a name, a program and arguments, and writes it through a temporary file that is then
 * renamed onto the target. It can also remove the entry and report whether it is enabled. Each
 * Exec argument is quoted on its own, and then the whole line is value-escaped.
 */
#include "shell/autostart.hpp"

#include <cerrno>
#include <fstream>
#include <memory>
#include <system_error>

#include <glib.h>

#include "shell/system_errors.hpp"

namespace shell {

namespace {

// A desktop entry's string value: backslash and control characters escaped.
std::string escape_value(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\t': escaped += "\\t"; break;
      case '\r': escaped += "\\r"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

}  // namespace

std::filesystem::path autostart_entry_path(const std::string& identifier) {
  return std::filesystem::path(g_get_user_config_dir()) / "autostart" / (identifier + ".desktop");
}

std::string quote_exec_argument(std::string_view argument) {
  constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string field;
  for (char c : argument) {
    if (c == '%') field += '%';  // a lone % would start a field code
    field += c;
  }
  // An empty argument is always quoted, giving "" so it still counts as one argument; "a b"
  // contains a space and comes out as "a b" wrapped in double quotes.
  if (!argument.empty() && field.find_first_of(reserved) == std::string::npos) return field;
  std::string quoted = "\"";
  for (char c : field) {
    // Inside the double quotes only these four characters get a backslash; a doubled % passes
    // through unchanged.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

std::string autostart_entry_text(const AutostartEntry& entry) {
  std::string exec = quote_exec_argument(entry.program);
  for (const auto& argument : entry.arguments) exec += ' ' + quote_exec_argument(argument);
  // Exec is quoted first and value-escaped afterwards, so a backslash added while quoting is
  // doubled again in the written file.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=" + escape_value(entry.name) + "\n"
         "Exec=" + escape_value(exec) + "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::expected<void, std::string> write_autostart_entry(const std::filesystem::path& file, const AutostartEntry& entry) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return std::unexpected(system_error_text(error));
  // Writing to a sibling .tmp file and then renaming it means no reader sees a half-written entry;
  // the rename replaces any existing file.
  auto temporary = file;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected(system_error_text(errno));
    out << autostart_entry_text(entry);
    out.close();
    if (!out) {
      std::filesystem::remove(temporary, error);
      return std::unexpected("无法写入 " + temporary.string());
    }
  }
  std::filesystem::rename(temporary, file, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return std::unexpected(system_error_text(error));
  }
  return {};
}

std::expected<void, std::string> remove_autostart_entry(const std::filesystem::path& file) {
  std::error_code error;
  if (std::filesystem::remove(file, error)) return {};
  // remove returns false with no error when the file is absent, so that case is reported as
  // ENOENT.
  return std::unexpected(error ? system_error_text(error) : system_error_text(ENOENT));
}

bool autostart_entry_enabled(const std::filesystem::path& file) {
  std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> keys(g_key_file_new(), g_key_file_free);
  if (!g_key_file_load_from_file(keys.get(), file.c_str(), G_KEY_FILE_NONE, nullptr)) return false;
  auto flag = [&](const char* key, bool fallback) {
    GError* error = nullptr;
    bool value = g_key_file_get_boolean(keys.get(), G_KEY_FILE_DESKTOP_GROUP, key, &error);
    if (error) {
      g_error_free(error);
      return fallback;
    }
    return value;
  };
  if (!g_key_file_has_group(keys.get(), G_KEY_FILE_DESKTOP_GROUP)) return false;
  // Hidden=true disables the entry; a missing or unreadable X-GNOME-Autostart-enabled key counts
  // as enabled, and a missing Hidden key counts as not hidden.
  return !flag(G_KEY_FILE_DESKTOP_KEY_HIDDEN, false) && flag("X-GNOME-Autostart-enabled", true);
}

}  // namespace shell
