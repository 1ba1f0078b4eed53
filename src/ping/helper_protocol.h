#pragma once
// The line protocol between the program and its probe helper, both sides of it.
//
//   request  "ID ADDRESS\n"        ID: 1 to 20 decimal digits, 1 to 2^64 - 1; ADDRESS: visible ASCII
//   answer   "ID ms FIGURE\n"      the latency in whole milliseconds
//            "ID error TEXT\n"     the probe's error text
//
// The helper answers each request once, in the order its probes end, under the request's ID.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quorvane::ping {

inline constexpr std::size_t kMaxRequestLine = 128;  // with its line feed
inline constexpr std::size_t kMaxAnswerLine = 512;

struct ProbeRequest {
  std::uint64_t id = 0;
  std::string address;
};

struct ProbeAnswer {
  std::uint64_t id = 0;
  Result<std::int64_t> outcome = fail("");
};

std::string request_line(const ProbeRequest& request);
// One line without its line feed; the text says what is wrong with it.
Result<ProbeRequest> parse_request_line(std::string_view line);

std::string answer_line(const ProbeAnswer& answer);
Result<ProbeAnswer> parse_answer_line(std::string_view line);

}  // namespace quorvane::ping
