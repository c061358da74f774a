#pragma once
// What the shell's source files share behind the public App and Window.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/app.hpp"
#include "shell/crash_history.hpp"

namespace shell {

// A few threads for tasks that must not hold up the main loop.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  void spawn(std::function<void()> task);

 private:
  void work(std::stop_token stop);
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::jthread> threads_;
};

// Grabs of the global shortcuts on the root window.
class GlobalShortcuts {
 public:
  using Callback = std::function<void(const Shortcut&, ShortcutState)>;
  explicit GlobalShortcuts(Callback callback);
  ~GlobalShortcuts();
  GlobalShortcuts(const GlobalShortcuts&) = delete;
  GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

  std::expected<void, std::string> add(const Shortcut& shortcut);
  void remove(const Shortcut& shortcut);

  struct Grab {
    Shortcut shortcut;
    unsigned keycode;
    unsigned mask;
  };
  const std::vector<Grab>& grabs() const { return grabs_; }
  const Callback& callback() const { return callback_; }
  void hold(const Grab& grab);
  std::optional<Shortcut> take_held(unsigned keycode);  // the shortcut whose key went up

 private:
  void ungrab(const Grab& grab);
  Callback callback_;
  std::vector<Grab> grabs_;
  std::optional<Grab> held_;
  bool filtering_ = false;
};

// The desktop notification service on the session bus; callbacks run on the main loop.
void notification_permission(std::function<void(bool)> done);
void send_notification(const std::string& app_name, const std::string& title, const std::string& body,
                       std::function<void(std::expected<void, std::string>)> done);

struct Window::Impl {
  App* app = nullptr;
  std::string label;
  GtkWindow* gtk = nullptr;  // owned by GTK as a toplevel
  WebKitWebView* view = nullptr;
  std::string page_uri;
  bool page_requested = false;
  CrashHistory crashes;
  std::set<std::string, std::less<>> listened;  // events the page listens to
  std::optional<LogicalSize> min_size;
  std::optional<LogicalSize> max_size;
  // While the pointer resizes the window: the size that keeps it inside its monitor's work area.
  std::optional<LogicalSize> resize_limit;
  // The size last asked for until X reports it: centring right after a resize must use it.
  std::optional<LogicalSize> requested_size;
  PhysicalPosition last_position{-1, -1};
  guint move_release_poll = 0;  // while a move by the pointer runs: the watch for its release
  PhysicalSize last_size;
  gulong compositing_watch = 0;  // on the window's screen
  // From the window's first map until its page has drawn a frame the window is transparent.
  GCancellable* first_frame = nullptr;
  guint first_frame_limit = 0;  // the timeout that shows the window all the same
  int xinput_opcode = -1;        // the X input extension's, whose focus events the window filters
  // Where the first button last went down in the page, on the screen: a drag the page begins
  // starts from there, not from where the pointer has got to by the time the page asks.
  std::optional<std::pair<int, int>> first_button_pressed_at;
  // The caret the web view last gave the input method, in the view's coordinates.
  std::optional<GdkRectangle> input_caret;
};

struct App::Impl {
  Context context;
  Handlers handlers;
  InstanceLock lock;
  ManagedState state;
  std::vector<std::unique_ptr<Window>> windows;
  WebKitWebContext* web_context = nullptr;
  std::string origin;  // "pinlet://localhost", or the development server's
  bool automated = false;  // the desktop tests' WebDriver may drive the pages
  std::unique_ptr<WorkerPool> pool;
  std::unique_ptr<GlobalShortcuts> shortcuts;
  std::atomic<bool> exit_requested{false};
  std::atomic<int> exit_code{0};
  std::unique_ptr<ShowRequestServer> instance_server;
  bool closing = false;
  App* self = nullptr;

  bool is_app_uri(std::string_view uri) const;
  void fire(WindowEvent& event);
  void forget(Window* window);
};

// Runs work on the main loop once the current event has been handled.
void run_when_idle(std::function<void()> work);

// The shell's own page script (shell/page/), embedded by the build.
AssetTable bridge_assets();
// The bridge script for one window's page.
std::string bridge_script(std::string_view label, std::string_view origin, bool composited, bool call_timing);
// Wires the bridge's message handler into a window's content manager.
void attach_bridge(Window& window, WebKitUserContentManager* content);
// Serves the bridge's long calls, which the page posts to the call scheme.
void register_call_scheme(App::Impl& app);
// Drops the long answers the window's page has not taken: a new page never will.
void forget_held_answers(Window& window);
// Tells a window's page, now and at its next load, whether the screen composites.
void refresh_compositing(Window& window);
// Refuses the page's alert(), confirm() and prompt() without showing the web view's dialogs.
void refuse_script_dialogs(Window& window);
// Keeps the web view's context menus to a text field's editing actions, in the context's texts.
void attach_context_menu(Window& window);
// Answers the page's file inputs with the shell's own chooser, in the context's texts.
void attach_file_chooser(Window& window);
// Keeps the caret the window's web view gives the input method, to give it again when the
// window moves (input_caret.cpp); forgotten when the window goes.
void keep_input_caret(Window::Impl& window);
void give_input_caret_again(Window::Impl& window);
void forget_input_caret(Window::Impl& window);
// Serves the embedded assets under the app scheme.
void register_app_scheme(App::Impl& app);
inline constexpr const char* app_scheme = "pinlet";
// The scheme of the bridge's long calls; the content security policy lets pages connect to it.
inline constexpr const char* call_scheme = "ipc";
// Answers a request of one of the shell's schemes with a body and extra response headers.
void respond_to_request(WebKitURISchemeRequest* request, GBytes* body, const char* mime_type, int status,
                        const char* reason, std::initializer_list<std::pair<const char*, std::string>> headers);

}  // namespace shell
