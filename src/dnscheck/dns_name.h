#pragma once
// A domain name as the resolver handles it: its labels as raw bytes and whether it is fully qualified.

#include <cstddef>
#include <string>
#include <vector>

namespace quorvane::dnscheck {

struct DnsName {
  std::vector<std::string> labels;
  bool fully_qualified = false;

  // Labels joined by ".", a final "." when fully qualified; the root is ".".
  std::string text() const;
  // Bytes of all labels together, the separating dots not counted.
  std::size_t label_bytes() const;
  // Octets of the name as a query carries it: a length octet before each label, then the root's.
  std::size_t wire_length() const;
};

// RFC 1035 section 3.1: a name takes at most 255 octets on the wire.
inline constexpr std::size_t kMaxWireLength = 255;

// Letter case never matters between names; the qualification does.
bool same_name(const DnsName& a, const DnsName& b);
// True when `name` is `zone` or lies below it (case-insensitive, qualification ignored).
bool in_zone(const DnsName& name, const DnsName& zone);
bool same_label(const std::string& a, const std::string& b);

// The name with `domain` appended, qualified as `domain` is.
DnsName append_domain(const DnsName& name, const DnsName& domain);

// A key that equal names share: lower-case text.
std::string name_key(const DnsName& name);

}  // namespace quorvane::dnscheck
