#include "dnscheck/dns_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dnscheck/name_parse.h"

namespace quorvane::dnscheck {
namespace {

TEST(DnsQuery, HeaderQuestionAndNoOptRecord) {
  const auto query = encode_query(0xBEEF, parse_name_relaxed("Ab.cd").value(), RecordType::aaaa);
  const std::vector<std::uint8_t> expected{
      0xBE, 0xEF,              // ID
      0x01, 0x00,              // flags: RD only
      0x00, 0x01,              // QDCOUNT
      0x00, 0x00, 0x00, 0x00,  // ANCOUNT, NSCOUNT
      0x00, 0x00,              // ARCOUNT: no EDNS(0)
      0x02, 'a',  'b',         // "ab" (lower case from the IDNA pass)
      0x02, 'c',  'd',  0x00,  // "cd", root
      0x00, 0x1C,              // QTYPE AAAA
      0x00, 0x01,              // QCLASS IN
  };
  EXPECT_EQ(query, expected);
  // The name without labels goes out as the root.
  EXPECT_EQ(encode_query(1, DnsName{}, RecordType::a).size(), 12u + 1 + 4);
}

// A response to "www.example.com A": a CNAME to example.com (compressed), an MX that is skipped, two
// A records, one of them repeated.
// clang-format off
const std::vector<std::uint8_t> kAnswer{
    0x12, 0x34, 0x81, 0x80,  // ID, flags: QR RD RA, NOERROR
    0x00, 0x01, 0x00, 0x05,  // QDCOUNT 1, ANCOUNT 5
    0x00, 0x00, 0x00, 0x00,  // NSCOUNT, ARCOUNT
    // question at 12: www.example.com A IN
    0x03, 'w', 'w', 'w', 0x07, 'e', 'x', 'a', 'm', 'p', 'l', 'e', 0x03, 'c', 'o', 'm', 0x00, 0x00, 0x01, 0x00, 0x01,
    // answer 1: www.example.com (pointer to 12) CNAME example.com (pointer to 16), TTL 300
    0xC0, 0x0C, 0x00, 0x05, 0x00, 0x01, 0x00, 0x00, 0x01, 0x2C, 0x00, 0x02, 0xC0, 0x10,
    // answer 2: example.com MX 10 mail.example.com: skipped
    0xC0, 0x10, 0x00, 0x0F, 0x00, 0x01, 0x00, 0x00, 0x01, 0x2C, 0x00, 0x04, 0x00, 0x0A, 0xC0, 0x10,
    // answer 3: example.com A 192.0.2.1
    0xC0, 0x10, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x3C, 0x00, 0x04, 192, 0, 2, 1,
    // answer 4: example.com A 192.0.2.1 again
    0xC0, 0x10, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x3C, 0x00, 0x04, 192, 0, 2, 1,
    // answer 5: example.com AAAA 2001:db8::1
    0xC0, 0x10, 0x00, 0x1C, 0x00, 0x01, 0x00, 0x00, 0x00, 0x3C, 0x00, 0x10,
    0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01,
};
// clang-format on

TEST(DnsResponseDecode, KeepsAddressesAndAliasesInOrder) {
  DnsResponse response;
  ASSERT_EQ(decode_response(kAnswer, response), DecodeStatus::ok);
  EXPECT_EQ(response.id, 0x1234);
  EXPECT_FALSE(response.truncated);
  EXPECT_EQ(response.response_code, 0);
  ASSERT_EQ(response.answers.size(), 4u);
  EXPECT_EQ(response.answers[0].type, RecordType::cname);
  EXPECT_EQ(response.answers[0].owner.text(), "www.example.com.");
  EXPECT_EQ(response.answers[0].target.text(), "example.com.");
  EXPECT_EQ(response.answers[0].ttl, 300u);
  EXPECT_EQ(response.answers[1].address.to_string(), "192.0.2.1");
  EXPECT_EQ(response.answers[2].address.to_string(), "192.0.2.1");
  EXPECT_EQ(response.answers[3].address.to_string(), "2001:db8::1");
}

TEST(DnsResponseDecode, QuestionIsKeptAndHeldAgainstTheQuery) {
  DnsResponse response;
  ASSERT_EQ(decode_response(kAnswer, response), DecodeStatus::ok);
  ASSERT_EQ(response.questions.size(), 1u);
  EXPECT_EQ(response.questions[0].name.text(), "www.example.com.");
  EXPECT_EQ(response.questions[0].type, RecordType::a);
  EXPECT_EQ(response.questions[0].record_class, kClassIn);

  const auto asked = [](const char* name, RecordType type = RecordType::a,
                        std::uint16_t record_class = kClassIn) {
    return DnsQuestion{parse_name_ascii(name).value(), type, record_class};
  };
  struct Case {
    const char* what;
    DnsQuestion question;
    bool repeated;
  };
  const Case cases[] = {
      {"the same question", asked("www.example.com"), true},
      {"fully qualified or not", asked("www.example.com."), true},
      {"letter case differs", asked("WWW.Example.COM"), true},
      {"another name", asked("www.example.org"), false},
      {"a name below it", asked("a.www.example.com"), false},
      {"a name above it", asked("example.com"), false},
      {"another type", asked("www.example.com", RecordType::aaaa), false},
      {"another class", asked("www.example.com", RecordType::a, 3), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(repeats_question(response, c.question), c.repeated);
  }
  // A response without a question, or with two, repeats none.
  DnsResponse none = response;
  none.questions.clear();
  EXPECT_FALSE(repeats_question(none, asked("www.example.com")));
  DnsResponse two = response;
  two.questions.push_back(two.questions[0]);
  EXPECT_FALSE(repeats_question(two, asked("www.example.com")));
}

TEST(DnsResponseDecode, AReplyWithoutAQuestionAnswersByItsCode) {
  // A refusing server may send the header alone (QDCOUNT 0); only a code that says something about the
  // query makes it an answer.
  const DnsQuestion asked{parse_name_ascii("www.example.com").value(), RecordType::a, kClassIn};
  struct Case {
    std::uint8_t flags_low;  // RA and the response code
    bool answers;
  };
  const Case cases[] = {{0x85, true}, {0x81, true}, {0x84, true}, {0x82, true}, {0x83, true}, {0x80, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(response_code_text(c.flags_low & 0x0F));
    const std::vector<std::uint8_t> header_only{0x12, 0x34, 0x81, c.flags_low, 0, 0, 0, 0, 0, 0, 0, 0};
    DnsResponse response;
    ASSERT_EQ(decode_response(header_only, response), DecodeStatus::ok);
    EXPECT_TRUE(response.questions.empty());
    EXPECT_EQ(answers_question(response, asked), c.answers);
  }
  // A question, even under a refusal, must be the query's.
  DnsResponse refused;
  ASSERT_EQ(decode_response(kAnswer, refused), DecodeStatus::ok);
  refused.response_code = 5;
  EXPECT_TRUE(answers_question(refused, asked));
  EXPECT_FALSE(
      answers_question(refused, {parse_name_ascii("www.example.org").value(), RecordType::a, kClassIn}));
}

TEST(DnsResponseDecode, EveryCutShortMessageIsRefused) {
  for (std::size_t size = 0; size < kAnswer.size(); ++size) {
    SCOPED_TRACE(size);
    DnsResponse response;
    const std::vector<std::uint8_t> cut(kAnswer.begin(), kAnswer.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_EQ(decode_response(cut, response), DecodeStatus::truncated_input);
  }
}

TEST(DnsResponseDecode, TruncatedFlagKeepsTheWholeRecords) {
  std::vector<std::uint8_t> cut(kAnswer.begin(), kAnswer.end() - 5);  // the AAAA record is cut short
  cut[2] |= 0x02;                                                     // TC
  DnsResponse response;
  ASSERT_EQ(decode_response(cut, response), DecodeStatus::ok);
  EXPECT_TRUE(response.truncated);
  EXPECT_EQ(response.answers.size(), 3u);
}

TEST(DnsResponseDecode, MalformedMessages) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> message;
    DecodeStatus expected;
  };
  const Case cases[] = {
      {"query, not a response", {0, 1, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}, DecodeStatus::not_a_response},
      {"pointer to itself",
       {0, 1, 0x81, 0x80, 0, 0, 0, 1, 0, 0, 0, 0, 0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 0, 0, 4, 1, 2, 3, 4},
       DecodeStatus::pointer_loop},
      {"pointer forward",
       {0, 1, 0x81, 0x80, 0, 0, 0, 1, 0, 0, 0, 0, 0xC0, 0x0E, 0x00, 0, 1, 0, 1, 0, 0, 0, 0, 0, 4, 1, 2, 3, 4},
       DecodeStatus::pointer_loop},
      {"reserved label type",
       {0, 1, 0x81, 0x80, 0, 1, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 1, 0, 1},
       DecodeStatus::bad_label},
      {"A record of 3 bytes",
       {0, 1, 0x81, 0x80, 0, 0, 0, 1, 0, 0, 0, 0, 0x00, 0, 1, 0, 1, 0, 0, 0, 0, 0, 3, 1, 2, 3},
       DecodeStatus::bad_record_length},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DnsResponse response;
    EXPECT_EQ(decode_response(c.message, response), c.expected);
  }
}

}  // namespace
}  // namespace quorvane::dnscheck
