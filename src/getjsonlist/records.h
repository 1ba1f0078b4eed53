#pragma once
// The plain records that the back end exchanges with the page or reads from a DNS list file.

#include <string>
#include <vector>

#include <asio/ip/address.hpp>

namespace quorvane {

struct Record {
  std::string name;
  std::string IP;  // NOLINT(readability-identifier-naming): the list file's own key
  std::string delay;
};

struct RecordList {
  std::vector<Record> list;
};

struct CmdParams {
  std::string path;
};

// Addresses are values (family and bytes, never a scope id); they become text only when written.
struct DnsCheckResult {
  bool all_system_ips_not_in_public = true;
  std::vector<asio::ip::address> public_response;
  std::vector<asio::ip::address> system_response;
};

}  // namespace quorvane
