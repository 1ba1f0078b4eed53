/*
 * Tests the error texts of extract_string_argument and extract_cmd_params. Every failure is
 * "invalid args `<key>` for command `<command>`: " followed by a detail that either names the
 * missing key or gives the kind and value of what arrived. The key must match exactly in case, and
 * other members are ignored. CmdParams can be read from an object or from an array of exactly one
 * element.
 */
#include "bridge/command_arguments.h"

#include <string>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using nlohmann::json;

CommandRequest request_with(const char* arguments) {
  CommandRequest request;
  // json::parse throws on malformed text; every input in these tables is valid JSON.
  request.arguments = json::parse(arguments);
  return request;
}

struct Case {
  const char* arguments;
  const char* detail;
};

// The prefix every detail in the first table is appended to.
constexpr const char* kAddressError = "invalid args `address` for command `pings`: ";

TEST(ExtractStringArgument, WrongOrMissingValuesNameWhatCame) {
  // A key that differs only in case counts as missing. The largest unsigned and the smallest
  // signed 64-bit values are still reported as integers. One above the unsigned maximum parses as
  // floating point and is shown in shortest form. 3.0 keeps its ".0", and arrays and objects
  // report only their kind.
  const Case cases[] = {
      {"{}", "command pings missing required key address"},
      {R"({"Address":"192.0.2.1"})", "command pings missing required key address"},
      {R"({"address":null})", "invalid type: null, expected a string"},
      {R"({"address":true})", "invalid type: boolean `true`, expected a string"},
      {R"({"address":false})", "invalid type: boolean `false`, expected a string"},
      {R"({"address":5})", "invalid type: integer `5`, expected a string"},
      {R"({"address":-5})", "invalid type: integer `-5`, expected a string"},
      {R"({"address":18446744073709551615})", "invalid type: integer `18446744073709551615`, expected a string"},
      {R"({"address":-9223372036854775808})", "invalid type: integer `-9223372036854775808`, expected a string"},
      {R"({"address":18446744073709551616})", "invalid type: floating point `1.8446744073709552e19`, expected a string"},
      {R"({"address":1.5})", "invalid type: floating point `1.5`, expected a string"},
      {R"({"address":3.0})", "invalid type: floating point `3.0`, expected a string"},
      {R"({"address":1e300})", "invalid type: floating point `1e300`, expected a string"},
      {R"({"address":[]})", "invalid type: sequence, expected a string"},
      {R"({"address":["192.0.2.1"]})", "invalid type: sequence, expected a string"},
      {R"({"address":{}})", "invalid type: map, expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Result<std::string> address = extract_string_argument(request_with(c.arguments), "pings", "address");
    // ASSERT inside the loop stops the whole test at the first case that unexpectedly succeeds;
    // SCOPED_TRACE shows which case it was.
    ASSERT_FALSE(address.ok());
    EXPECT_EQ(address.error(), kAddressError + std::string(c.detail));
  }
}

TEST(ExtractStringArgument, TextComesUnchangedAndOtherMembersAreIgnored) {
  // The leading and trailing spaces and the mixed case come back as sent. The member "Domain" with
  // value 5 is ignored because only the exact key is read.
  Result<std::string> domain = extract_string_argument(
      request_with(R"({"domain":" Example.COM ","Domain":5,"extra":null})"), "check_dns_pollution", "domain");
  ASSERT_TRUE(domain.ok()) << domain.error();
  EXPECT_EQ(domain.value(), " Example.COM ");

  Result<std::string> none = extract_string_argument(request_with(R"({"domain":null})"), "check_dns_pollution", "domain");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(),
            "invalid args `domain` for command `check_dns_pollution`: invalid type: null, expected a string");
}

TEST(ExtractCmdParams, DecoderTextsComeBehindTheArgumentPrefix) {
  // An array is read by position: [] reports that one element is expected, and ["x","y"] reports
  // too many elements. A non-object value reports its kind, and an object without path reports the
  // missing field.
  const Case cases[] = {
      {"{}", "command get_records missing required key params"},
      {R"({"Params":{"path":"x"}})", "command get_records missing required key params"},
      {R"({"params":null})", "invalid type: null, expected struct CmdParams"},
      {R"({"params":"x"})", "invalid type: string \"x\", expected struct CmdParams"},
      {R"({"params":{}})", "missing field `path`"},
      {R"({"params":{"path":5}})", "invalid type: integer `5`, expected a string"},
      {R"({"params":[]})", "invalid length 0, expected struct CmdParams with 1 element"},
      {R"({"params":["x","y"]})", "invalid length 2, expected fewer elements in array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Result<CmdParams> params = extract_cmd_params(request_with(c.arguments), "get_records", "params");
    ASSERT_FALSE(params.ok());
    EXPECT_EQ(params.error(), "invalid args `params` for command `get_records`: " + std::string(c.detail));
  }
  // An extra member in the object is accepted, and so is a one-element array, whose element
  // becomes path.
  for (const char* arguments : {R"({"params":{"path":"x","other":1}})", R"({"params":["x"]})"}) {
    Result<CmdParams> params = extract_cmd_params(request_with(arguments), "get_records", "params");
    ASSERT_TRUE(params.ok()) << params.error();
    EXPECT_EQ(params.value().path, "x");
  }
}

}  // namespace
}  // namespace quorvane
