#pragma once
// A throw-away data directory with a real database, and the program's commands called on it
// the way the shell calls them.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <glib.h>
#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"
#include "shell/payload.hpp"
#include "storage/database.hpp"
#include "storage/load.hpp"
#include "storage/save.hpp"
#include "storage/storage_state.hpp"

namespace pinlet::testing {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "pinlet-data-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline void write_text(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

inline std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Entries of a folder (none when it is missing).
inline std::size_t entry_count(const fs::path& folder) {
  std::error_code ignored;
  if (!fs::exists(folder, ignored)) return 0;
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// The refusal text of an answer, or a marker for a success, so that failures read clearly.
inline std::string refusal_of(const commands::CommandOutcome& outcome) {
  return outcome ? "(answered " + outcome->dump().substr(0, 80) + ")" : outcome.error();
}

inline storage::Storage open_or_fail(const fs::path& data_dir) {
  auto opened = storage::open_storage(data_dir);
  if (!opened) ADD_FAILURE() << opened.error().detail;
  return std::move(*opened);
}

// The live storage of a data directory behind the storage lock, and command calls on it.
class CommandHarness {
 public:
  CommandHarness()
      : state_(std::make_shared<storage::StorageState>(data_dir(), storage::StartupHealth{}, open_or_fail(data_dir()))) {
    managed_.manage(state_);
  }

  const fs::path& data_dir() const { return dir_.path(); }
  storage::StorageState& state() { return *state_; }

  // A call in flight: commands that wait on the main loop answer while it is iterated.
  struct PendingCall {
    std::shared_ptr<commands::CommandOutcome> outcome;
    shell::Responder responder;

    bool answered() const { return responder.answered(); }
    // Iterates the default main context until the answer arrives (or 5 s have passed).
    commands::CommandOutcome wait() const {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!answered() && std::chrono::steady_clock::now() < deadline) {
        if (!g_main_context_iteration(nullptr, false)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return *outcome;
    }
  };

  PendingCall start(std::string command, shell::Json payload = shell::Json::object()) {
    shell::Invocation invocation;
    invocation.command = std::move(command);
    invocation.payload = std::move(payload);
    return start(std::move(invocation));
  }

  // A call whose argument `key` comes as its JSON text, as the shell hands a long snapshot over.
  commands::CommandOutcome call_with_text(std::string command, shell::Json payload, std::string key, std::string text) {
    auto call_text = std::make_shared<const std::string>(std::move(text));
    shell::Invocation invocation;
    invocation.command = std::move(command);
    invocation.payload = std::move(payload);
    invocation.argument_texts.call_text = call_text;
    invocation.argument_texts.values.emplace(std::move(key), *call_text);
    invocation.argument_texts.max_depth = shell::max_argument_depth;
    return start(std::move(invocation)).wait();
  }

  PendingCall start(shell::Invocation invocation) {
    auto outcome = std::make_shared<commands::CommandOutcome>(std::unexpected(std::string("not answered")));
    invocation.window = "main";
    invocation.state = &managed_;
    invocation.responder = shell::Responder([outcome](commands::CommandOutcome answer) { *outcome = std::move(answer); });
    PendingCall pending{outcome, invocation.responder};
    EXPECT_TRUE(commands::dispatch(commands::program_commands(), std::move(invocation)));
    return pending;
  }

  commands::CommandOutcome call(std::string command, shell::Json payload = shell::Json::object()) {
    return start(std::move(command), std::move(payload)).wait();
  }

  // The stored data, read under the lock as a command would.
  storage::AppSnapshot stored() {
    auto guard = storage::lock_storage(*state_);
    auto snapshot = storage::load_all(**guard);
    EXPECT_TRUE(snapshot);
    return snapshot.value_or(storage::AppSnapshot{});
  }

  void store(const storage::AppSnapshot& snapshot) {
    auto guard = storage::lock_storage(*state_);
    auto saved = storage::save_all(**guard, snapshot);
    ASSERT_TRUE(saved) << saved.error().detail;
  }

 private:
  TempDir dir_;
  std::shared_ptr<storage::StorageState> state_;
  shell::ManagedState managed_;
};

}  // namespace pinlet::testing
