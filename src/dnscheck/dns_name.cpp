/*
 * Implements name text, sizes and comparisons. Labels compare without regard to ASCII letter case,
 * and name_key folds a name into a string that equal names share.
 */
#include "dnscheck/dns_name.h"

#include <algorithm>
#include <iterator>

#include "common/ascii.h"

namespace quorvane::dnscheck {

std::string DnsName::text() const {
  // The root gives "." when qualified; an empty relative name gives the empty string.
  if (labels.empty()) return fully_qualified ? "." : "";
  std::string out;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i != 0) out += '.';
    out += labels[i];
  }
  if (fully_qualified) out += '.';
  return out;
}

std::size_t DnsName::label_bytes() const {
  std::size_t total = 0;
  for (const auto& label : labels) total += label.size();
  return total;
}

// Example: example.com gives 10 label bytes + 2 length octets + 1 root octet = 13.
std::size_t DnsName::wire_length() const { return label_bytes() + labels.size() + 1; }

bool same_label(const std::string& a, const std::string& b) { return equal_ignoring_ascii_case(a, b); }

bool same_name(const DnsName& a, const DnsName& b) {
  return a.fully_qualified == b.fully_qualified &&
         std::equal(a.labels.begin(), a.labels.end(), b.labels.begin(), b.labels.end(), same_label);
}

bool in_zone(const DnsName& name, const DnsName& zone) {
  if (zone.labels.size() > name.labels.size()) return false;
  // Labels are matched from the end, so a zone with no labels contains every name.
  return std::equal(zone.labels.rbegin(), zone.labels.rend(), name.labels.rbegin(), same_label);
}

DnsName append_domain(const DnsName& name, const DnsName& domain) {
  DnsName joined = name;
  joined.labels.insert(joined.labels.end(), domain.labels.begin(), domain.labels.end());
  joined.fully_qualified = domain.fully_qualified;
  return joined;
}

std::string name_key(const DnsName& name) {
  // A NUL before each label keeps an escaped "." inside a label apart from a separator.
  std::string key = name.fully_qualified ? "F" : "R";
  for (const auto& label : name.labels) {
    key += '\0';
    std::transform(label.begin(), label.end(), std::back_inserter(key), ascii_lower);
  }
  return key;
}

}  // namespace quorvane::dnscheck
