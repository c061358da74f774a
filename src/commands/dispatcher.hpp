#pragma once
// Every page call to the native core arrives here: the command is found by name, its
// arguments are taken from the payload, its body runs, and the page is answered once.

#include <span>
#include <string_view>
#include <variant>

#include "shell/invocation.hpp"

namespace pinlet::commands {

// A command's outcome as the page sees it: a JSON value, or the text its call rejects with.
using CommandOutcome = shell::Responder::Outcome;
// A body that answers later through the invocation's responder (it waits for something on the
// main loop) returns this; the dispatcher then leaves the answer to it.
struct AnswerLater {};
// What a command's run gives: an outcome, the JSON text of records it wrote in field order, or
// the promise of a later answer.
using CommandReply = std::variant<CommandOutcome, shell::JsonText, AnswerLater>;

enum class RunsOn {
  MainThread,  // runs to its end on the thread that delivered the invocation
  Task,        // reads its arguments and runs on one of the shell's worker threads
};

struct CommandBody {
  CommandReply (*run)(const shell::Invocation&);  // argument extraction + body
  bool (*reads_text)(std::string_view key);       // whether it reads that argument from its JSON text
};

struct CommandEntry {
  std::string_view name;
  RunsOn runs_on;
  CommandBody body;
};

using CommandTable = std::span<const CommandEntry>;

// Handles `invocation` with the first entry whose name equals its command (case-sensitive).
// Returns false, without answering, when no entry matches: the shell then rejects the call
// as a command it does not know.
bool invoke_handler(CommandTable table, shell::Invocation invocation);

// The program's commands (command_table.cpp).
CommandTable program_commands();

// Whether the table's command reads that argument from its JSON text (a whole snapshot, read
// straight into records); the shell then leaves it unparsed.
bool reads_argument_text(CommandTable table, std::string_view command, std::string_view key);

}  // namespace pinlet::commands
