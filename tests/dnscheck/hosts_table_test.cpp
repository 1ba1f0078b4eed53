/*
 * Checks the hosts-file parser by looking names up in a table parsed from text. `listed` turns
 * each lookup into the addresses joined by spaces, "not listed" when lookup gives nothing, or ""
 * when the name is listed but has no address of the asked family.
 */
#include "dnscheck/hosts_table.h"

#include <gtest/gtest.h>

#include "dnscheck/name_parse.h"

namespace quorvane::dnscheck {
namespace {

// `value()` assumes every test name parses. Lookup returns an empty optional for an unlisted name,
// which becomes "not listed", and an empty list for a name listed under the other family only,
// which becomes "".
std::string listed(const HostTable& table, const std::string& name, RecordType type) {
  const auto found = table.lookup(parse_name_relaxed(name).value(), type);
  if (!found) return "not listed";
  std::string text;
  for (const auto& address : *found) text += (text.empty() ? "" : " ") + address.to_string();
  return text;
}

TEST(HostTable, FileFormat) {
  // The text covers tab and space separators, comment lines and trailing comments, a CRLF ending,
  // an unparsable address, a zone-scoped address, an address with no names, a blank line and a
  // last line with no newline.
  const auto table = HostTable::parse(
      "# comment line\n"
      "127.0.0.1\tlocalhost\n"
      "::1 localhost ip6-localhost   # trailing comment\n"
      "192.0.2.10 Web.Example web   \r\n"
      "192.0.2.11 web.example\n"
      "not-an-address skipped.example\n"
      "fe80::1%eth0 scoped.example\n"
      "2001:db8::5 v6only.example bad!name\n"
      "192.0.2.12\n"
      "   \n"
      "192.0.2.13 last.example");
  struct Case {
    const char* name;
    RecordType type;
    const char* expected;
  };
  // v6only.example is still listed although "bad!name" on its line is not a valid name. The
  // zone-scoped address lists nothing.
  const Case cases[] = {
      {"localhost", RecordType::a, "127.0.0.1"},
      {"LOCALHOST", RecordType::aaaa, "::1"},
      {"ip6-localhost", RecordType::a, ""},                     // listed, but not for this family
      {"web.example", RecordType::a, "192.0.2.10 192.0.2.11"},  // case-insensitive, lines in order
      {"web", RecordType::a, "192.0.2.10"},
      {"web.example.", RecordType::a, "192.0.2.10 192.0.2.11"},  // the final "." does not matter
      {"skipped.example", RecordType::a, "not listed"},
      {"scoped.example", RecordType::aaaa, "not listed"},
      {"v6only.example", RecordType::aaaa, "2001:db8::5"},
      {"last.example", RecordType::a, "192.0.2.13"},
      {"other.example", RecordType::a, "not listed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listed(table, c.name, c.type), c.expected);
  }
}

// A missing file is not an error: read_file gives a table in which even localhost has no entry.
TEST(HostTable, UnreadableFileGivesEmptyTable) {
  const auto table = HostTable::read_file("/nonexistent/quorvane/hosts");
  EXPECT_FALSE(table.lookup(parse_name_relaxed("localhost").value(), RecordType::a));
}

}  // namespace
}  // namespace quorvane::dnscheck
