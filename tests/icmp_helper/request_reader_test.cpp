/*
 * Feeds byte streams to RequestReader and checks the requests and the fault it reports. take() is
 * given chunks of input and returns the requests completed so far plus an optional fault. end() is
 * called once the input is over and reports a fault if a line was left unfinished. Each case runs
 * with chunks of 1, 3 and 4096 bytes, so line splitting must not depend on where a chunk ends.
 * After a fault the reader yields no more requests and reports nothing further.
 */
#include "icmp_helper/request_reader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorvane::icmp_helper {
namespace {

struct Outcome {
  std::vector<std::string> requests;  // "ID ADDRESS"
  std::string fault;                  // empty: none
};

// Feeds `input` in pieces of `piece` bytes, then ends it.
Outcome read_all(const std::string& input, std::size_t piece) {
  RequestReader reader;
  Outcome outcome;
  // Feeding stops at the first fault, so later chunks are never offered. Requests completed
  // earlier, including those in the faulting chunk, are kept.
  for (std::size_t at = 0; at < input.size() && outcome.fault.empty(); at += piece) {
    const std::string part = input.substr(at, piece);
    auto taken = reader.take(std::span<const char>(part.data(), part.size()));
    for (const auto& request : taken.requests) {
      outcome.requests.push_back(std::to_string(request.id) + " " + request.address);
    }
    if (taken.fault) outcome.fault = *taken.fault;
  }
  // end() runs only when take() reported no fault, and its empty optional becomes the empty fault
  // text.
  if (outcome.fault.empty()) outcome.fault = reader.end().value_or("");
  return outcome;
}

TEST(RequestReader, CutsTheInputIntoRequestsAndStopsAtTheFirstFault) {
  // "1", a space and 200 digits make 202 bytes before the newline, well over the 128-byte limit.
  const std::string long_line = "1 " + std::string(200, '1') + "\n";
  struct Case {
    const char* name;
    std::string input;
    Outcome expected;
  };
  // The reader does not check addresses: "not-an-address" is passed on as a request. The
  // 100,000-byte line without a newline still faults on its length rather than as an unfinished
  // line, so the limit is applied while a line is being gathered, not only when it ends.
  const Case cases[] = {
      {"nothing", "", {{}, ""}},
      {"two requests", "1 127.0.0.1\n2 ::1\n", {{"1 127.0.0.1", "2 ::1"}, ""}},
      {"a request the probe refuses", "3 not-an-address\n", {{"3 not-an-address"}, ""}},
      {"junk after a request", "1 ::1\nGET / HTTP/1.1\n4 ::1\n", {{"1 ::1"}, "not a request: no request number"}},
      {"an empty line", "1 ::1\n\n2 ::1\n", {{"1 ::1"}, "not a request: no request number"}},
      {"binary", std::string("\x00\x01\xff\n", 4), {{}, "not a request: no request number"}},
      {"an over-long line, never ended", "1 ::1\n" + std::string(100'000, 'x'),
       {{"1 ::1"}, "request line longer than 128 bytes"}},
      {"an over-long line", long_line, {{}, "request line longer than 128 bytes"}},
      {"a half line at the end", "1 ::1\n2 ::", {{"1 ::1"}, "input ended inside a request line"}},
  };
  for (const auto& [name, input, expected] : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
      const Outcome outcome = read_all(input, piece);
      EXPECT_EQ(outcome.requests, expected.requests) << name << ", pieces of " << piece;
      EXPECT_EQ(outcome.fault, expected.fault) << name << ", pieces of " << piece;
    }
  }
}

// A fault is reported once. The later take() returns neither requests nor a new fault, and end()
// gives none, even though the second chunk holds a well-formed line.
TEST(RequestReader, TakesNothingAfterAFault) {
  RequestReader reader;
  const std::string junk = "junk\n1 ::1\n";
  EXPECT_TRUE(reader.take(std::span<const char>(junk.data(), junk.size())).fault);
  const std::string more = "2 ::1\n";
  const auto taken = reader.take(std::span<const char>(more.data(), more.size()));
  EXPECT_TRUE(taken.requests.empty());
  EXPECT_FALSE(taken.fault);
  EXPECT_FALSE(reader.end());
}

}  // namespace
}  // namespace quorvane::icmp_helper
