#pragma once
// A check's outcome as one line for the tests: "error: TEXT", or "FLAG | PUBLIC... | SYSTEM...".

#include <string>

#include "common/result.h"
#include "getjsonlist/records.h"

namespace quorvane::dnscheck::testing {

inline std::string check_text(const Result<DnsCheckResult>& result) {
  if (!result) return "error: " + result.error();
  std::string out = result.value().all_system_ips_not_in_public ? "true |" : "false |";
  for (const auto& a : result.value().public_response) out += " " + a.to_string();
  out += " |";
  for (const auto& a : result.value().system_response) out += " " + a.to_string();
  return out;
}

}  // namespace quorvane::dnscheck::testing
