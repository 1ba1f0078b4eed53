#pragma once
// The DNS messages the resolver speaks (RFC 1035 section 4): queries without an OPT record, and
// answers from which only A, AAAA and CNAME records are kept.
//
//   header:  ID | QR OPCODE AA TC RD RA Z RCODE | QDCOUNT | ANCOUNT | NSCOUNT | ARCOUNT  (6 x 16 bits)
//   question: QNAME QTYPE QCLASS
//   record:  NAME TYPE CLASS TTL(32) RDLENGTH RDATA

#include <asio/ip/address.hpp>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dnscheck/dns_name.h"

namespace quorvane::dnscheck {

enum class RecordType : std::uint16_t { a = 1, cname = 5, aaaa = 28 };
inline constexpr std::uint16_t kClassIn = 1;

std::string record_type_text(RecordType type);

enum class ResponseCode : std::uint8_t { no_error = 0, format_error = 1, server_failure = 2, name_error = 3 };
// The code's mnemonic (RFC 6895), such as "REFUSED", or its number when it has none.
std::string response_code_text(std::uint8_t code);

// A query's question; an answer counts only when it repeats it.
struct DnsQuestion {
  DnsName name;
  RecordType type = RecordType::a;  // any code, as read from a message
  std::uint16_t record_class = kClassIn;
};

struct AnswerRecord {
  DnsName owner;  // as on the wire: always fully qualified
  RecordType type = RecordType::a;
  std::uint32_t ttl = 0;
  asio::ip::address address;  // A and AAAA
  DnsName target;             // CNAME
};

struct DnsResponse {
  std::uint16_t id = 0;
  bool truncated = false;
  std::uint8_t response_code = 0;
  std::vector<DnsQuestion> questions;
  std::vector<AnswerRecord> answers;  // in message order, other types left out
  std::size_t other_answers = 0;      // answer records of the types left out
};

std::vector<std::uint8_t> encode_query(std::uint16_t id, const DnsName& name, RecordType type);

// The response's question section is exactly `asked`: the name without regard to ASCII letter case
// (servers may echo it in another case), the type and the class alike.
bool repeats_question(const DnsResponse& response, const DnsQuestion& asked);

// Whether the response, already matched by its ID, answers `asked`: it repeats the question, or it
// carries no question and a code other than NOERROR, as servers refuse a query they will not serve.
bool answers_question(const DnsResponse& response, const DnsQuestion& asked);

enum class DecodeStatus {
  ok,
  not_a_response,  // QR bit clear
  truncated_input,
  bad_label,
  pointer_loop,
  bad_record_length,
};
std::string decode_status_text(DecodeStatus status);

// The header's ID, when the message is long enough to have one.
bool peek_message_id(std::span<const std::uint8_t> message, std::uint16_t& id);

DecodeStatus decode_response(std::span<const std::uint8_t> message, DnsResponse& out);

}  // namespace quorvane::dnscheck
