// The page's file inputs open a chooser of the program's: titled with what to pick, showing only
// that kind of file, and opened where such files are kept. The web view's own chooser has the
// toolkit's title, no filter, and opens on the recent files, which are empty for most people.

#include <algorithm>
#include <filesystem>
#include <memory>

#include "internal.hpp"

namespace shell {

const FileChooserKind* file_chooser_kind(const FileChooserTexts& texts, const std::vector<std::string>& accepted) {
  for (const FileChooserKind& kind : texts.kinds) {
    for (const std::string& type : kind.types) {
      if (std::ranges::find(accepted, type) != accepted.end()) return &kind;
    }
  }
  return nullptr;
}

namespace {

// One open chooser: the web view's request stays referenced until the answer.
struct Choosing {
  WebKitFileChooserRequest* request;
  GtkFileChooserNative* chooser;
};

std::vector<std::string> accepted_types(WebKitFileChooserRequest* request) {
  std::vector<std::string> types;
  if (const gchar* const* listed = webkit_file_chooser_request_get_mime_types(request)) {
    for (; *listed; ++listed) types.emplace_back(*listed);
  }
  return types;
}

// The kind's folder when it exists, else the home folder.
std::string start_folder(const App& app, const FileChooserKind* kind) {
  if (kind && !kind->folder.empty()) {
    if (auto data = app.app_data_dir()) {
      std::error_code error;
      const auto folder = std::filesystem::path(*data) / kind->folder;
      if (std::filesystem::is_directory(folder, error)) return folder.string();
    }
  }
  return g_get_home_dir();
}

GtkFileFilter* filter_for(const FileChooserKind& kind) {
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, kind.filter_name.c_str());
  for (const std::string& type : kind.types) gtk_file_filter_add_mime_type(filter, type.c_str());
  for (const std::string& pattern : kind.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
  return filter;
}

void on_response(GtkNativeDialog*, int response, gpointer data) {
  std::unique_ptr<Choosing> choosing(static_cast<Choosing*>(data));
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(choosing->chooser));
    std::vector<const gchar*> names;
    for (GSList* file = files; file; file = file->next) names.push_back(static_cast<const gchar*>(file->data));
    names.push_back(nullptr);
    webkit_file_chooser_request_select_files(choosing->request, names.data());
    g_slist_free_full(files, g_free);
  } else {
    webkit_file_chooser_request_cancel(choosing->request);
  }
  g_object_unref(choosing->request);
  g_object_unref(choosing->chooser);
}

gboolean on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
  auto& window = *static_cast<Window*>(data);
  const FileChooserTexts& texts = window.app().context().file_chooser;
  if (texts.accept.empty()) return FALSE;
  const FileChooserKind* kind = file_chooser_kind(texts, accepted_types(request));

  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new((kind ? kind->title : texts.title).c_str(), window.gtk_window(),
                                  GTK_FILE_CHOOSER_ACTION_OPEN, texts.accept.c_str(), texts.cancel.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  auto* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(files, webkit_file_chooser_request_get_select_multiple(request));
  gtk_file_chooser_set_local_only(files, TRUE);
  if (kind) gtk_file_chooser_add_filter(files, filter_for(*kind));
  gtk_file_chooser_set_current_folder(files, start_folder(window.app(), kind).c_str());

  g_object_ref(request);
  auto* choosing = new Choosing{request, chooser};
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), choosing);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  return TRUE;
}

}  // namespace

void attach_file_chooser(Window& window) {
  g_signal_connect(window.impl().view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), &window);
}

}  // namespace shell
