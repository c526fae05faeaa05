// Reading numbers from text typed by people: the command line and config.txt. Only
// plain decimal syntax is taken, the same everywhere; anything else is no number.
#pragma once
#include <charconv>
#include <optional>
#include <string_view>
#include <type_traits>

namespace base::parse {

// An f32 in decimal syntax: an optional sign, digits with an optional fraction (either
// side of the point may be empty, not both), an optional exponent ("e" or "E", an
// optional sign, digits). Nothing else: no blanks, "inf", "nan", hex or a second sign.
// A value too small for an f32 reads as zero (keeping its sign), one too large is no
// number, and otherwise the nearest f32 is taken.
std::optional<float> parse_f32(std::string_view text);

// A decimal integer of type T: an optional sign ("-" only where T is signed, "+" always),
// then digits only; a value outside T is no number.
template <typename T>
std::optional<T> parse_int(std::string_view text) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  // from_chars reads a "-" of its own, so after a "+" only a digit may follow.
  if (text.empty() || text.front() == '+' || (plus && text.front() == '-')) return std::nullopt;
  T value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace base::parse
