/*
 * Escapes the three characters a notification body reads as markup, leaving quotes and every other
 * byte unchanged.
 */
#include "shell/notification_text.hpp"

namespace shell {

std::string escape_notification_markup(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

}  // namespace shell
