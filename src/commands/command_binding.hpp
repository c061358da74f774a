#pragma once
// Turns a command body into the entry's `run` function. A body is a plain function
//   CommandResult<R> body(payload arguments..., context...)
// whose payload arguments are named, in order, by the keys of its table row, and whose
// context parameters come after them: `const shell::Invocation&` (the calling window, the
// application handle) and `std::shared_ptr<T>` (state the shell manages). R is void (answered
// as JSON null) or anything convertible to JSON.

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

template <>
struct Parameter<storage::AppSnapshot> {
  static constexpr bool from_payload = true;
  static std::expected<storage::AppSnapshot, std::string> take(const shell::Invocation& call, std::string_view key) {
    auto raw = shell::raw_argument(call, key);
    if (!raw) return std::unexpected(raw.error());
    auto snapshot = storage::deserialize_app_snapshot(raw->get());
    if (!snapshot) return std::unexpected(shell::argument_error(call, key, snapshot.error()));
    return snapshot;
  }
};

template <>
struct Parameter<shell::Invocation> {
  static constexpr bool from_payload = false;
  static std::expected<std::reference_wrapper<const shell::Invocation>, std::string> take(
      const shell::Invocation& call, std::string_view) {
    return std::cref(call);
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
  using Result = R;
  using Parameters = std::tuple<Parameter<std::remove_cvref_t<Params>>...>;
};

template <class R>
CommandOutcome to_outcome(CommandResult<R> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  if constexpr (std::is_void_v<R>) {
    return shell::Json(nullptr);
  } else {
    return shell::Json(std::move(*result));
  }
}

template <auto Body, Key... Keys>
CommandOutcome run(const shell::Invocation& call) {
  using Traits = BodyTraits<decltype(Body)>;
  using Parameters = typename Traits::Parameters;
  constexpr std::size_t payload_count = sizeof...(Keys);
  constexpr std::array<std::string_view, payload_count> keys{Keys.view()...};

  return [&]<std::size_t... I>(std::index_sequence<I...>) -> CommandOutcome {
    static_assert(((std::tuple_element_t<I, Parameters>::from_payload == (I < payload_count)) && ...),
                  "a body takes one payload argument per key of its row, then its context parameters");
    // Taken in parameter order; after the first rejection the rest are not looked at.
    std::string rejection;
    [[maybe_unused]] auto take = [&]<std::size_t Index>(std::integral_constant<std::size_t, Index>) {
      using P = std::tuple_element_t<Index, Parameters>;
      decltype(P::take(call, {})) taken = std::unexpected(std::string());
      if (!rejection.empty()) return taken;
      if constexpr (Index < payload_count) {
        taken = P::take(call, keys[Index]);
      } else {
        taken = P::take(call, {});
      }
      if (!taken) rejection = taken.error();
      return taken;
    };
    [[maybe_unused]] auto arguments = std::tuple{take(std::integral_constant<std::size_t, I>{})...};
    if (!rejection.empty()) return std::unexpected(std::move(rejection));
    return to_outcome(Body(std::move(*std::get<I>(arguments))...));
  }(std::make_index_sequence<std::tuple_size_v<Parameters>>{});
}

}  // namespace binding

// The `run` of a table row: `command<body, "key", ...>`.
template <auto Body, Key... Keys>
constexpr CommandOutcome (*command)(const shell::Invocation&) = &binding::run<Body, Keys...>;

}  // namespace pinlet::commands
