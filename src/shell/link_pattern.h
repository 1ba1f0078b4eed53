#pragma once
// The addresses the shell may hand to the system's default handler.

#include <memory>
#include <string_view>

#include <glib.h>

#include "common/result.h"

namespace quorvane {

class LinkPattern {
 public:
  // Compiled with Unicode properties, so \w takes letters and digits of every script.
  static Result<LinkPattern> compile(std::string_view pattern);

  bool allows(std::string_view address) const;

 private:
  struct Unref {
    void operator()(GRegex* regex) const { g_regex_unref(regex); }
  };
  explicit LinkPattern(GRegex* regex) : regex_(regex) {}
  std::unique_ptr<GRegex, Unref> regex_;
};

}  // namespace quorvane
