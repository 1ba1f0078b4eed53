// Any hosts file: no crash, no leak; read from a file it gives the same table as from its text; a
// lookup gives only addresses of the asked family, and the same ones whether the name is asked with or
// without the final dot.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dnscheck/hosts_table.h"
#include "dnscheck/name_parse.h"
#include "sandbox_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane::dnscheck;
  static const quorvane::fuzzing::SandboxFolder sandbox;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const HostTable table = HostTable::parse(text);
  const HostTable from_file = HostTable::read_file(sandbox.write("hosts", text).string());

  // Every blank-separated word of the file is a name to look up.
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find_first_of(" \t\r\n\v\f#", start), text.size());
    const auto name = parse_name_relaxed(text.substr(start, end - start));
    start = end + 1;
    if (!name) continue;
    for (RecordType type : {RecordType::a, RecordType::aaaa}) {
      const auto found = table.lookup(name.value(), type);
      if (found != from_file.lookup(name.value(), type)) std::abort();
      DnsName other_form = name.value();
      other_form.fully_qualified = !other_form.fully_qualified;
      if (found != table.lookup(other_form, type)) std::abort();
      if (!found) continue;
      for (const auto& address : *found) {
        if (address.is_v4() != (type == RecordType::a)) std::abort();
      }
    }
  }
  return 0;
}
