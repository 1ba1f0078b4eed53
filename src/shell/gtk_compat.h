#pragma once
// Every difference between the GTK / WebKitGTK API versions this shell builds against lives here
// (WebKitGTK 4.1 on GTK 3 today; the 6.0 API on GTK 4 changes these calls).

#include <string>

#include <webkit2/webkit2.h>

namespace quorvane::compat {

// The text of one message a page script posted (the bridge posts strings only).
inline std::string script_message_text(WebKitJavascriptResult* message) {
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  gchar* text = jsc_value_to_string(value);
  std::string result = text != nullptr ? text : "";
  g_free(text);
  return result;
}

// 4.1 takes the destination as a file URI (6.0 takes a path).
inline void set_download_destination(WebKitDownload* download, const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri != nullptr) webkit_download_set_destination(download, uri);
  g_free(uri);
}

inline void evaluate_script(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

inline void register_message_handler(WebKitUserContentManager* manager, const char* name) {
  webkit_user_content_manager_register_script_message_handler(manager, name);
}

}  // namespace quorvane::compat
