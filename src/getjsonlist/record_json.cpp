/*
 * Turns records and DNS check results into nlohmann::json values for replies, and decodes the
 * "params" value into CmdParams. Decoding accepts either an object with a "path" key or an array
 * with one element. It reports type and length errors in the same words as the streaming reader,
 * through the mapping_texts functions and describe_unexpected.
 */
#include "getjsonlist/record_json.h"

#include "getjsonlist/mapping_texts.h"
#include "getjsonlist/record_shapes.h"

namespace quorvane {

nlohmann::json serialize_record(const Record& record) {
  return nlohmann::json{{"name", record.name}, {"IP", record.IP}, {"delay", record.delay}};
}

nlohmann::json serialize_record_list(const RecordList& list) {
  auto records = nlohmann::json::array();
  for (const Record& record : list.list) records.push_back(serialize_record(record));
  return nlohmann::json{{"list", std::move(records)}};
}

nlohmann::json serialize_dns_check_result(const DnsCheckResult& result) {
  // Each address becomes its text from ip_address_text, and the array keeps the order of the
  // vector.
  const auto texts = [](const std::vector<asio::ip::address>& addresses) {
    auto array = nlohmann::json::array();
    for (const auto& address : addresses) array.push_back(ip_address_text(address));
    return array;
  };
  return nlohmann::json{{"all_system_ips_not_in_public", result.all_system_ips_not_in_public},
                        {"public_response", texts(result.public_response)},
                        {"system_response", texts(result.system_response)}};
}

std::string describe_unexpected(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    // discarded is nlohmann's marker for values that a parse callback dropped, and it is named
    // like null.
    case Type::discarded:
      return "null";
    case Type::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Type::number_unsigned:
      return describe_integer(value.get<std::uint64_t>());
    case Type::number_integer:
      return describe_integer(value.get<std::int64_t>());
    case Type::number_float:
      return describe_float(value.get<double>());
    case Type::string:
      return describe_string(value.get_ref<const std::string&>());
    case Type::array:
      return "sequence";
    case Type::binary:
      return "byte array";
    case Type::object:
      return "map";
  }
  // Reached only for a type value outside the enumerators listed above.
  return "null";
}

namespace {

Result<std::string> text_field(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  return fail(invalid_type_text(describe_unexpected(value), kExpectedString));
}

}  // namespace

Result<CmdParams> cmd_params_from_json_value(const nlohmann::json& value) {
  // In the object form only "path" is looked up, so any other keys are ignored.
  if (value.is_object()) {
    const auto path = value.find("path");
    if (path == value.end()) return fail(missing_field_text("path"));
    auto text = text_field(*path);
    if (!text) return fail(text.error());
    return CmdParams{std::move(text).value()};
  }
  if (value.is_array()) {
    // An empty array gives "invalid length 0, expected " followed by the shape's length phrase.
    if (value.empty()) return fail(invalid_length_text(0, kCmdParamsShape.length_phrase));
    // The first element's type is checked before the length, so [5, "x"] fails with a type error,
    // while ["a", "b"] fails with invalid length 2.
    auto text = text_field(value.front());
    if (!text) return fail(text.error());
    if (value.size() > 1) return fail(invalid_length_text(value.size(), kFewerElementsPhrase));
    return CmdParams{std::move(text).value()};
  }
  // Scalars name themselves through describe_unexpected, for example "invalid type: integer `5`,
  // expected " followed by the shape's type phrase.
  return fail(invalid_type_text(describe_unexpected(value), kCmdParamsShape.type_phrase));
}

}  // namespace quorvane
