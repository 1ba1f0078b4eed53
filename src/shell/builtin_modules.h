#pragma once
// The shell's own modules that a page may call: only the open-file dialog is allowed.

#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "bridge/posted_text.h"

namespace quorvane {

// The allow-list error for a module command the configuration refuses.
std::string module_refusal_text(std::string_view module, std::string_view command);

class BuiltinModules {
 public:
  explicit BuiltinModules(GtkWindow* parent);  // the dialogs' owner, held weakly
  ~BuiltinModules();
  BuiltinModules(const BuiltinModules&) = delete;
  BuiltinModules& operator=(const BuiltinModules&) = delete;
  BuiltinModules(BuiltinModules&&) = delete;
  BuiltinModules& operator=(BuiltinModules&&) = delete;

  // Answers every request exactly once; the dialog answers when the user closes it, without blocking
  // the main loop meanwhile.
  void handle(ModuleRequest request);

 private:
  void open_file_dialog(CommandRequest call);

  GWeakRef parent_;
};

}  // namespace quorvane
