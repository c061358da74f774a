#pragma once
// The system's reasons for a failure (errno values) in the words the user reads. The system's
// own messages are English; they are kept for the log by whoever reports the failure.

#include <string>
#include <system_error>

namespace shell {

// A short Chinese text for an errno value; one naming the number for a value not listed.
std::string system_error_text(int code);
// The same for an error code of the generic or system category; other categories keep their
// own message.
std::string system_error_text(const std::error_code& error);

}  // namespace shell
