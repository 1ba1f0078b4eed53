#pragma once
// The two questions of the update flow, asked in the window's own dialogs.

#include <string>

namespace quorvane::updater {

class UpdatePrompts {
 public:
  virtual ~UpdatePrompts() = default;
  // Blocks the calling (non-window) thread until the user answers; true only for Yes.
  virtual bool ask(const std::string& title, const std::string& text) = 0;
};

}  // namespace quorvane::updater
