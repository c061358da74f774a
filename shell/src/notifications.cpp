// Desktop notifications through org.freedesktop.Notifications on the session bus. Calls never
// start a service: "granted" means one is running and answers.

#include "internal.hpp"
#include "shell/notification_text.hpp"

namespace shell {

namespace {

constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* object_path = "/org/freedesktop/Notifications";
// Each call gives up after two seconds, so a service that never answers ends in an error instead
// of a wait.
constexpr int timeout_ms = 2000;

using Reply = std::function<void(GVariant*, GError*)>;

// Opens the session bus on every call; when that fails, done runs before this returns, with the
// bus error, which is freed right after.
void call_service(const char* method, GVariant* parameters, const GVariantType* reply_type, Reply done) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    // Sinking then releasing frees a floating parameters variant that no bus call will consume.
    if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
    done(nullptr, error);
    g_error_free(error);
    return;
  }
  // With auto-start off, a service that is not already running is not activated; done travels to
  // the reply as a heap copy, taken back once below.
  g_dbus_connection_call(
      bus, service, object_path, service, method, parameters, reply_type, G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Reply> done(static_cast<Reply*>(data));
        GError* failure = nullptr;
        GVariant* value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &failure);
        (*done)(value, failure);
        if (value) g_variant_unref(value);
        if (failure) g_error_free(failure);
      },
      std::make_unique<Reply>(std::move(done)).release());
  g_object_unref(bus);
}

}  // namespace

void notification_permission(std::function<void(bool)> done) {
  // Permission means only that GetServerInformation got a reply; the error is not looked at.
  call_service("GetServerInformation", nullptr, G_VARIANT_TYPE("(ssss)"),
               [done = std::move(done)](GVariant* value, GError*) { done(value != nullptr); });
}

void send_notification(const std::string& app_name, const std::string& title, const std::string& body,
                       std::function<void(std::expected<void, std::string>)> done) {
  // The summary is plain text by the protocol; the body may be read as markup.
  const std::string markup_body = escape_notification_markup(body);
  // Notify takes the app name, a zero replaces-id for a new notification, no icon, summary, body,
  // no actions, no hints and -1 for the server's default timeout.
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, "", title.c_str(),
                                       markup_body.c_str(), nullptr, nullptr, -1);
  call_service("Notify", parameters, G_VARIANT_TYPE("(u)"), [done = std::move(done)](GVariant* value, GError* error) {
    if (value) return done({});
    done(std::unexpected(std::string("no notification service: ") + (error ? error->message : "no answer")));
  });
}

}  // namespace shell
