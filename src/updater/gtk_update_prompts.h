#pragma once
// The update questions as GTK message dialogs over the window, answered on the main loop.

#include <gtk/gtk.h>

#include "updater/update_prompts.h"

namespace quorvane::updater {

class GtkUpdatePrompts final : public UpdatePrompts {
 public:
  // `parent` must outlive every question; the window that owns this object guarantees it.
  explicit GtkUpdatePrompts(GtkWindow* parent) : parent_(parent) {}
  GtkUpdatePrompts(const GtkUpdatePrompts&) = delete;
  GtkUpdatePrompts& operator=(const GtkUpdatePrompts&) = delete;

  // Never call it on the main loop's thread: it waits for that loop to show the dialog.
  bool ask(const std::string& title, const std::string& text) override;

 private:
  GtkWindow* parent_;
};

}  // namespace quorvane::updater
