#pragma once
// Numbers of the JSON text: their value as a wrong-type text shows it.

#include <cstdint>
#include <string>

namespace quorvane {

struct JsonNumber {
  enum class Kind : std::uint8_t { unsigned_integer, signed_integer, floating };
  Kind kind = Kind::unsigned_integer;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;
};

// The digits of one number as they arrive, kept to a bounded count of significant digits (enough to
// round correctly), so a number of any length costs a few hundred bytes.
class DecimalDigits {
 public:
  void add_integer_digit(int digit);
  void add_fraction_digit(int digit);
  bool is_zero() const { return significant_.empty() && !dropped_nonzero_; }

  // The nearest double to digits × 10^exponent; infinity when it is too large for a double.
  double value(bool negative, std::int64_t exponent) const;

 private:
  static constexpr std::size_t kKeptDigits = 800;
  std::string significant_;       // no leading zeros
  std::int64_t scale_ = 0;        // value = significant_ × 10^scale_
  bool dropped_nonzero_ = false;  // a non-zero digit beyond the kept ones
};

}  // namespace quorvane
