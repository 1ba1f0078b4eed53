#pragma once
// The relaxed name parse: first as an internationalised name (UTS #46 ToASCII), and when that fails
// once more as a plain ASCII name whose error is the one reported.

#include <string_view>

#include "common/result.h"
#include "dnscheck/dns_name.h"

namespace quorvane::dnscheck {

Result<DnsName> parse_name_relaxed(std::string_view text);

// The plain ASCII pass alone (letters keep their case).
Result<DnsName> parse_name_ascii(std::string_view text);

}  // namespace quorvane::dnscheck
