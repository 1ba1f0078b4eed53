/*
 * Tests the line protocol with the probe helper. request_line writes the id and address followed
 * by a line feed. parse_request_line accepts only a nonzero 64-bit decimal id, one space and a
 * single address token. Answer lines must come back unchanged through answer_line and
 * parse_answer_line.
 */
#include "ping/helper_protocol.h"

#include <gtest/gtest.h>

namespace quorvane::ping {
namespace {

TEST(HelperProtocol, RequestLines) {
  EXPECT_EQ(request_line({7, "192.0.2.1"}), "7 192.0.2.1\n");
  struct Case {
    const char* line;
    const char* fault;  // nullptr: a request
  };
  // The id must fit in 64 bits and must not be 0; leading zeros pass and one more than the maximum
  // fails. The address is not checked as an address, but a second token, a carriage return or
  // non-ASCII bytes get the line refused.
  const Case cases[] = {
      {"7 192.0.2.1", nullptr},
      {"18446744073709551615 ::ffff:192.0.2.1", nullptr},
      {"1 not-an-address", nullptr},  // the probe answers "Invalid IP address"
      {"0 192.0.2.1", "no request number"},
      {"18446744073709551616 192.0.2.1", "no request number"},
      {"007 ::1", nullptr},
      {" 7 ::1", "no request number"},
      {"7", "no request number"},
      {"x7 ::1", "no request number"},
      {"7 ", "no address"},
      {"7 ::1 ::2", "no address"},
      {"7 ::1\r", "no address"},
      {"7 \xe2\x80\x8b::1", "no address"},
  };
  for (const auto& [line, fault] : cases) {
    const auto request = parse_request_line(line);
    if (fault == nullptr) {
      EXPECT_TRUE(request.ok()) << line << ": " << request.error();
    } else {
      ASSERT_FALSE(request.ok()) << line;
      EXPECT_EQ(request.error(), fault) << line;
    }
  }
  const auto request = parse_request_line("18446744073709551615 fe80::1");
  ASSERT_TRUE(request.ok());
  EXPECT_EQ(request.value().id, 18446744073709551615ULL);
  EXPECT_EQ(request.value().address, "fe80::1");
  // The line feed counts.
  EXPECT_FALSE(parse_request_line("1 " + std::string(kMaxRequestLine - 2, 'a')).ok()) << "one byte over";
  EXPECT_TRUE(parse_request_line("1 " + std::string(kMaxRequestLine - 3, 'a')).ok());
}

TEST(HelperProtocol, AnswersGoBothWaysUnchanged) {
  // An outcome is either a number of milliseconds or an error text, and both kinds must come back
  // with the same id and value.
  const ProbeAnswer answers[] = {
      {3, 0},
      {4, 1999},
      {5, fail("Request timeout for icmp_seq 0")},
      {6, fail("io error: Operation not permitted (os error 1)")},
  };
  for (const auto& answer : answers) {
    const std::string line = answer_line(answer);
    ASSERT_EQ(line.back(), '\n');
    // parse_answer_line takes the line without its line feed.
    const auto parsed = parse_answer_line(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(parsed.ok()) << line << parsed.error();
    EXPECT_EQ(parsed.value().id, answer.id);
    EXPECT_EQ(parsed.value().outcome.ok(), answer.outcome.ok()) << line;
    if (answer.outcome) {
      EXPECT_EQ(parsed.value().outcome.value(), answer.outcome.value());
    } else {
      EXPECT_EQ(parsed.value().outcome.error(), answer.outcome.error());
    }
  }
  // A text with a line break cannot end the line early.
  EXPECT_EQ(answer_line({8, fail("two\nlines")}), "8 error two lines\n");
  // A negative or non-numeric count, an empty count or text, an unknown keyword, a missing id or a
  // tab inside the text all get the line refused.
  for (const char* junk : {"8 ms -1", "8 ms 1x", "8 ms ", "8 error ", "8 fine", "ms 3", "8 error a\tb"}) {
    EXPECT_FALSE(parse_answer_line(junk).ok()) << junk;
  }
}

}  // namespace
}  // namespace quorvane::ping
