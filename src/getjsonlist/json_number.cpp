#include "getjsonlist/json_number.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

namespace quorvane {

void DecimalDigits::add_integer_digit(int digit) {
  if (significant_.empty() && digit == 0) return;
  if (significant_.size() < kKeptDigits) {
    significant_ += static_cast<char>('0' + digit);
  } else {
    ++scale_;
    dropped_nonzero_ |= digit != 0;
  }
}

void DecimalDigits::add_fraction_digit(int digit) {
  if (significant_.empty() && digit == 0) {
    --scale_;
  } else if (significant_.size() < kKeptDigits) {
    significant_ += static_cast<char>('0' + digit);
    --scale_;
  } else {
    dropped_nonzero_ |= digit != 0;
  }
}

double DecimalDigits::value(bool negative, std::int64_t exponent) const {
  std::string digits = significant_;
  std::int64_t power = scale_ + exponent;
  if (dropped_nonzero_) {
    // A digit below every kept one tells the rounding that the value lies above the kept digits.
    digits += '1';
    --power;
  }
  if (digits.empty()) return negative ? -0.0 : 0.0;

  // Far outside the double range either way; keeps the text short.
  power = std::clamp<std::int64_t>(power, -100000, 100000);
  const std::string text = digits + 'e' + std::to_string(power);
  double magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    const auto leading_power = static_cast<std::int64_t>(digits.size()) - 1 + power;
    magnitude = leading_power >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -magnitude : magnitude;
}

}  // namespace quorvane
