#pragma once
// Turns a command body into the entry's body: its `run` function, and which of its arguments
// it reads from their JSON text (a whole snapshot). A body is a plain function
//   CommandResult<R> body(payload arguments..., context...)
// whose payload arguments are named, in order, by the keys of its table row, and whose
// context parameters come after them: `const shell::Invocation&` (the calling window),
// `shell::App&` (the application) and `std::shared_ptr<T>` (state the shell manages). R is void (answered
// as JSON null), shell::JsonText (JSON written in record order, passed on as it stands) or
// anything convertible to JSON; a body that answers through the responder itself returns
// AnswerLater.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "commands/dispatcher.hpp"
#include "storage/record_json.hpp"

namespace pinlet::commands {

template <class R>
using CommandResult = std::expected<R, std::string>;

// A payload key as a template argument.
template <std::size_t N>
struct Key {
  char text[N]{};
  constexpr Key(const char (&key)[N]) { std::copy_n(key, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

namespace binding {

// How one body parameter is obtained; `take` fails with the shell's argument rejection text.
template <class P>
struct Parameter {  // bool, std::string, double, std::vector<std::uint8_t>
  static constexpr bool from_payload = true;
  static std::expected<P, std::string> take(const shell::Invocation& call, std::string_view key) {
    return shell::argument<P>(call, key);
  }
};

template <class T>
struct Parameter<std::optional<T>> {  // may be absent or null
  static constexpr bool from_payload = true;
  static std::expected<std::optional<T>, std::string> take(const shell::Invocation& call, std::string_view key) {
    return shell::optional_argument<T>(call, key);
  }
};

// A long snapshot comes as its text and is read straight into records; text that reading
// does not take is read the general way, for the same refusal as a parsed one.
template <>
struct Parameter<storage::AppSnapshot> {
  static constexpr bool from_payload = true;
  static constexpr bool reads_text = true;
  static std::expected<storage::AppSnapshot, std::string> take(const shell::Invocation& call, std::string_view key) {
    if (auto text = shell::argument_text(call, key)) {
      if (auto snapshot = storage::read_app_snapshot_text(*text, call.argument_texts.max_depth)) return std::move(*snapshot);
      auto arguments = call.argument_texts.parse_call();
      if (!arguments) return std::unexpected(std::move(arguments.error()));
      return read((*arguments)[std::string(key)], call, key);
    }
    auto raw = shell::raw_argument(call, key);
    if (!raw) return std::unexpected(raw.error());
    return read(raw->get(), call, key);
  }

 private:
  static std::expected<storage::AppSnapshot, std::string> read(const shell::Json& value, const shell::Invocation& call,
                                                               std::string_view key) {
    auto snapshot = storage::deserialize_app_snapshot(value);
    if (!snapshot) return std::unexpected(shell::argument_error(call, key, snapshot.error()));
    return snapshot;
  }
};

template <>
struct Parameter<storage::SnapshotChanges> {
  static constexpr bool from_payload = true;
  static std::expected<storage::SnapshotChanges, std::string> take(const shell::Invocation& call,
                                                                   std::string_view key) {
    auto raw = shell::raw_argument(call, key);
    if (!raw) return std::unexpected(raw.error());
    auto changes = storage::deserialize_snapshot_changes(raw->get());
    if (!changes) return std::unexpected(shell::argument_error(call, key, changes.error()));
    return changes;
  }
};

template <>
struct Parameter<shell::Invocation> {
  static constexpr bool from_payload = false;
  static std::expected<std::reference_wrapper<const shell::Invocation>, std::string> take(const shell::Invocation& call,
                                                                                          std::string_view) {
    return std::cref(call);
  }
};

template <>
struct Parameter<shell::App> {
  static constexpr bool from_payload = false;
  static std::expected<std::reference_wrapper<shell::App>, std::string> take(const shell::Invocation& call,
                                                                            std::string_view) {
    if (call.app) return std::ref(*call.app);
    return std::unexpected("command `" + call.command + "` needs the application");
  }
};

template <class T>
struct Parameter<std::shared_ptr<T>> {
  static constexpr bool from_payload = false;
  static std::expected<std::shared_ptr<T>, std::string> take(const shell::Invocation& call, std::string_view) {
    if (auto value = call.state ? call.state->get<T>() : nullptr) return value;
    return std::unexpected("command `" + call.command + "` needs state that the shell does not manage");
  }
};

template <class Body>
struct BodyTraits;
template <class R, class... Params>
struct BodyTraits<CommandResult<R> (*)(Params...)> {
  using Parameters = std::tuple<Parameter<std::remove_cvref_t<Params>>...>;
};

template <class R>
CommandReply to_reply(CommandResult<R> result) {
  if (!result) return CommandOutcome(std::unexpected(std::move(result.error())));
  if constexpr (std::is_void_v<R>) {
    return CommandOutcome(shell::Json(nullptr));
  } else if constexpr (std::is_same_v<R, shell::JsonText> || std::is_same_v<R, AnswerLater>) {
    return std::move(*result);
  } else {
    return CommandOutcome(shell::Json(std::move(*result)));
  }
}

// Takes the parameters one by one, in order, each handed on to the next step; the first
// rejection ends the call before the body runs.
template <auto Body, std::size_t Index, std::size_t Count, class... Taken>
CommandReply take_and_run(const shell::Invocation& call, const std::array<std::string_view, Count>& keys,
                            Taken&&... taken) {
  using Parameters = typename BodyTraits<decltype(Body)>::Parameters;
  if constexpr (Index == Count) {
    return to_reply(Body(std::forward<Taken>(taken)...));
  } else {
    auto next = std::tuple_element_t<Index, Parameters>::take(call, keys[Index]);
    if (!next) return CommandOutcome(std::unexpected(std::move(next.error())));
    return take_and_run<Body, Index + 1>(call, keys, std::forward<Taken>(taken)..., std::move(*next));
  }
}

template <class P>
constexpr bool reads_text = requires { requires P::reads_text; };

template <auto Body, Key... Keys>
bool reads_text_argument(std::string_view key) {
  using Parameters = typename BodyTraits<decltype(Body)>::Parameters;
  constexpr std::array<std::string_view, sizeof...(Keys)> keys{Keys.view()...};
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return ((reads_text<std::tuple_element_t<I, Parameters>> && keys[I] == key) || ...);
  }(std::make_index_sequence<sizeof...(Keys)>{});
}

template <auto Body, Key... Keys>
CommandReply run(const shell::Invocation& call) {
  using Parameters = typename BodyTraits<decltype(Body)>::Parameters;
  constexpr std::size_t count = std::tuple_size_v<Parameters>;
  constexpr std::size_t payload_count = sizeof...(Keys);
  static_assert(
      []<std::size_t... I>(std::index_sequence<I...>) {
        return ((std::tuple_element_t<I, Parameters>::from_payload == (I < payload_count)) && ...);
      }(std::make_index_sequence<count>{}),
      "a body takes one payload argument per key of its row, then its context parameters");

  // One key per parameter; the context parameters' keys stay empty.
  static constexpr std::array<std::string_view, count> keys{Keys.view()...};
  return take_and_run<Body, 0>(call, keys);
}

}  // namespace binding

// The body of a table row: `command<body, "key", ...>`.
template <auto Body, Key... Keys>
constexpr CommandBody command{&binding::run<Body, Keys...>, &binding::reads_text_argument<Body, Keys...>};

}  // namespace pinlet::commands
