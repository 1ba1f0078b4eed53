/*
 * Writes and parses the helper's request and answer lines. Both parsers first check the length
 * with the line feed counted, then take the leading decimal ID and its space through take_id, and
 * then check the rest. A request's rest must be visible characters. An answer's rest must be
 * either "ms " with a figure or "error " with text. answer_line turns control characters in error
 * text into spaces, so an answer stays one line.
 */
#include "ping/helper_protocol.h"

#include <algorithm>
#include <charconv>

namespace quorvane::ping {
namespace {

constexpr std::size_t kMaxIdDigits = 20;
constexpr std::string_view kFigure = "ms ";
constexpr std::string_view kError = "error ";

// visible excludes the space, so an address can hold none; printable allows it, so error text may
// contain spaces.
bool visible(char c) { return c > ' ' && c < 0x7F; }
bool printable(char c) { return c >= ' ' && c < 0x7F; }

// The ID and the space after it, taken off the front of `line`.
Result<std::uint64_t> take_id(std::string_view& line) {
  const std::size_t space = line.find(' ');
  const std::string_view digits = line.substr(0, space);
  if (space == std::string_view::npos || digits.empty() || digits.size() > kMaxIdDigits ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return fail("no request number");
  }
  std::uint64_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // from_chars reports overflow, so 20 digits above 2^64 - 1 are refused, and an ID of 0 is
  // refused too.
  if (error != std::errc() || end != digits.data() + digits.size() || id == 0) return fail("no request number");
  line.remove_prefix(space + 1);
  return id;
}

std::string without_line_breaks(std::string text) {
  std::replace_if(text.begin(), text.end(), [](char c) { return !printable(c); }, ' ');
  return text;
}

}  // namespace

std::string request_line(const ProbeRequest& request) {
  return std::to_string(request.id) + ' ' + request.address + '\n';
}

Result<ProbeRequest> parse_request_line(std::string_view line) {
  if (line.size() + 1 > kMaxRequestLine) return fail("request line too long");
  auto id = take_id(line);
  if (!id) return fail(id.error());
  if (line.empty() || !std::all_of(line.begin(), line.end(), visible)) return fail("no address");
  return ProbeRequest{id.value(), std::string(line)};
}

std::string answer_line(const ProbeAnswer& answer) {
  const std::string body = answer.outcome ? std::string(kFigure) + std::to_string(answer.outcome.value())
                                          : std::string(kError) + without_line_breaks(answer.outcome.error());
  std::string line = std::to_string(answer.id) + ' ' + body;
  // Cutting keeps the line within kMaxAnswerLine with its line feed, so a long error text is
  // truncated rather than refused as too long by parse_answer_line.
  if (line.size() + 1 > kMaxAnswerLine) line.resize(kMaxAnswerLine - 1);
  return line + '\n';
}

Result<ProbeAnswer> parse_answer_line(std::string_view line) {
  if (line.size() + 1 > kMaxAnswerLine) return fail("answer line too long");
  auto id = take_id(line);
  if (!id) return fail(id.error());
  if (line.starts_with(kFigure)) {
    line.remove_prefix(kFigure.size());
    std::int64_t figure = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), figure);
    // from_chars accepts a leading minus, so the sign check rejects "-5"; an empty rest or
    // trailing text after the digits also fails.
    if (line.empty() || error != std::errc() || end != line.data() + line.size() || figure < 0) {
      return fail("no figure");
    }
    return ProbeAnswer{id.value(), figure};
  }
  if (line.starts_with(kError)) {
    line.remove_prefix(kError.size());
    if (line.empty() || !std::all_of(line.begin(), line.end(), printable)) return fail("no error text");
    return ProbeAnswer{id.value(), fail(std::string(line))};
  }
  return fail("neither a figure nor an error");
}

}  // namespace quorvane::ping
