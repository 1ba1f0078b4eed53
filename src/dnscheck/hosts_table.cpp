/*
 * Parses a hosts file into a map from name key to addresses and answers lookups from it. parse
 * splits the text into lines, drops everything after #, and reads each line as an address followed
 * by names. Lines without a usable address or a name are skipped, as are names that do not parse.
 * lookup filters a listed name's addresses by the family that the record type asks for.
 */
#include "dnscheck/hosts_table.h"

#include <fstream>
#include <sstream>

#include "dnscheck/name_parse.h"

namespace quorvane::dnscheck {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && is_blank(line[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && !is_blank(line[pos])) ++pos;
    if (pos > start) fields.push_back(line.substr(start, pos - start));
  }
  return fields;
}

std::optional<asio::ip::address> parse_address(std::string_view text) {
  if (text.find('%') != std::string_view::npos) return std::nullopt;  // a zone has no place in answers
  asio::error_code error;
  const auto address = asio::ip::make_address(std::string(text), error);
  if (error) return std::nullopt;
  return address;
}

// A hosts file writes names without the final "."; a listed name is the same name whether it is asked
// for relative or fully qualified (as the candidate with the root domain appended).
std::string host_key(DnsName name) {
  name.fully_qualified = false;
  return name_key(name);
}

}  // namespace

HostTable HostTable::parse(std::string_view text) {
  HostTable table;
  std::size_t start = 0;
  // The <= lets a last line without a newline be read; text that ends in a newline adds one empty
  // line, which yields no fields.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    line = line.substr(0, line.find('#'));
    const auto fields = fields_of(line);
    if (fields.size() < 2) continue;
    const auto address = parse_address(fields[0]);
    if (!address) continue;
    for (std::size_t i = 1; i < fields.size(); ++i) {
      auto name = parse_name_relaxed(fields[i]);
      // A name listed on several lines collects every address in file order.
      if (name) table.by_name_[host_key(std::move(name).value())].push_back(*address);
    }
  }
  return table;
}

HostTable HostTable::read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // A missing or unreadable file gives an empty table, not an error.
  if (!file) return {};
  std::ostringstream content;
  content << file.rdbuf();
  if (file.bad()) return {};
  return parse(content.str());
}

std::optional<std::vector<asio::ip::address>> HostTable::lookup(const DnsName& name, RecordType type) const {
  const auto found = by_name_.find(host_key(name));
  if (found == by_name_.end()) return std::nullopt;
  std::vector<asio::ip::address> addresses;
  for (const auto& address : found->second) {
    // Type A keeps IPv4 addresses and any other type keeps IPv6. A listed name with no address of
    // that family gives an empty list rather than nullopt.
    if ((type == RecordType::a) == address.is_v4()) addresses.push_back(address);
  }
  return addresses;
}

}  // namespace quorvane::dnscheck
