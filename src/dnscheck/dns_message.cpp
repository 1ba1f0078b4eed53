/*
 * Encodes DNS queries and decodes responses through a ByteCursor. decode_response reads the
 * header, then every question, then every answer record through read_record. read_record uses
 * read_name for owner names and CNAME targets, and read_address for A and AAAA data; authority and
 * additional records are never read. repeats_question and answers_question then decide whether a
 * decoded response belongs to the query that encode_query produced.
 */
#include "dnscheck/dns_message.h"

#include <algorithm>
#include <array>

#include "dnscheck/byte_cursor.h"

namespace quorvane::dnscheck {
namespace {

constexpr std::size_t kHeaderBytes = 12;
constexpr std::uint16_t kFlagResponse = 0x8000;
constexpr std::uint16_t kFlagTruncated = 0x0200;
constexpr std::uint16_t kFlagRecursionDesired = 0x0100;

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// A name at the cursor, following compression pointers; each pointer must lead backwards, which also
// rules out loops.
DecodeStatus read_name(ByteCursor& cursor, DnsName& out) {
  // Starts empty and fully qualified, since every name on the wire ends at the root.
  out = DnsName{{}, true};
  // Reading goes through a copy, so the caller's cursor moves only to just past the name, or just
  // past its first pointer once one is followed.
  ByteCursor reader = cursor;
  bool jumped = false;
  // A pointer must land below this offset: first below where the name starts, then below the
  // previous target. Example: a name at offset 40 may point to 12, which may then point to 5 but
  // not to 12 or 30. Since targets strictly fall, a loop cannot form.
  std::size_t lowest_jump = reader.offset();
  for (;;) {
    std::uint8_t length = 0;
    if (!reader.read_u8(length)) return DecodeStatus::truncated_input;
    if ((length & 0xC0) == 0xC0) {
      std::uint8_t low = 0;
      if (!reader.read_u8(low)) return DecodeStatus::truncated_input;
      const std::size_t target = static_cast<std::size_t>(length & 0x3F) << 8 | low;
      if (target >= lowest_jump) return DecodeStatus::pointer_loop;
      if (!jumped) cursor = reader;
      jumped = true;
      lowest_jump = target;
      reader = ByteCursor(reader.whole(), target);
      continue;
    }
    // Prefixes 01 and 10 mark the extended label types, which are refused.
    if ((length & 0xC0) != 0) return DecodeStatus::bad_label;
    if (length == 0) break;
    std::span<const std::uint8_t> bytes;
    if (!reader.read_bytes(length, bytes)) return DecodeStatus::truncated_input;
    out.labels.emplace_back(bytes.begin(), bytes.end());
    // Refusing once the labels pass 255 bytes bounds the name even when pointers reuse parts of
    // the message.
    if (out.label_bytes() > 255) return DecodeStatus::bad_label;
  }
  // Without a pointer, the caller's cursor follows the reader past the root octet.
  if (!jumped) cursor = reader;
  return DecodeStatus::ok;
}

template <typename Family>
bool read_address(std::span<const std::uint8_t> data, asio::ip::address& out) {
  typename Family::bytes_type bytes{};
  // Example: A data must be exactly 4 bytes and AAAA data 16; any other length is refused.
  if (data.size() != bytes.size()) return false;
  std::copy(data.begin(), data.end(), bytes.begin());
  out = Family(bytes);
  return true;
}

DecodeStatus read_record(ByteCursor& cursor, DnsResponse& out) {
  AnswerRecord record;
  if (const auto status = read_name(cursor, record.owner); status != DecodeStatus::ok) return status;
  std::uint16_t type = 0;
  std::uint16_t record_class = 0;
  std::uint16_t data_length = 0;
  if (!cursor.read_u16(type) || !cursor.read_u16(record_class) || !cursor.read_u32(record.ttl) ||
      !cursor.read_u16(data_length)) {
    return DecodeStatus::truncated_input;
  }
  std::span<const std::uint8_t> data;
  const std::size_t data_start = cursor.offset();
  // RDATA is consumed before the class and type are looked at, so a skipped record still leaves
  // the cursor at the next record.
  if (!cursor.read_bytes(data_length, data)) return DecodeStatus::truncated_input;
  if (record_class != kClassIn) {
    ++out.other_answers;
    return DecodeStatus::ok;
  }

  switch (static_cast<RecordType>(type)) {
    case RecordType::a:
      if (!read_address<asio::ip::address_v4>(data, record.address)) return DecodeStatus::bad_record_length;
      break;
    case RecordType::aaaa:
      if (!read_address<asio::ip::address_v6>(data, record.address)) return DecodeStatus::bad_record_length;
      break;
    case RecordType::cname: {
      // The target may point back into the message, so it is read against the whole message.
      ByteCursor target(cursor.whole().first(data_start + data_length), data_start);
      if (const auto status = read_name(target, record.target); status != DecodeStatus::ok) return status;
      // Bytes left over after the target mean RDLENGTH is longer than the name.
      if (target.remaining() != 0) return DecodeStatus::bad_record_length;
      break;
    }
    default:
      ++out.other_answers;
      return DecodeStatus::ok;
  }
  record.type = static_cast<RecordType>(type);
  out.answers.push_back(std::move(record));
  return DecodeStatus::ok;
}

}  // namespace

std::string record_type_text(RecordType type) {
  switch (type) {
    case RecordType::a:
      return "A";
    case RecordType::aaaa:
      return "AAAA";
    case RecordType::cname:
      return "CNAME";
  }
  return "TYPE" + std::to_string(static_cast<std::uint16_t>(type));
}

std::string response_code_text(std::uint8_t code) {
  static constexpr std::array<const char*, 12> kMnemonics{"NOERROR", "FORMERR", "SERVFAIL", "NXDOMAIN",
                                                          "NOTIMP",  "REFUSED", "YXDOMAIN", "YXRRSET",
                                                          "NXRRSET", "NOTAUTH", "NOTZONE",  "DSOTYPENI"};
  // Example: 5 gives REFUSED, 12 gives the text 12.
  return code < kMnemonics.size() ? kMnemonics[code] : std::to_string(code);
}

std::vector<std::uint8_t> encode_query(std::uint16_t id, const DnsName& name, RecordType type) {
  std::vector<std::uint8_t> out;
  // Header, label bytes, a length octet per label, the root octet and four bytes of type and
  // class; example.com gives 12 + 10 + 2 + 5 = 29.
  out.reserve(kHeaderBytes + name.label_bytes() + name.labels.size() + 5);
  put_u16(out, id);
  // Only RD is set, asking the server to recurse.
  put_u16(out, kFlagRecursionDesired);
  put_u16(out, 1);  // QDCOUNT
  put_u16(out, 0);
  put_u16(out, 0);
  put_u16(out, 0);  // ARCOUNT: no OPT record
  // The root octet is written whether or not the name is fully qualified, so a relative name goes
  // out as if qualified.
  for (const auto& label : name.labels) {
    out.push_back(static_cast<std::uint8_t>(label.size()));
    out.insert(out.end(), label.begin(), label.end());
  }
  out.push_back(0);
  put_u16(out, static_cast<std::uint16_t>(type));
  put_u16(out, kClassIn);
  return out;
}

bool repeats_question(const DnsResponse& response, const DnsQuestion& asked) {
  if (response.questions.size() != 1) return false;
  const DnsQuestion& echoed = response.questions.front();
  // A query carries every name fully qualified, so the labels alone are compared.
  return echoed.type == asked.type && echoed.record_class == asked.record_class &&
         std::equal(echoed.name.labels.begin(), echoed.name.labels.end(), asked.name.labels.begin(),
                    asked.name.labels.end(), same_label);
}

bool answers_question(const DnsResponse& response, const DnsQuestion& asked) {
  if (response.questions.empty()) {
    // A response with no question and NOERROR is not taken as an answer; REFUSED with no question
    // is.
    return static_cast<ResponseCode>(response.response_code) != ResponseCode::no_error;
  }
  return repeats_question(response, asked);
}

std::string decode_status_text(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::ok:
      return "ok";
    case DecodeStatus::not_a_response:
      return "message is not a response";
    case DecodeStatus::truncated_input:
      return "unexpected end of input reached";
    case DecodeStatus::bad_label:
      return "malformed name in message";
    case DecodeStatus::pointer_loop:
      return "name compression pointer does not point backwards";
    case DecodeStatus::bad_record_length:
      return "record data length does not fit its type";
  }
  return "unknown decode error";
}

bool peek_message_id(std::span<const std::uint8_t> message, std::uint16_t& id) {
  ByteCursor cursor(message);
  return cursor.read_u16(id);
}

DecodeStatus decode_response(std::span<const std::uint8_t> message, DnsResponse& out) {
  out = DnsResponse{};
  ByteCursor cursor(message);
  std::uint16_t flags = 0;
  std::array<std::uint16_t, 4> counts{};
  // The whole 12-byte header is read before QR is checked, so a short message reports truncated
  // input even when it is not a response.
  if (!cursor.read_u16(out.id) || !cursor.read_u16(flags)) return DecodeStatus::truncated_input;
  // counts holds QDCOUNT, ANCOUNT, NSCOUNT and ARCOUNT; only the first two are used.
  for (auto& count : counts) {
    if (!cursor.read_u16(count)) return DecodeStatus::truncated_input;
  }
  if ((flags & kFlagResponse) == 0) return DecodeStatus::not_a_response;
  out.truncated = (flags & kFlagTruncated) != 0;
  out.response_code = static_cast<std::uint8_t>(flags & 0x000F);

  for (std::uint16_t i = 0; i < counts[0]; ++i) {
    DnsQuestion question;
    if (const auto status = read_name(cursor, question.name); status != DecodeStatus::ok) return status;
    std::uint16_t type = 0;
    if (!cursor.read_u16(type) || !cursor.read_u16(question.record_class))
      return DecodeStatus::truncated_input;
    question.type = static_cast<RecordType>(type);
    out.questions.push_back(std::move(question));
  }
  for (std::uint16_t i = 0; i < counts[1]; ++i) {
    const auto status = read_record(cursor, out);
    // A truncated answer may stop short; what arrived whole is kept.
    if (status == DecodeStatus::truncated_input && out.truncated) return DecodeStatus::ok;
    if (status != DecodeStatus::ok) return status;
  }
  return DecodeStatus::ok;  // authority and additional sections are not needed
}

}  // namespace quorvane::dnscheck
