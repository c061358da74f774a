// The page's way in: one script-message handler with reply per window. Calls whose name has a
// dot are the shell's own operations, checked against the permission list; the others go to
// the program's invoke handler. Every call is answered exactly once, on the main thread.

#include <malloc.h>

#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <map>

#include "internal.hpp"
#include "shell/payload.hpp"

namespace shell {

namespace {

constexpr const char* handler_name = "pinlet";

// An answer longer than this is held for the page, which takes it in parts of about
// `answer_part` bytes, each the reply to a message of its own: the reply channel copies a text
// several times over (at two bytes a character once one is past U+00FF, hence the narrowing),
// and a response body comes through in small chunks.
constexpr std::size_t long_answer = 1 << 16;
constexpr std::size_t answer_part = 1 << 20;

std::atomic<bool> heap_release_pending{false};

// A large text, once freed, stays in the heap (the program keeps blocks below its raised mmap
// threshold there for reuse): hand the free pages back when the main loop is idle.
// Safe from any thread.
void release_freed_heap_soon() {
  if (heap_release_pending.exchange(true)) return;
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer) -> gboolean {
        heap_release_pending = false;
        malloc_trim(0);
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

// A long answer and where its parts end, each whole UTF-8 characters.
struct HeldAnswer {
  std::string text;
  std::vector<std::size_t> part_ends;
  std::vector<bool> handed;  // by part
  std::size_t left = 0;      // parts not handed over yet
};

HeldAnswer held_answer(std::string text) {
  HeldAnswer held;
  held.text = narrowed_for_page(std::move(text));
  for (std::size_t end = 0; end < held.text.size();) {
    end = std::min(end + answer_part, held.text.size());
    while (end < held.text.size() && (static_cast<unsigned char>(held.text[end]) & 0xC0) == 0x80) ++end;
    held.part_ends.push_back(end);
  }
  held.handed.assign(held.part_ends.size(), false);
  held.left = held.part_ends.size();
  return held;
}

// Long answers a window's page has yet to take, by their one-time names. Kept on the web view,
// so that only the page that made the call can take them and they go with the view.
using HeldAnswers = std::map<std::string, HeldAnswer, std::less<>>;
constexpr const char* held_answers_key = "pinlet-held-answers";

HeldAnswers& held_answers(WebKitWebView* view) {
  auto* held = static_cast<HeldAnswers*>(g_object_get_data(G_OBJECT(view), held_answers_key));
  if (held) return *held;
  held = new HeldAnswers;
  g_object_set_data_full(G_OBJECT(view), held_answers_key, held,
                         [](gpointer freed) { delete static_cast<HeldAnswers*>(freed); });
  return *held;
}

// Keeps a long answer for the page and returns the short reply that names it: {held, parts}.
std::string hold_answer(WebKitWebView* view, std::string text) {
  HeldAnswer held = held_answer(std::move(text));
  char* name = g_uuid_string_random();
  std::string reply = Json{{"held", name}, {"parts", held.part_ends.size()}}.dump();
  held_answers(view).emplace(name, std::move(held));
  g_free(name);
  return reply;
}

// A part of a held answer as a page string, or null when that part is not (or no longer) held.
// Each part is handed over once, in any order; the answer is let go with its last part.
JSCValue* take_answer_part(WebKitWebView* view, JSCContext* context, std::string_view name, std::size_t index) {
  HeldAnswers& held = held_answers(view);
  auto found = held.find(name);
  if (found == held.end() || index >= found->second.handed.size() || found->second.handed[index]) {
    return jsc_value_new_null(context);
  }
  HeldAnswer& answer = found->second;
  answer.handed[index] = true;
  std::size_t begin = index ? answer.part_ends[index - 1] : 0;
  std::size_t end = answer.part_ends[index];
  GBytes* part = g_bytes_new_static(answer.text.data() + begin, end - begin);
  JSCValue* value = jsc_value_new_string_from_bytes(context, part);
  g_bytes_unref(part);
  if (--answer.left == 0) {
    held.erase(found);
    release_freed_heap_soon();
  }
  return value;
}

// Where one call's answer goes as JSON text: the reply to the page's message, or the response
// to its request; a long answer is held for the calling page. Sent to and released on the main
// thread only.
class ReplyChannel {
 public:
  explicit ReplyChannel(WebKitWebView* view) : view_(view ? WEBKIT_WEB_VIEW(g_object_ref(view)) : nullptr) {}
  ReplyChannel(const ReplyChannel&) = delete;
  ReplyChannel& operator=(const ReplyChannel&) = delete;
  virtual ~ReplyChannel() {
    if (view_) g_object_unref(view_);
  }
  void send(std::string text) {
    if (text.size() > long_answer && view_) text = hold_answer(view_, std::move(text));
    send_as_it_stands(text);
  }

 private:
  virtual void send_as_it_stands(const std::string& text) = 0;
  WebKitWebView* view_;
};

class MessageReply final : public ReplyChannel {
 public:
  MessageReply(WebKitScriptMessageReply* reply, JSCContext* context, WebKitWebView* view)
      : ReplyChannel(view), reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~MessageReply() override {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }

 private:
  void send_as_it_stands(const std::string& text) override {
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// The call scheme is another origin than the page's, so its answers name the page's origin.
// Its calls are the long ones: once one is done, its heap goes back.
class RequestReply final : public ReplyChannel {
 public:
  RequestReply(WebKitURISchemeRequest* request, std::string origin)
      : ReplyChannel(webkit_uri_scheme_request_get_web_view(request)),
        request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))),
        origin_(std::move(origin)) {}
  ~RequestReply() override {
    g_object_unref(request_);
    release_freed_heap_soon();
  }

 private:
  void send_as_it_stands(const std::string& text) override {
    GBytes* body = g_bytes_new(text.data(), text.size());
    respond_to_request(request_, body, "application/json", 200, "OK", {{"Access-Control-Allow-Origin", origin_}});
    g_bytes_unref(body);
  }

  WebKitURISchemeRequest* request_;
  std::string origin_;
};

std::string reply_text(const Responder::Outcome& outcome) {
  auto value = outcome ? serialise_for_page(*outcome) : std::expected<std::string, std::string>();
  if (outcome && value) return R"({"ok":true,"value":)" + *value + "}";
  return Json{{"ok", false}, {"error", outcome ? value.error() : outcome.error()}}.dump(
      -1, ' ', false, Json::error_handler_t::replace);
}

// The page's pending answer, answered and released on the main thread whichever thread drops
// the last reference.
class PendingReply {
 public:
  explicit PendingReply(std::unique_ptr<ReplyChannel> channel) : channel_(std::move(channel)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    run_on_main_thread([channel = std::shared_ptr<ReplyChannel>(std::move(channel_)), answered = answered_] {
      if (!answered) channel->send(reply_text(std::unexpected("the call was dropped unanswered")));
    });
  }

  void answer(const Responder::Outcome& outcome) {
    answered_ = true;
    channel_->send(reply_text(outcome));
  }

  // JSON text the program wrote itself goes to the page as it stands.
  void answer_text(std::string json_text) {
    answered_ = true;
    json_text.insert(0, R"({"ok":true,"value":)");
    json_text += '}';
    channel_->send(std::move(json_text));
  }

 private:
  std::unique_ptr<ReplyChannel> channel_;
  bool answered_ = false;
};

Responder responder_for(std::shared_ptr<PendingReply> pending) {
  return Responder(
      [pending](Responder::Outcome outcome) {
        run_on_main_thread([pending, outcome = std::move(outcome)] { pending->answer(outcome); });
      },
      [pending](JsonText text) {
        run_on_main_thread([pending, text = std::move(text)]() mutable { pending->answer_text(std::move(text.text)); });
      });
}

using Operation = void (*)(Window& caller, const Invocation& call);

template <class T>
std::optional<T> read_or_reject(const Invocation& call, std::string_view key) {
  auto value = argument<T>(call, key);
  if (!value) {
    call.responder.reject(value.error());
    return std::nullopt;
  }
  return std::move(*value);
}

std::optional<LogicalSize> read_size(const Invocation& call) {
  auto width = read_or_reject<double>(call, "width");
  if (!width) return std::nullopt;
  auto height = read_or_reject<double>(call, "height");
  if (!height) return std::nullopt;
  return LogicalSize{*width, *height};
}

void answer_drag(const Invocation& call, std::expected<void, std::string> started) {
  if (started) call.responder.resolve(nullptr);
  else call.responder.reject(started.error());
}

Json size_json(PhysicalSize size) { return {{"width", size.width}, {"height", size.height}}; }

const std::map<std::string, Operation, std::less<>>& operations() {
  static const std::map<std::string, Operation, std::less<>> table{
      {"app.name", [](Window& w, const Invocation& c) { c.responder.resolve(w.app().context().product_name); }},
      {"app.version", [](Window& w, const Invocation& c) { c.responder.resolve(w.app().context().version); }},
      {"app.identifier", [](Window& w, const Invocation& c) { c.responder.resolve(w.app().context().identifier); }},
      {"window.hide", [](Window& w, const Invocation& c) { w.hide(); c.responder.resolve(nullptr); }},
      {"window.show", [](Window& w, const Invocation& c) { w.show(); c.responder.resolve(nullptr); }},
      {"window.set_focus", [](Window& w, const Invocation& c) { w.focus(); c.responder.resolve(nullptr); }},
      {"window.center", [](Window& w, const Invocation& c) { w.center(); c.responder.resolve(nullptr); }},
      {"window.is_focused", [](Window& w, const Invocation& c) { c.responder.resolve(w.is_focused()); }},
      {"window.is_visible", [](Window& w, const Invocation& c) { c.responder.resolve(w.is_visible()); }},
      {"window.is_minimized", [](Window& w, const Invocation& c) { c.responder.resolve(w.is_minimized()); }},
      {"window.scale_factor", [](Window& w, const Invocation& c) { c.responder.resolve(w.scale_factor()); }},
      {"window.outer_size", [](Window& w, const Invocation& c) { c.responder.resolve(size_json(w.outer_size())); }},
      {"window.inner_size", [](Window& w, const Invocation& c) { c.responder.resolve(size_json(w.inner_size())); }},
      {"window.outer_position",
       [](Window& w, const Invocation& c) {
         auto at = w.outer_position();
         c.responder.resolve(Json{{"x", at.x}, {"y", at.y}});
       }},
      {"window.set_size",
       [](Window& w, const Invocation& c) {
         if (auto size = read_size(c)) {
           w.set_size(*size);
           c.responder.resolve(nullptr);
         }
       }},
      {"window.set_min_size",
       [](Window& w, const Invocation& c) {
         if (c.payload.value("width", Json()).is_null() && c.payload.value("height", Json()).is_null()) {
           w.set_min_size(std::nullopt);
           c.responder.resolve(nullptr);
         } else if (auto size = read_size(c)) {
           w.set_min_size(*size);
           c.responder.resolve(nullptr);
         }
       }},
      {"window.set_position",
       [](Window& w, const Invocation& c) {
         auto x = argument<double>(c, "x");
         auto y = argument<double>(c, "y");
         auto is_physical = optional_argument<bool>(c, "physical");
         if (!x) return c.responder.reject(x.error());
         if (!y) return c.responder.reject(y.error());
         if (!is_physical) return c.responder.reject(is_physical.error());
         if (is_physical->value_or(false)) {
           w.set_position({static_cast<int>(std::lround(*x)), static_cast<int>(std::lround(*y))});
         } else {
           w.set_logical_position({*x, *y});
         }
         c.responder.resolve(nullptr);
       }},
      {"window.set_always_on_top",
       [](Window& w, const Invocation& c) {
         if (auto on = read_or_reject<bool>(c, "enabled")) {
           w.set_always_on_top(*on);
           c.responder.resolve(nullptr);
         }
       }},
      {"window.set_skip_taskbar",
       [](Window& w, const Invocation& c) {
         if (auto skip = read_or_reject<bool>(c, "skip")) {
           w.set_skip_taskbar(*skip);
           c.responder.resolve(nullptr);
         }
       }},
      {"window.set_title",
       [](Window& w, const Invocation& c) {
         if (auto title = read_or_reject<std::string>(c, "title")) {
           w.set_title(*title);
           c.responder.resolve(nullptr);
         }
       }},
      {"window.start_dragging", [](Window& w, const Invocation& c) { answer_drag(c, w.start_dragging()); }},
      {"window.start_resize_dragging",
       [](Window& w, const Invocation& c) {
         auto name = read_or_reject<std::string>(c, "direction");
         if (!name) return;
         auto direction = resize_direction_from_name(*name);
         if (!direction) return c.responder.reject(argument_error(c, "direction", "unknown direction " + *name));
         answer_drag(c, w.start_resize_dragging(*direction));
       }},
      {"window.destroy",
       [](Window& w, const Invocation& c) {
         c.responder.resolve(nullptr);
         // After the answer has left: the page goes with its window.
         run_when_idle([&app = w.app(), label = w.label()] {
           if (Window* target = app.window(label)) target->destroy();
         });
       }},
      {"event.listen",
       [](Window& w, const Invocation& c) {
         if (auto event = read_or_reject<std::string>(c, "event")) {
           w.impl().listened.insert(*event);
           c.responder.resolve(nullptr);
         }
       }},
      {"event.unlisten",
       [](Window& w, const Invocation& c) {
         if (auto event = read_or_reject<std::string>(c, "event")) {
           w.impl().listened.erase(*event);
           c.responder.resolve(nullptr);
         }
       }},
      {"event.emit",
       [](Window& w, const Invocation& c) {
         auto event = read_or_reject<std::string>(c, "event");
         if (!event) return;
         auto sent = w.app().emit(*event, c.payload.value("payload", Json()));
         if (sent) c.responder.resolve(nullptr);
         else c.responder.reject(sent.error());
       }},
      {"event.emit_to",
       [](Window& w, const Invocation& c) {
         auto label = read_or_reject<std::string>(c, "label");
         auto event = label ? read_or_reject<std::string>(c, "event") : std::nullopt;
         if (!event) return;
         auto sent = w.app().emit_to(*label, *event, c.payload.value("payload", Json()));
         if (sent) c.responder.resolve(nullptr);
         else c.responder.reject(sent.error());
       }},
      {"notification.permission_granted",
       [](Window&, const Invocation& c) {
         notification_permission([responder = c.responder](bool granted) { responder.resolve(granted); });
       }},
      {"notification.request_permission",
       [](Window&, const Invocation& c) {
         notification_permission(
             [responder = c.responder](bool granted) { responder.resolve(granted ? "granted" : "denied"); });
       }},
      {"notification.notify",
       [](Window& w, const Invocation& c) {
         auto title = read_or_reject<std::string>(c, "title");
         if (!title) return;
         auto body = optional_argument<std::string>(c, "body");
         if (!body) return c.responder.reject(body.error());
         send_notification(w.app().context().product_name, *title, body->value_or(""),
                           [responder = c.responder](std::expected<void, std::string> sent) {
                             if (sent) responder.resolve(nullptr);
                             else responder.reject(sent.error());
                           });
       }},
  };
  return table;
}

void run_operation(Window& caller, const Invocation& call) {
  if (!caller.app().context().permissions.grants(call.command)) return call.responder.reject(operation_refused(call.command));
  auto found = operations().find(call.command);
  if (found == operations().end()) return call.responder.reject("operation " + call.command + " is not available");
  found->second(caller, call);
}

// A call's command and arguments, read from its text.
struct ReadCall {
  std::string command;
  Json payload;
  ArgumentTexts argument_texts;
};

// Arguments that the program reads from their text itself stay text; every other call, and
// any call not in the plain form, is parsed whole.
std::expected<ReadCall, std::string> read_call(const Handlers& handlers, std::string message,
                                               std::span<std::vector<std::uint8_t>> byte_arrays) {
  replace_lone_surrogate_escapes(message);
  auto text = std::make_shared<const std::string>(std::move(message));
  if (byte_arrays.empty() && handlers.reads_argument_text) {
    if (auto split = split_call(*text, handlers.reads_argument_text)) {
      auto parse_call = [text]() -> std::expected<Json, std::string> {
        auto parsed = parse_page_json(*text);
        if (!parsed) return std::unexpected(parsed.error());
        return std::move((*parsed)["args"]);
      };
      return ReadCall{std::move(split->command), std::move(split->arguments),
                      ArgumentTexts{text, std::move(split->texts), max_argument_depth, parse_call}};
    }
  }
  auto parsed = parse_page_json(*text, byte_arrays);
  if (!parsed) return std::unexpected(parsed.error());
  if (!parsed->is_object() || !parsed->contains("command") || !(*parsed)["command"].is_string()) {
    return std::unexpected("invalid call: a command name is required");
  }
  Json payload = parsed->contains("args") ? std::move((*parsed)["args"]) : Json::object();
  if (!payload.is_object()) return std::unexpected("invalid call: the arguments must be an object");
  return ReadCall{(*parsed)["command"].get<std::string>(), std::move(payload), {}};
}

void deliver(Window& caller, std::string message, std::span<std::vector<std::uint8_t>> byte_arrays,
             CallTiming timing, Responder responder) {
  App& app = caller.app();
  auto read = read_call(app.impl().handlers, std::move(message), byte_arrays);
  if (!read) return responder.reject(read.error());
  timing.parsed = CallTiming::Clock::now();
  Invocation call{
      .command = std::move(read->command),
      .payload = std::move(read->payload),
      .argument_texts = std::move(read->argument_texts),
      .window = caller.label(),
      .state = &app.state(),
      .spawn = [&app](std::function<void()> task) { app.spawn(std::move(task)); },
      .app = &app,
      .responder = std::move(responder),
      .timing = timing,
  };
  if (is_shell_operation(call.command)) return run_operation(caller, call);
  const auto& invoke = app.impl().handlers.invoke;
  std::string command = call.command;
  Responder answer = call.responder;
  if (!invoke || !invoke(std::move(call))) answer.reject("Command " + command + " not found");
}

// A page's message: the JSON text alone, or {json, timing} with call timing on.
struct JsText {
  explicit JsText(JSCValue* value) : text(jsc_value_to_string(value)) {}
  ~JsText() { g_free(text); }
  JsText(const JsText&) = delete;
  JsText& operator=(const JsText&) = delete;
  std::string_view view() const { return text ? std::string_view(text) : std::string_view(); }
  char* text;
};

bool is_message_object(JSCValue* message) { return !jsc_value_is_string(message) && jsc_value_is_object(message); }

std::expected<std::string, std::string> message_text(JSCValue* message) {
  if (jsc_value_is_string(message)) return std::string(JsText(message).view());
  if (is_message_object(message)) {
    JSCValue* json = jsc_value_object_get_property(message, "json");
    std::optional<std::string> text;
    if (jsc_value_is_string(json)) text = std::string(JsText(json).view());
    g_object_unref(json);
    if (text) return std::move(*text);
  }
  return std::unexpected("invalid call: the message must be text");
}

CallTiming::Clock::time_point page_mark(double milliseconds_since_epoch) {
  std::chrono::duration<double, std::milli> since_epoch(milliseconds_since_epoch);
  return CallTiming::Clock::time_point(std::chrono::duration_cast<CallTiming::Clock::duration>(since_epoch));
}

// When the page began a call and when it sent it, in milliseconds since the epoch, as it marks
// them with call timing on.
using PageMarks = std::optional<std::array<double, 2>>;

// A call's timing from now, the moment its text is in the shell's hands.
CallTiming timing_from_now(const PageMarks& marks) {
  CallTiming timing;
  timing.received = CallTiming::Clock::now();
  if (marks) {
    timing.page_started = page_mark((*marks)[0]);
    timing.page_posted = page_mark((*marks)[1]);
  }
  return timing;
}

// A message's marks: its "timing" array.
PageMarks message_marks(JSCValue* message) {
  if (!is_message_object(message)) return std::nullopt;
  JSCValue* list = jsc_value_object_get_property(message, "timing");
  std::array<double, 2> marks{};
  bool numbers = jsc_value_is_array(list);
  for (unsigned index = 0; numbers && index < marks.size(); ++index) {
    JSCValue* item = jsc_value_object_get_property_at_index(list, index);
    numbers = jsc_value_is_number(item);
    if (numbers) marks[index] = jsc_value_to_double(item);
    g_object_unref(item);
  }
  g_object_unref(list);
  return numbers ? PageMarks(marks) : std::nullopt;
}

// A message that takes a part of a held answer: {take: NAME, part: INDEX}.
struct AnswerPartRequest {
  std::string name;
  std::size_t index;
};

std::optional<AnswerPartRequest> answer_part_request(JSCValue* message) {
  if (!is_message_object(message) || !jsc_value_object_has_property(message, "take")) return std::nullopt;
  JSCValue* name = jsc_value_object_get_property(message, "take");
  JSCValue* part = jsc_value_object_get_property(message, "part");
  std::optional<AnswerPartRequest> request;
  if (jsc_value_is_string(name) && jsc_value_is_number(part)) {
    double index = jsc_value_to_double(part);
    bool whole = index >= 0 && index < static_cast<double>(SIZE_MAX) && index == std::floor(index);
    request = AnswerPartRequest{std::string(JsText(name).view()), whole ? static_cast<std::size_t>(index) : SIZE_MAX};
  }
  g_object_unref(part);
  g_object_unref(name);
  return request;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  Window& caller = *static_cast<Window*>(data);
  WebKitWebView* view = caller.impl().view;
  const char* uri = webkit_web_view_get_uri(view);
  bool from_app = uri && caller.app().impl().is_app_uri(uri);
  if (auto request = from_app ? answer_part_request(message) : std::nullopt) {
    JSCValue* part = take_answer_part(view, jsc_value_get_context(message), request->name, request->index);
    webkit_script_message_reply_return_value(reply, part);
    g_object_unref(part);
    return TRUE;
  }
  Responder responder = responder_for(
      std::make_shared<PendingReply>(std::make_unique<MessageReply>(reply, jsc_value_get_context(message), view)));
  if (!from_app) {
    responder.reject("calls are accepted only from the application's own pages");
    return TRUE;
  }
  try {
    auto text = message_text(message);
    CallTiming timing = timing_from_now(caller.app().context().call_timing ? message_marks(message) : std::nullopt);
    if (text) deliver(caller, std::move(*text), {}, timing, responder);
    else responder.reject(text.error());
  } catch (const std::exception& error) {
    responder.reject(std::string("internal error: ") + error.what());
  }
  return TRUE;
}

Window* window_showing(App::Impl& app, WebKitWebView* view) {
  for (const auto& window : app.windows) {
    if (window->impl().view == view) return window.get();
  }
  return nullptr;
}

std::expected<std::string, std::string> request_body(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return body;
  GError* error = nullptr;
  std::array<char, 1 << 16> buffer;
  gssize read;
  while ((read = g_input_stream_read(stream, buffer.data(), buffer.size(), nullptr, &error)) > 0) {
    body.append(buffer.data(), static_cast<std::size_t>(read));
  }
  g_object_unref(stream);
  if (read == 0) return body;
  std::string reason = error ? error->message : "unreadable";
  if (error) g_error_free(error);
  return std::unexpected("invalid call: " + reason);
}

// A request's query: its "NAME=VALUE" fields, joined by '&'.
using QueryFields = std::map<std::string, std::string, std::less<>>;

QueryFields query_fields(GUri* uri) {
  QueryFields fields;
  std::string_view query = g_uri_get_query(uri) ? g_uri_get_query(uri) : "";
  while (!query.empty()) {
    auto end = std::min(query.find('&'), query.size());
    auto field = query.substr(0, end);
    auto equals = field.find('=');
    if (equals != std::string_view::npos) fields.emplace(field.substr(0, equals), field.substr(equals + 1));
    query.remove_prefix(std::min(end + 1, query.size()));
  }
  return fields;
}

// A field's numbers, "N,N,...": nullopt unless every one reads whole.
template <class Number>
std::optional<std::vector<Number>> numbers_of(std::string_view text) {
  std::vector<Number> numbers;
  const char* end = text.data() + text.size();
  for (const char* at = text.data();;) {
    Number number{};
    auto [next, failed] = std::from_chars(at, end, number);
    if (failed != std::errc()) return std::nullopt;
    numbers.push_back(number);
    if (next == end) return numbers;
    if (*next != ',') return std::nullopt;
    at = next + 1;
  }
}

// A request's marks: "timing=started,posted" in its query.
PageMarks request_marks(const QueryFields& query) {
  auto field = query.find("timing");
  auto marks = field == query.end() ? std::nullopt : numbers_of<double>(field->second);
  if (!marks || marks->size() != 2) return std::nullopt;
  return std::array{(*marks)[0], (*marks)[1]};
}

// The lengths of a body's parts, "parts=text,bytes,..." in its query (a call that carries bytes).
std::expected<std::vector<std::size_t>, std::string> request_parts(const QueryFields& query) {
  auto field = query.find("parts");
  if (field == query.end()) return std::vector<std::size_t>();
  auto lengths = numbers_of<std::size_t>(field->second);
  if (!lengths) return std::unexpected("invalid call: unreadable part lengths");
  return std::move(*lengths);
}

bool is_call_request(WebKitURISchemeRequest* request, GUri* uri) {
  return uri && !g_strcmp0(g_uri_get_host(uri), "localhost") && !g_strcmp0(g_uri_get_path(uri), "/call") &&
         !g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "POST");
}

// A long call or one that carries bytes: its JSON text (and its bytes after it) is the body of
// a POST to ipc://localhost/call, from a page of the app origin in one of the app's windows.
void on_call_request(WebKitURISchemeRequest* request, gpointer data) {
  App::Impl& app = *static_cast<App::Impl*>(data);
  Responder responder =
      responder_for(std::make_shared<PendingReply>(std::make_unique<RequestReply>(request, app.origin)));
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
      g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr), g_uri_unref);
  Window* caller = window_showing(app, webkit_uri_scheme_request_get_web_view(request));
  const char* page = caller ? webkit_web_view_get_uri(caller->impl().view) : nullptr;
  if (!page || !app.is_app_uri(page) || !is_call_request(request, uri.get())) {
    return responder.reject("calls are accepted only from the application's own pages");
  }
  try {
    auto body = request_body(request);
    auto query = query_fields(uri.get());
    CallTiming timing = timing_from_now(app.context.call_timing ? request_marks(query) : std::nullopt);
    auto parts = request_parts(query);
    if (!parts) return responder.reject(parts.error());
    auto call = body ? split_call_body(std::move(*body), *parts) : std::unexpected(body.error());
    if (!call) return responder.reject(call.error());
    deliver(*caller, std::move(call->text), call->byte_arrays, timing, responder);
  } catch (const std::exception& error) {
    responder.reject(std::string("internal error: ") + error.what());
  }
}

// WebKit's user-script patterns take no port; the script and the message handler check the
// whole origin themselves.
std::string injection_pattern(std::string_view origin) {
  auto host = origin.find("://");
  auto port = host == std::string_view::npos ? host : origin.find(':', host + 3);
  return std::string(origin.substr(0, port)) + "/*";
}

bool screen_composited(Window& window) {
  return gdk_screen_is_composited(gtk_widget_get_screen(GTK_WIDGET(window.impl().gtk)));
}

void inject_bridge_script(Window& window, WebKitUserContentManager* content) {
  const std::string& origin = window.app().impl().origin;
  std::string allowed = injection_pattern(origin);
  const char* allow_list[] = {allowed.c_str(), nullptr};
  std::string source =
      bridge_script(window.label(), origin, screen_composited(window), window.app().context().call_timing);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

void attach_bridge(Window& window, WebKitUserContentManager* content) {
  inject_bridge_script(window, content);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler_name, nullptr);
  g_signal_connect(content, "script-message-with-reply-received::pinlet", G_CALLBACK(on_message), &window);
}

void register_call_scheme(App::Impl& app) {
  webkit_web_context_register_uri_scheme(app.web_context, call_scheme, on_call_request, &app, nullptr);
}

void forget_held_answers(Window& window) { g_object_set_data(G_OBJECT(window.impl().view), held_answers_key, nullptr); }

void refresh_compositing(Window& window) {
  WebKitWebView* view = window.impl().view;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_remove_all_scripts(content);  // the bridge is its only script
  inject_bridge_script(window, content);
  std::string script = std::string("window.__PINLET_SHELL__&&window.__PINLET_SHELL__.__setComposited(") +
                       (screen_composited(window) ? "true" : "false") + ")";
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace shell
