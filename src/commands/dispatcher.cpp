#include "commands/dispatcher.hpp"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

namespace pinlet::commands {

namespace {

// A body that throws (no random source for an id, a clock before 1970) abandons its command;
// the page gets the reason instead of the program going down.
CommandReply run_guarded(const CommandEntry& entry, const shell::Invocation& call) {
  try {
    return entry.body.run(call);
  } catch (const std::exception& error) {
    return CommandOutcome(std::unexpected(std::string(error.what())));
  }
}

// The page receives the value as JSON text; a value that cannot be written (text that is not
// UTF-8, such as a file name) rejects the call with the serialiser's own message.
CommandOutcome checked_for_serialisation(CommandOutcome outcome) {
  if (outcome) {
    try {
      static_cast<void>(outcome->dump());
    } catch (const shell::Json::exception& error) {
      return std::unexpected(std::string(error.what()));
    }
  }
  return outcome;
}

void answer(const CommandEntry& entry, const shell::Invocation& call) {
  CommandReply reply = run_guarded(entry, call);
  if (std::holds_alternative<AnswerLater>(reply)) return;
  if (auto* text = std::get_if<shell::JsonText>(&reply)) return call.responder.resolve(std::move(*text));
  call.responder.respond(checked_for_serialisation(std::get<CommandOutcome>(std::move(reply))));
}

}  // namespace

bool invoke_handler(CommandTable table, shell::Invocation invocation) {
  auto entry = std::ranges::find(table, std::string_view(invocation.command), &CommandEntry::name);
  if (entry == table.end()) return false;

  if (entry->runs_on == RunsOn::MainThread) {
    answer(*entry, invocation);
  } else if (!invocation.spawn) {
    invocation.responder.reject("command `" + invocation.command + "` needs the shell's worker threads");
  } else {
    auto spawn = invocation.spawn;
    spawn([entry = *entry, call = std::move(invocation)] { answer(entry, call); });
  }
  return true;
}

bool reads_argument_text(CommandTable table, std::string_view command, std::string_view key) {
  auto entry = std::ranges::find(table, command, &CommandEntry::name);
  return entry != table.end() && entry->body.reads_text(key);
}

}  // namespace pinlet::commands
