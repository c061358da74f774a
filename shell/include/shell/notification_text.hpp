#pragma once
// Notification services may read the body as markup; text shown as typed must be escaped first.

#include <string>
#include <string_view>

namespace shell {

/** The text with `&`, `<` and `>` written as entities, so that a markup reader shows it as is. */
std::string escape_notification_markup(std::string_view text);

}  // namespace shell
