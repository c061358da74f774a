// The app origin: embedded assets served under pinlet://localhost/ with their MIME type and
// the content security policy; any other path or host is not found. Also the one way the
// shell's schemes answer a request.

#include <libsoup/soup.h>

#include "internal.hpp"

namespace shell {

namespace {

// Every answer of the app scheme carries the context's content security policy, so the not-found
// page is held to it as well.
void finish(WebKitURISchemeRequest* request, GBytes* body, const char* mime_type, int status, const char* reason,
            const std::string& csp) {
  respond_to_request(request, body, mime_type, status, reason, {{"Content-Security-Policy", csp}});
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& context = static_cast<App::Impl*>(data)->context;
  // Parsed with its escapes kept, so the path reaches find_asset as the page wrote it; a string
  // that does not parse gives a null uri and so a 404.
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  std::optional<Asset> asset;
  // The host must be exactly "localhost"; another host, or a path find_asset does not know, leaves
  // asset empty.
  if (uri && !g_strcmp0(g_uri_get_host(uri), "localhost")) asset = find_asset(context.assets, g_uri_get_path(uri));
  if (uri) g_uri_unref(uri);
  if (!asset) {
    static constexpr std::string_view text = "not found";
    // Static bytes wrap the constant text without copying it.
    GBytes* body = g_bytes_new_static(text.data(), text.size());
    finish(request, body, "text/plain", 404, "Not Found", context.content_security_policy);
    g_bytes_unref(body);
    return;
  }
  // The asset's bytes are copied into the body; the reference taken here is dropped once the
  // request is finished.
  GBytes* body = g_bytes_new(asset->bytes.data(), asset->bytes.size());
  finish(request, body, asset->mime_type.c_str(), 200, "OK", context.content_security_policy);
  g_bytes_unref(body);
}

}  // namespace

// Builds a response whose length is the body's size, sets status, type and headers, and finishes
// the request with it.
void respond_to_request(WebKitURISchemeRequest* request, GBytes* body, const char* mime_type, int status,
                        const char* reason, std::initializer_list<std::pair<const char*, std::string>> headers) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  webkit_uri_scheme_response_set_content_type(response, mime_type);
  SoupMessageHeaders* response_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) {
    // A header with an empty value is left out, so an empty content security policy sends no such
    // header at all.
    if (!value.empty()) soup_message_headers_append(response_headers, name, value.c_str());
  }
  // Added to every response, whatever headers the caller passed.
  soup_message_headers_append(response_headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, response_headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Only the local references are dropped, after the request has been finished.
  g_object_unref(response);
  g_object_unref(stream);
}

void register_app_scheme(App::Impl& app) {
  // on_request receives &app as its data with no destroy function, so the Impl must outlive the
  // web context's use of the scheme.
  webkit_web_context_register_uri_scheme(app.web_context, app_scheme, on_request, &app, nullptr);
}

}  // namespace shell
