#pragma once
// What the shell hands to the program's invoke handler for one page call, and the helpers a
// handler uses to read arguments and answer. Header-only so that command code and its tests
// need no running shell.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

using Json = nlohmann::json;

// JSON text the program has already written, for the page as it stands: Json objects sort their
// keys, so records that must keep their field order travel this way.
struct JsonText {
  std::string text;
  bool operator==(const JsonText&) const = default;
};

// Answers one page call exactly once, from any thread; later answers are ignored. Copies
// share the answer. The sinks are the shell's way back to the page (posted to the main loop);
// a responder without a text sink hands written JSON text to its sink parsed.
class Responder {
 public:
  using Outcome = std::expected<Json, std::string>;
  using Sink = std::function<void(Outcome)>;
  using TextSink = std::function<void(JsonText)>;

  explicit Responder(Sink sink, TextSink text_sink = nullptr)
      : state_(std::make_shared<State>(std::move(sink), std::move(text_sink))) {}

  void respond(Outcome outcome) const {
    if (state_->answered.exchange(true)) return;
    if (state_->sink) state_->sink(std::move(outcome));
  }
  void resolve(Json value) const { respond(std::move(value)); }
  void resolve(JsonText text) const {
    if (!state_->text_sink) return respond(parsed(text));
    if (state_->answered.exchange(true)) return;
    state_->text_sink(std::move(text));
  }
  void reject(std::string text) const { respond(std::unexpected(std::move(text))); }
  bool answered() const { return state_->answered.load(); }

 private:
  static Outcome parsed(const JsonText& text) {
    Json value = Json::parse(text.text, nullptr, false);
    if (value.is_discarded()) return std::unexpected(std::string("the answer is not JSON text"));
    return value;
  }
  struct State {
    State(Sink s, TextSink t) : sink(std::move(s)), text_sink(std::move(t)) {}
    std::atomic<bool> answered{false};
    Sink sink;
    TextSink text_sink;
  };
  std::shared_ptr<State> state_;
};

// Values the program hands to the shell, one per type, that commands and handlers read for the
// rest of the run. Only what builds the App and its setup hook hold it writable; everything
// after sees it through a const view (App::state(), Invocation::state). Worker threads reach
// it only in the tasks of page calls, which come after setup and pass the pool's locked queue,
// so they see it whole without a lock. The values guard what they share themselves.
class ManagedState {
 public:
  template <class T>
  void manage(std::shared_ptr<T> value) {
    values_[std::type_index(typeid(T))] = std::move(value);
  }
  template <class T>
  std::shared_ptr<T> get() const {
    auto found = values_.find(std::type_index(typeid(T)));
    return found == values_.end() ? nullptr : std::static_pointer_cast<T>(found->second);
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

// Starts a task on one of the shell's worker threads.
using TaskSpawner = std::function<void(std::function<void()>)>;

class App;

// Where one page call spent its time, on the wall clock that the page's own marks use. The
// page marks its side only when the context asks for call timing.
struct CallTiming {
  using Clock = std::chrono::system_clock;
  std::optional<Clock::time_point> page_started;  // the page's invoke began
  std::optional<Clock::time_point> page_posted;   // its message, written, went to the web view
  Clock::time_point received{};                   // the message's text is in the shell's hands
  Clock::time_point parsed{};                     // and read as JSON
};

// Arguments that the shell hands over as JSON text, unparsed, because the program reads them
// itself (Handlers::reads_argument_text); each text lies within the call's whole text.
struct ArgumentTexts {
  std::shared_ptr<const std::string> call_text;
  std::map<std::string, std::string_view, std::less<>> values;  // argument name -> its JSON text
  std::size_t max_depth = 0;                                    // the nesting left to a value
  // The whole call read as any other: its arguments, or the exact error that reading gives.
  std::function<std::expected<Json, std::string>()> parse_call;
};

struct Invocation {
  std::string command;
  Json payload = Json::object();  // argument name -> value
  ArgumentTexts argument_texts;   // arguments not in the payload
  std::string window;             // label of the calling window
  const ManagedState* state = nullptr;
  TaskSpawner spawn;
  App* app = nullptr;  // the application handle; null where no shell runs (tests)
  Responder responder{nullptr};
  CallTiming timing;
};

// The shell's rejection of an argument, naming the argument and the command.
inline std::string argument_error(const Invocation& call, std::string_view key, std::string_view detail) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(call.command).append("`: ").append(detail);
  return text;
}

namespace detail {
template <class T>
struct ArgumentKind;
template <>
struct ArgumentKind<bool> {
  static constexpr std::string_view name = "a boolean";
  static std::optional<bool> read(const Json& v) {
    return v.is_boolean() ? std::optional(v.get<bool>()) : std::nullopt;
  }
};
template <>
struct ArgumentKind<std::string> {
  static constexpr std::string_view name = "a string";
  static std::optional<std::string> read(const Json& v) {
    return v.is_string() ? std::optional(v.get<std::string>()) : std::nullopt;
  }
};
template <>
struct ArgumentKind<double> {
  static constexpr std::string_view name = "a number";
  static std::optional<double> read(const Json& v) {
    return v.is_number() ? std::optional(v.get<double>()) : std::nullopt;
  }
};
// Bytes arrive either as the shell's binary value (a typed array from the page) or as an array
// of integers; every element must be 0..255.
template <>
struct ArgumentKind<std::vector<std::uint8_t>> {
  static constexpr std::string_view name = "an array of integers 0 to 255";
  static std::optional<std::vector<std::uint8_t>> read(const Json& v) {
    if (v.is_binary()) return std::vector<std::uint8_t>(v.get_binary().begin(), v.get_binary().end());
    if (!v.is_array()) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(v.size());
    for (const Json& element : v) {
      if (element.is_number_unsigned() && element.get<std::uint64_t>() <= 255) {
        bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
      } else if (element.is_number_integer() && element.get<std::int64_t>() >= 0 && element.get<std::int64_t>() <= 255) {
        bytes.push_back(static_cast<std::uint8_t>(element.get<std::int64_t>()));
      } else {
        return std::nullopt;
      }
    }
    return bytes;
  }
};
}  // namespace detail

// The raw JSON value of a required argument.
inline std::expected<std::reference_wrapper<const Json>, std::string> raw_argument(const Invocation& call,
                                                                                  std::string_view key) {
  if (call.payload.is_object()) {
    auto found = call.payload.find(key);
    if (found != call.payload.end()) return std::cref(*found);
  }
  return std::unexpected(argument_error(call, key, "missing required key " + std::string(key)));
}

// The JSON text of an argument that the shell left unparsed.
inline std::optional<std::string_view> argument_text(const Invocation& call, std::string_view key) {
  auto found = call.argument_texts.values.find(key);
  if (found == call.argument_texts.values.end()) return std::nullopt;
  return found->second;
}

// A required argument of a plain kind: bool, std::string, double or bytes.
template <class T>
std::expected<T, std::string> argument(const Invocation& call, std::string_view key) {
  auto raw = raw_argument(call, key);
  if (!raw) return std::unexpected(raw.error());
  if (auto value = detail::ArgumentKind<T>::read(raw->get())) return std::move(*value);
  return std::unexpected(
      argument_error(call, key, "expected " + std::string(detail::ArgumentKind<T>::name) + ", found " +
                                    std::string(raw->get().type_name())));
}

// An optional argument: absent or null gives nullopt.
template <class T>
std::expected<std::optional<T>, std::string> optional_argument(const Invocation& call, std::string_view key) {
  if (!call.payload.is_object() || !call.payload.contains(key) || call.payload.at(key).is_null()) {
    return std::optional<T>();
  }
  auto value = argument<T>(call, key);
  if (!value) return std::unexpected(value.error());
  return std::optional<T>(std::move(*value));
}

}  // namespace shell
