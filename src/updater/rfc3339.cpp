/*
 * Checks RFC 3339 date-time text with a left-to-right cursor that consumes fixed-width digit
 * fields and single separator characters, failing at the first field that does not match. Field
 * values are range-checked and then dropped: the result carries only success, or the name of the
 * failing component.
 */
#include "updater/rfc3339.h"

#include <string>

namespace quorvane::updater {
namespace {

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  // Consumes exactly `digits` ASCII digits, so "2026" with 4 gives 2026; on a short or non-digit
  // run, neither the position nor `out` changes.
  bool number(std::size_t digits, int& out) {
    if (text_.size() - at_ < digits) return false;
    int value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      char c = text_[at_ + i];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    at_ += digits;
    out = value;
    return true;
  }
  // Consumes one character if it is any of `options`; peek tests the same without consuming.
  bool literal(std::string_view options) {
    if (at_ < text_.size() && options.find(text_[at_]) != std::string_view::npos) {
      ++at_;
      return true;
    }
    return false;
  }
  bool peek(std::string_view options) const {
    return at_ < text_.size() && options.find(text_[at_]) != std::string_view::npos;
  }
  bool done() const { return at_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// Gregorian rule: 1900 is not a leap year, 2000 and 2024 are.
bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // `month` must already be 1..12, which check_rfc3339 ensures before calling.
  return month == 2 && leap(year) ? 29 : days[month - 1];
}

Failure bad(std::string_view component) {
  return fail("the '" + std::string(component) + "' component could not be parsed");
}

}  // namespace

Result<DateTimeChecked> check_rfc3339(std::string_view text) {
  Cursor in(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!in.number(4, year)) return bad("year");
  if (!in.literal("-") || !in.number(2, month) || month < 1 || month > 12) return bad("month");
  // The day limit depends on the year already read: "2023-02-29" fails as a day, "2024-02-29"
  // passes.
  if (!in.literal("-") || !in.number(2, day) || day < 1 || day > days_in(year, month)) return bad("day");
  if (!in.literal("Tt ")) return fail("a character literal was not valid");
  if (!in.number(2, hour) || hour > 23) return bad("hour");
  if (!in.literal(":") || !in.number(2, minute) || minute > 59) return bad("minute");
  // 60 is accepted to allow a leap second.
  if (!in.literal(":") || !in.number(2, second) || second > 60) return bad("second");
  // A fraction needs at least one digit; any number of further digits is consumed and ignored.
  if (in.literal(".")) {
    int digit = 0;
    if (!in.number(1, digit)) return bad("subsecond");
    while (in.peek("0123456789")) in.number(1, digit);
  }
  // The offset is "Z"/"z" or a signed "HH:MM"; a missing sign is reported as a bad offset hour.
  if (!in.literal("Zz")) {
    int offset_hour = 0, offset_minute = 0;
    if (!in.literal("+-")) return bad("offset hour");
    if (!in.number(2, offset_hour) || offset_hour > 23) return bad("offset hour");
    if (!in.literal(":") || !in.number(2, offset_minute) || offset_minute > 59) return bad("offset minute");
  }
  if (!in.done()) return fail("unexpected trailing characters; the end of input was expected");
  return DateTimeChecked{};
}

}  // namespace quorvane::updater
