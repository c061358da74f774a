/*
 * Builds and runs the shell's application. `build` prepares the display and the web context,
 * registers the two URI schemes, starts global shortcuts and the show-request server, then opens
 * each window of the context. `run` calls the program's setup hook, then turns the default main
 * context until `exit` sets the flag. Work from any thread reaches the main loop through
 * `run_on_main_thread` or `run_when_idle`; page-call tasks go to the `WorkerPool`. Teardown order
 * matters: event sources first, then windows, then workers, then the web context.
 */
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "internal.hpp"

namespace shell {

namespace {

// The development server replaces the embedded page only in debug builds and only when asked
// for by name; release builds compile the switch out.
std::string app_origin() {
#ifndef NDEBUG
  if (const char* dev = std::getenv("PINLET_DEV_URL")) {
    std::string_view url(dev);
    while (url.ends_with('/')) url.remove_suffix(1);
    if (url.starts_with("http://localhost:") || url.starts_with("http://127.0.0.1:")) return std::string(url);
  }
#endif
  // The origin never ends in a slash, because is_app_uri expects the character right after it to
  // be '/'.
  return std::string(app_scheme) + "://localhost";
}

// The desktop tests drive the pages through WebKit's WebDriver: in debug builds only, and only
// when they name a loopback address for the inspector server that the driver connects to.
std::optional<std::string> automation_address() {
#ifndef NDEBUG
  if (const char* asked = std::getenv("PINLET_TEST_AUTOMATION")) {
    std::string_view address(asked);
    if (address.starts_with("127.0.0.1:")) return std::string(address);
  }
#endif
  return std::nullopt;
}

// A driver's new session asks for a browsing context: it gets the first window's page, which the
// program already shows; the other windows' pages are the session's other handles.
WebKitWebView* on_automation_web_view(WebKitAutomationSession*, gpointer data) {
  auto* impl = static_cast<App::Impl*>(data);
  // Null when no window is open yet.
  return impl->windows.empty() ? nullptr : impl->windows.front()->impl().view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_web_view), data);
}

WebKitWebContext* make_web_context(const std::string& identifier) {
  // Site data and cache go under <identifier>/webview in the user's data and cache folders, so
  // separate identifiers never share storage.
  auto data = std::filesystem::path(g_get_user_data_dir()) / identifier / "webview";
  auto cache = std::filesystem::path(g_get_user_cache_dir()) / identifier / "webview";
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data_manager);
  // The context keeps the manager, so the reference from creating it is dropped here.
  g_object_unref(data_manager);
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, app_scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_scheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, call_scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, call_scheme);
  return web_context;
}

}  // namespace

namespace {

using Work = std::function<void()>;

gboolean run_work(gpointer data) {
  (*static_cast<Work*>(data))();
  // One call only: removing the source makes GLib call free_work, which deletes the boxed
  // function.
  return G_SOURCE_REMOVE;
}

// Takes the heap function back and deletes it at the end of the statement.
void free_work(gpointer data) { std::unique_ptr<Work>(static_cast<Work*>(data)); }

}  // namespace

void run_on_main_thread(std::function<void()> work) {
  // The boxed function belongs to GLib from here on. On the thread that owns the default context
  // it runs at once; from any other thread it is queued on the main loop.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_work, std::make_unique<Work>(std::move(work)).release(), free_work);
}

void run_when_idle(std::function<void()> work) {
  // Idle priority, so the work waits until pending events of higher priority are handled.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run_work, std::make_unique<Work>(std::move(work)).release(), free_work);
}

WorkerPool::WorkerPool(unsigned threads) {
  // Each thread gets its own stop token, which the destructor uses to end its loop.
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this](std::stop_token stop) { work(stop); });
}

WorkerPool::~WorkerPool() {
  // Stopping wakes every waiting worker. A worker that finds tasks still queued keeps taking them
  // until the queue is empty, and only then returns.
  for (auto& thread : threads_) thread.request_stop();
  wake_.notify_all();
}

void WorkerPool::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  // The notify comes after the lock is released, so the woken worker does not block on the mutex
  // straight away.
  wake_.notify_one();
}

void WorkerPool::work(std::stop_token stop) {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      // False only when stop was requested and the queue is empty.
      if (!wake_.wait(lock, stop, [this] { return !tasks_.empty(); })) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs outside the lock so that other workers can take tasks meanwhile.
    task();
  }
}

bool App::Impl::is_app_uri(std::string_view uri) const {
  return uri.starts_with(origin) && uri.size() > origin.size() && uri[origin.size()] == '/';
}

void App::Impl::fire(WindowEvent& event) {
  if (handlers.on_window_event) handlers.on_window_event(*self, event);
}

void App::Impl::forget(Window* window) {
  auto found = std::ranges::find(windows, window, &std::unique_ptr<Window>::get);
  if (found == windows.end()) return;
  // The label is copied because the window is gone by the time the event is handled; the event
  // carries only the label.
  std::string label = window->label();
  // `owned` destroys the window at the end of this function, after the event has fired.
  auto owned = std::move(*found);
  windows.erase(found);
  // While the App is being torn down, no Destroyed event reaches the program.
  if (closing) return;
  WindowEvent destroyed{.window = nullptr, .label = label, .kind = WindowEventKind::Destroyed};
  fire(destroyed);
}

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->self = this; }

App::~App() {
  // Set first so that windows destroyed below fire no events. The server and shortcuts go next, so
  // no callback reaches a half-destroyed App.
  impl_->closing = true;
  impl_->instance_server.reset();
  impl_->shortcuts.reset();
  while (!impl_->windows.empty()) impl_->windows.back()->destroy();
  // The workers are joined before the web context is released.
  impl_->pool.reset();
  if (impl_->web_context) g_object_unref(impl_->web_context);
}

std::expected<std::unique_ptr<App>, std::string> App::build(Context context, Handlers handlers, InstanceLock lock,
                                                             ManagedState state) {
  // The web processes inherit it: composited layers painted on the CPU, not with GL. Set before
  // any thread starts, since the environment is not safe to change beside a reader.
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  gdk_set_allowed_backends("x11");  // a window cannot place itself on Wayland
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("无法连接到显示服务器");

  auto impl = std::make_unique<Impl>();
  impl->context = std::move(context);
  impl->handlers = std::move(handlers);
  impl->lock = std::move(lock);
  impl->state = std::move(state);
  impl->origin = app_origin();
  // 8 cores give 4 threads; 1 core, or an unknown count of 0, gives 2.
  impl->pool = std::make_unique<WorkerPool>(std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
  if (auto address = automation_address()) {
    g_setenv("WEBKIT_INSPECTOR_SERVER", address->c_str(), TRUE);  // read when the context is made
    impl->automated = true;
  }
  impl->web_context = make_web_context(impl->context.identifier);
  if (impl->automated) {
    webkit_web_context_set_automation_allowed(impl->web_context, TRUE);
    g_signal_connect(impl->web_context, "automation-started", G_CALLBACK(on_automation_started), impl.get());
  }
  register_app_scheme(*impl);
  register_call_scheme(*impl);
  std::unique_ptr<App> app(new App(std::move(impl)));  // the constructor is private to build()
  Impl& built = *app->impl_;
  // Both callbacks capture the Impl by reference. It stays at a fixed heap address for the App's
  // whole life, so the reference stays valid after it moves into the App.
  built.shortcuts = std::make_unique<GlobalShortcuts>([&built](const Shortcut& shortcut, ShortcutState state) {
    if (built.handlers.on_global_shortcut) built.handlers.on_global_shortcut(*built.self, shortcut, state);
  });
  auto instance_server = ShowRequestServer::start(built.lock, [&built] {
    if (built.handlers.on_second_instance) built.handlers.on_second_instance(*built.self);
  });
  // Returning here destroys the App, which runs the full teardown above.
  if (!instance_server) return std::unexpected(instance_server.error());
  built.instance_server = std::move(*instance_server);
  for (const auto& definition : built.context.windows) {
    auto window = app->create_window(definition);
    // The first window that fails aborts the build; windows already made are destroyed with the
    // App.
    if (!window) return std::unexpected(window.error());
  }
  return app;
}

std::expected<int, std::string> App::run() {
  if (impl_->handlers.setup) {
    // Setup is the last holder of writable state; every later reader gets a const view.
    auto ready = impl_->handlers.setup(*this, impl_->state);
    if (!ready) return std::unexpected(ready.error());
  }
  if (impl_->handlers.on_run_event) impl_->handlers.on_run_event(*this, RunEvent::Ready);
  while (!impl_->exit_requested.load()) g_main_context_iteration(nullptr, TRUE);
  if (impl_->handlers.on_run_event) impl_->handlers.on_run_event(*this, RunEvent::Exit);
  return impl_->exit_code.load();
}

void App::exit(int code) {
  impl_->exit_code = code;
  impl_->exit_requested = true;
  // Wakes a blocked iteration so that run() returns without waiting for another event.
  g_main_context_wakeup(nullptr);
}

bool App::exit_requested() const { return impl_->exit_requested.load(); }

const Context& App::context() const { return impl_->context; }

const ManagedState& App::state() const { return impl_->state; }

Window* App::window(std::string_view label) const {
  auto found = std::ranges::find(impl_->windows, label, [](const auto& window) { return std::string_view(window->label()); });
  return found == impl_->windows.end() ? nullptr : found->get();
}

std::vector<Window*> App::windows() const {
  std::vector<Window*> all;
  for (const auto& window : impl_->windows) all.push_back(window.get());
  return all;
}

std::expected<void, std::string> App::emit(std::string_view event, const Json& payload) {
  std::expected<void, std::string> outcome;
  for (const auto& window : impl_->windows) {
    auto sent = window->emit(event, payload);
    // The first failure is kept and returned, but later windows still receive the event.
    if (!sent && outcome) outcome = sent;
  }
  return outcome;
}

std::expected<void, std::string> App::emit_to(std::string_view label, std::string_view event, const Json& payload) {
  Window* target = window(label);
  if (!target) return std::unexpected("window not found: " + std::string(label));
  return target->emit(event, payload);
}

void App::spawn(std::function<void()> task) { impl_->pool->spawn(std::move(task)); }

std::expected<void, std::string> App::register_shortcut(const Shortcut& shortcut) { return impl_->shortcuts->add(shortcut); }

void App::unregister_shortcut(const Shortcut& shortcut) { impl_->shortcuts->remove(shortcut); }

std::expected<std::string, std::string> App::app_data_dir() const { return shell::app_data_dir(impl_->context.identifier); }

std::expected<std::string, std::string> app_data_dir(const std::string& identifier) {
  const char* base = g_get_user_data_dir();
  // An unset, empty or relative base folder is refused rather than resolved against the working
  // directory.
  if (!base || !*base || !std::filesystem::path(base).is_absolute()) {
    return std::unexpected("无法确定用户的数据文件夹");
  }
  return (std::filesystem::path(base) / identifier).string();
}

std::expected<std::string, std::string> executable_path() {
  std::error_code error;
  // The target of the process's /proc link, read as it stands without any further resolution.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(error.message());
  return path.string();
}

}  // namespace shell
