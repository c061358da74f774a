#pragma once
// The application object: windows from definitions, the embedded page under the app origin,
// the bridge and the event bus, managed state, a worker pool, and the X11 facilities (global
// shortcuts, single instance). One App per process; everything here runs on the main thread
// unless said otherwise.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/assets.hpp"
#include "shell/invocation.hpp"
#include "shell/permissions.hpp"
#include "shell/shortcuts.hpp"
#include "shell/single_instance.hpp"

typedef struct _GtkWindow GtkWindow;

namespace shell {

struct LogicalSize {
  double width = 0;
  double height = 0;
};
struct LogicalPosition {
  double x = 0;
  double y = 0;
};
struct PhysicalSize {
  int width = 0;
  int height = 0;
  bool operator==(const PhysicalSize&) const = default;
};
struct PhysicalPosition {
  int x = 0;
  int y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct WindowDefinition {
  std::string label;
  std::string page = "index.html";  // path and query under the app origin
  std::string title;
  LogicalSize size{800, 600};
  std::optional<LogicalSize> min_size;
  std::optional<LogicalSize> max_size;
  std::optional<LogicalPosition> position;
  bool centered = false;
  bool resizable = true;
  bool visible = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool focus = true;
  // The page is loaded only when Window::load_page is called, so that it does not compete with
  // the first window's start-up.
  bool load_later = false;
};

// 32-bit RGBA pixels, row by row, no padding.
struct Icon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// The texts of the shell's own message dialog (show_message).
struct MessageTexts {
  std::string title;
  std::string accept;
};

// The texts of the editing actions that the shell keeps in a text field's context menu; the web
// view's other menus never show. An action without a text is left out.
struct EditingMenuTexts {
  std::string cut;
  std::string copy;
  std::string paste;
  std::string remove;
  std::string select_all;
};

// One kind of file a page's file input asks for, known by the MIME types its accept attribute
// names: the shell's chooser then says what to pick, shows only such files, and opens where
// they are kept.
struct FileChooserKind {
  std::vector<std::string> types;     // any of these in the input's accept attribute picks this kind
  std::string title;
  std::string filter_name;
  std::vector<std::string> patterns;  // file names the filter shows besides the types, e.g. "*.json"
  std::string folder = {};            // under the app data folder; empty, or missing: the home folder
};

// The texts of the shell's file chooser. Without them the shell leaves choosing a file to the
// web view, whose chooser has the toolkit's own title and opens on its recent files.
struct FileChooserTexts {
  std::string title;  // for an input of no listed kind
  std::string accept;
  std::string cancel;
  std::vector<FileChooserKind> kinds;
};

// The kind of `texts` that the accepted MIME types ask for, or null.
const FileChooserKind* file_chooser_kind(const FileChooserTexts& texts, const std::vector<std::string>& accepted);

// Everything fixed at build time that the shell keeps for the life of the process.
struct Context {
  std::string product_name;
  std::string version;
  std::string identifier;  // reverse-domain; names the data folder and keys the single instance
  std::vector<WindowDefinition> windows;  // created at start, before setup
  std::string content_security_policy;
  AssetTable assets;
  std::optional<Icon> default_icon;
  PermissionList permissions;
  MessageTexts messages;
  EditingMenuTexts editing_menu = {};  // none: no context menu at all
  FileChooserTexts file_chooser = {};  // none: the web view's own chooser
  bool call_timing = false;  // pages mark when each call began and left (Invocation::timing)
};

enum class ResizeDirection { North, East, South, West, NorthEast, NorthWest, SouthEast, SouthWest };
std::optional<ResizeDirection> resize_direction_from_name(std::string_view name);

class App;

// A top-level window with its web view. Owned by the App; a pointer stays valid until the
// window is destroyed.
class Window {
 public:
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  const std::string& label() const;
  GtkWindow* gtk_window() const;
  App& app() const;

  void show();
  void hide();
  void focus();  // show, raise and ask for the input focus
  void unminimize();
  bool is_visible() const;
  bool is_focused() const;
  bool is_minimized() const;
  void center();  // in the work area of its monitor

  void set_size(LogicalSize size);
  void set_min_size(std::optional<LogicalSize> size);
  void set_max_size(std::optional<LogicalSize> size);
  void set_position(PhysicalPosition position);
  void set_logical_position(LogicalPosition position);
  void set_always_on_top(bool on_top);
  void set_skip_taskbar(bool skip);
  void set_title(const std::string& title);

  PhysicalSize inner_size() const;
  PhysicalSize outer_size() const;  // frame included
  PhysicalPosition outer_position() const;
  double scale_factor() const;

  // Move or resize by the pointer; needs the pointer button held down.
  std::expected<void, std::string> start_dragging();
  std::expected<void, std::string> start_resize_dragging(ResizeDirection direction);

  // Runs an event's listeners in this window's page.
  std::expected<void, std::string> emit(std::string_view event, const Json& payload = nullptr);
  // Whether the page now shown listens for the event: one still loading, or gone, does not.
  bool listens(std::string_view event) const;

  // Starts loading the window's page, once; later calls do nothing.
  void load_page();

  // Closes the window without a close request; the pointer is invalid afterwards.
  void destroy();

  struct Impl;
  explicit Window(std::unique_ptr<Impl> impl);
  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

enum class WindowEventKind { CloseRequested, Moved, Resized, Focused, Unfocused, Destroyed, PageCrashed };

// How a window's web process ended, and whether the shell loads the page again.
struct PageCrash {
  std::string reason;  // "crashed" or "memory-limit"
  bool reloading = false;
};

struct WindowEvent {
  Window* window = nullptr;  // null for Destroyed
  std::string label;
  WindowEventKind kind{};
  PhysicalPosition position{};  // Moved: outer position
  PhysicalSize size{};          // Resized: inner size
  bool prevent_close = false;  // set by the handler of CloseRequested to keep the window
  PageCrash crash{};            // PageCrashed
};

enum class RunEvent { Ready, Exit };

struct Handlers {
  std::function<void(App&)> on_second_instance;
  std::function<void(App&, const Shortcut&, ShortcutState)> on_global_shortcut;
  std::function<void(App&, WindowEvent&)> on_window_event;
  // Runs once on the main thread after the configured windows exist, before anything reads the
  // state, and fills it: the last moment it can change. An error ends run().
  std::function<std::expected<void, std::string>(App&, ManagedState&)> setup;
  // Program commands (names without a dot); false means not handled.
  std::function<bool(Invocation)> invoke;
  // The arguments (command, key) that the program reads from their JSON text itself: the
  // shell hands them over unparsed (Invocation::argument_texts).
  std::function<bool(std::string_view command, std::string_view key)> reads_argument_text;
  std::function<void(App&, RunEvent)> on_run_event;
};

// Posts work to the main loop from any thread.
void run_on_main_thread(std::function<void()> work);

class App {
 public:
  // Initialises GTK and the web context and creates the configured windows. The instance
  // lock must come from claim_single_instance(context.identifier); `state` holds what is known
  // before the App exists, and setup adds the rest.
  static std::expected<std::unique_ptr<App>, std::string> build(Context context, Handlers handlers,
                                                                InstanceLock lock, ManagedState state = {});
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();

  // Runs setup, then the main loop until exit(); returns the exit code. A setup error is
  // returned as unexpected.
  std::expected<int, std::string> run();
  // Asks the loop to end; safe from any thread.
  void exit(int code = 0);
  bool exit_requested() const;

  const Context& context() const;
  const ManagedState& state() const;

  Window* window(std::string_view label) const;
  std::vector<Window*> windows() const;
  std::expected<Window*, std::string> create_window(WindowDefinition definition);

  std::expected<void, std::string> emit(std::string_view event, const Json& payload = nullptr);
  std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                           const Json& payload = nullptr);

  void spawn(std::function<void()> task);

  std::expected<void, std::string> register_shortcut(const Shortcut& shortcut);
  void unregister_shortcut(const Shortcut& shortcut);

  // $XDG_DATA_HOME/<identifier>.
  std::expected<std::string, std::string> app_data_dir() const;

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  explicit App(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// $XDG_DATA_HOME/<identifier>, known before an App is built.
std::expected<std::string, std::string> app_data_dir(const std::string& identifier);

// The absolute path of the running executable.
std::expected<std::string, std::string> executable_path();

// A message of the program in its own dialog (the context's message texts), in the
// middle of the screen, transient for the window while it shows.
void show_message(Window& over, const std::string& text);

}  // namespace shell
