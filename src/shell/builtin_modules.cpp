/*
 * Routes module calls from the page. handle reads "cmd" from the request's "message" object, opens
 * a native file dialog for Dialog.openDialog and refuses everything else with the allow-list text.
 * The pending call travels on the heap to the response handler, which replies and frees it.
 */
#include "shell/builtin_modules.h"

#include "bridge/send_reply.h"

namespace quorvane {
namespace {

struct OpenDialog {
  CommandRequest call;
};

void on_open_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes ownership of the heap copy made in open_file_dialog, so it is freed after the reply.
  std::unique_ptr<OpenDialog> pending(static_cast<OpenDialog*>(data));
  // Cancelling, closing the dialog or a file with no local path all reply with success and a null
  // path, never a failure.
  nlohmann::json path = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = std::string(chosen);
      g_free(chosen);
    }
  }
  send_reply(std::move(pending->call), CommandReply::success(std::move(path)));
  g_object_unref(dialog);
}

}  // namespace

std::string module_refusal_text(std::string_view module, std::string_view command) {
  return "`" + std::string(module) + "." + std::string(command) + "` is not on the allow-list of this application";
}

BuiltinModules::BuiltinModules(GtkWindow* parent) { g_weak_ref_init(&parent_, parent); }

BuiltinModules::~BuiltinModules() { g_weak_ref_clear(&parent_); }

void BuiltinModules::handle(ModuleRequest request) {
  // A missing "message", a non-object or a non-string "cmd" leaves the command empty, so Dialog
  // with no command is refused as "`Dialog.`".
  const auto& message = request.call.arguments.contains("message") ? request.call.arguments["message"]
                                                                   : nlohmann::json();
  const std::string command =
      message.is_object() && message.contains("cmd") && message["cmd"].is_string() ? message["cmd"].get<std::string>()
                                                                                   : std::string();
  if (request.module == "Dialog" && command == "openDialog") {
    open_file_dialog(std::move(request.call));
    return;
  }
  send_reply(std::move(request.call), CommandReply::failure(module_refusal_text(request.module, command)));
}

void BuiltinModules::open_file_dialog(CommandRequest call) {
  // Yields a strong reference, or null once the window is gone; then the dialog opens with no
  // parent.
  auto* parent = static_cast<GtkWindow*>(g_weak_ref_get(&parent_));
  // One file, no filters, no default folder, no title: the options the page sends are all empty.
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  if (parent != nullptr) g_object_unref(parent);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_open_dialog_response), new OpenDialog{std::move(call)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace quorvane
