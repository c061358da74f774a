// The web view's own context menus. A page shows its own menus by taking the event's default
// away, and the web view then shows none; everywhere else its menu would offer navigation (back,
// reload) that would tear the program's page down, and tools a page never asks for. Only a text
// field or a selection keeps a menu: the editing actions the web view offers there, in the
// context's texts.

#include "internal.hpp"

#include <utility>
#include <vector>

namespace shell {

namespace {

// The text of an editing action that is kept, or null for any other action.
const std::string* kept_text(const EditingMenuTexts& texts, WebKitContextMenuAction action) {
  const std::string* text = nullptr;
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT: text = &texts.cut; break;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY: text = &texts.copy; break;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE: text = &texts.paste; break;
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE: text = &texts.remove; break;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: text = &texts.select_all; break;
    default: break;
  }
  return text && !text->empty() ? text : nullptr;
}

// Leaves in `menu` only its editing actions, relabelled; false when none is left.
bool keep_editing_actions(WebKitContextMenu* menu, const EditingMenuTexts& texts) {
  std::vector<std::pair<WebKitContextMenuAction, const std::string*>> kept;
  for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
    const WebKitContextMenuAction action =
        webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(item->data));
    if (const std::string* text = kept_text(texts, action)) kept.emplace_back(action, text);
  }
  webkit_context_menu_remove_all(menu);
  for (const auto& [action, text] : kept) {
    webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action_with_label(action, text->c_str()));
  }
  return !kept.empty();
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer data) {
  const auto& window = *static_cast<Window*>(data);
  const bool text = webkit_hit_test_result_context_is_editable(hit) || webkit_hit_test_result_context_is_selection(hit);
  const bool shown = text && keep_editing_actions(menu, window.app().context().editing_menu);
  return shown ? FALSE : TRUE;  // TRUE: handled, and no menu shows
}

}  // namespace

void attach_context_menu(Window& window) {
  g_signal_connect(window.impl().view, "context-menu", G_CALLBACK(on_context_menu), &window);
}

}  // namespace shell
