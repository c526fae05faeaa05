#include "base/parse.hpp"

#include <cstdint>

namespace base::parse {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The checked syntax of a decimal number, for telling an underflow from an overflow.
struct Decimal {
  bool negative = false;
  // The power of ten of the first significant digit, saturated: 0 for "1.5", -3 for
  // "0.002", 2 for "1e2". Meaningless when every digit is zero.
  int64_t order = 0;
};

std::optional<Decimal> check_syntax(std::string_view text) {
  Decimal decimal;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) decimal.negative = text[i++] == '-';
  size_t whole_digits = 0, fraction_digits = 0;
  int64_t first_significant = INT64_MIN;  // digits before the point count up from 0
  int64_t position = 0;
  for (; i < text.size() && is_digit(text[i]); ++i, ++whole_digits, ++position) {
    if (text[i] != '0' && first_significant == INT64_MIN) first_significant = position;
  }
  const int64_t point = position;
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; i < text.size() && is_digit(text[i]); ++i, ++fraction_digits, ++position) {
      if (text[i] != '0' && first_significant == INT64_MIN) first_significant = position;
    }
  }
  if (whole_digits + fraction_digits == 0) return std::nullopt;
  int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative_exponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative_exponent = text[i++] == '-';
    size_t exponent_digits = 0;
    for (; i < text.size() && is_digit(text[i]); ++i, ++exponent_digits) {
      // Far past any f32; stop growing so nothing overflows.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (exponent_digits == 0) return std::nullopt;
    if (negative_exponent) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;
  if (first_significant != INT64_MIN) decimal.order = point - 1 - first_significant + exponent;
  return decimal;
}

}  // namespace

std::optional<float> parse_f32(std::string_view text) {
  const std::optional<Decimal> decimal = check_syntax(text);
  if (!decimal) return std::nullopt;
  // from_chars reads the sign "-" only.
  if (text.front() == '+') text.remove_prefix(1);
  float value = 0.0f;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    // Either rounds to zero or is past the largest f32; the order of magnitude says which.
    if (decimal->order >= 0) return std::nullopt;
    return decimal->negative ? -0.0f : 0.0f;
  }
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace base::parse
