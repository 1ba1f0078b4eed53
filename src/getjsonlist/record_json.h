#pragma once
// The records as JSON values: writers for the replies, the decoder of the "params" argument.

#include <string>

#include <asio/ip/address.hpp>
#include <nlohmann/json.hpp>

#include "common/result.h"
#include "getjsonlist/records.h"

namespace quorvane {

// Objects are nlohmann's std::map objects, so members come out in byte order of their keys
// ("IP", "delay", "name").
nlohmann::json serialize_record(const Record& record);
nlohmann::json serialize_record_list(const RecordList& list);
nlohmann::json serialize_dns_check_result(const DnsCheckResult& result);

// Dotted decimal, or RFC 5952 with "::ffff:a.b.c.d" for IPv4-mapped addresses.
std::string ip_address_text(const asio::ip::address& address);

// Error texts carry no position: the value was parsed already.
Result<CmdParams> cmd_params_from_json_value(const nlohmann::json& value);

// How a type error names the value it found: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_unexpected(const nlohmann::json& value);

}  // namespace quorvane
