// The input method shows its candidate list beside the caret, at a screen point it works out from
// the window's place at the moment the caret is given to it. The web view gives the caret only
// when it moves within the page, so a window that moves (or grows and centres itself again) under
// a still caret leaves the list where the window was. Each view's last caret is kept here and
// given again whenever its window moves: once a pixel off and then as it is, since the input
// method ignores a caret it already has.
#include "internal.hpp"

namespace shell {
namespace {

using NotifyCursorArea = void (*)(WebKitInputMethodContext*, int, int, int, int);

GQuark window_quark() { return g_quark_from_static_string("shell-caret-window"); }

NotifyCursorArea& webkit_notify_cursor_area() {
  static NotifyCursorArea original = nullptr;
  return original;
}

void keep_cursor_area(WebKitInputMethodContext* context, int x, int y, int width, int height) {
  if (auto* window = static_cast<Window::Impl*>(g_object_get_qdata(G_OBJECT(context), window_quark()))) {
    window->input_caret = GdkRectangle{x, y, width, height};
  }
  webkit_notify_cursor_area()(context, x, y, width, height);
}

}  // namespace

void keep_input_caret(Window::Impl& window) {
  WebKitInputMethodContext* context = webkit_web_view_get_input_method_context(window.view);
  if (!context) return;
  g_object_set_qdata(G_OBJECT(context), window_quark(), &window);
  // The view's own context class, shared by every view: its caret call is wrapped once.
  auto* methods = WEBKIT_INPUT_METHOD_CONTEXT_GET_CLASS(context);
  if (methods->notify_cursor_area == keep_cursor_area) return;
  webkit_notify_cursor_area() = methods->notify_cursor_area;
  methods->notify_cursor_area = keep_cursor_area;
}

void forget_input_caret(Window::Impl& window) {
  if (WebKitInputMethodContext* context = webkit_web_view_get_input_method_context(window.view)) {
    g_object_set_qdata(G_OBJECT(context), window_quark(), nullptr);
  }
  window.input_caret.reset();
}

void give_input_caret_again(Window::Impl& window) {
  WebKitInputMethodContext* context = webkit_web_view_get_input_method_context(window.view);
  const auto& caret = window.input_caret;
  if (!context || !caret || !webkit_notify_cursor_area()) return;
  webkit_notify_cursor_area()(context, caret->x, caret->y + 1, caret->width, caret->height);
  webkit_notify_cursor_area()(context, caret->x, caret->y, caret->width, caret->height);
}

}  // namespace shell
