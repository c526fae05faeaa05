/*
 * Runs the text-to-number parsers over accepted and refused strings. A refusal is an empty
 * optional, so the tests look at has_value() before they compare a number. The accepted float rows
 * also cover the limits of the type, from the smallest denormal to the largest finite value.
 */
#include "base/parse.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using base::parse::parse_f32;
using base::parse::parse_int;

TEST(ParseF32, DecimalSyntaxOnly) {
  constexpr float NONE = -12345.0f;  // marks "no number" in the table
  const float smallest = std::numeric_limits<float>::denorm_min();
  struct Case { const char* text; float value; } cases[] = {
      {"1", 1.0f},          {"+2.5", 2.5f},        {"-0.5", -0.5f},      {".5", 0.5f},
      {"5.", 5.0f},         {"1e2", 100.0f},       {"1E+2", 100.0f},     {"-1.5e-1", -0.15f},
      {"007", 7.0f},        {"0.1", 0.1f},         {"3.4028235e38", std::numeric_limits<float>::max()},
      {"1e-40", 1e-40f},    {"1.4e-45", smallest}, {"0e999999999999", 0.0f},
      // Too small for an f32: zero, with the sign kept.
      {"1e-50", 0.0f},      {"-1e-50", -0.0f},     {"0.0000000000000000000000000000000000000000000000001", 0.0f},
      {"1e-99999999999999999999", 0.0f},
      // Too large, not finite, or not plain decimal: no number.
      {"1e39", NONE},       {"-1e39", NONE},       {"3.5e38", NONE},     {"1e99999999999999999999", NONE},
      {"nan", NONE},        {"inf", NONE},         {"-inf", NONE},       {"infinity", NONE},
      {"0x10", NONE},       {"+-1", NONE},         {"-+1", NONE},        {"++1", NONE},
      {"--1", NONE},        {"", NONE},            {"+", NONE},          {"-", NONE},
      {".", NONE},          {"e5", NONE},          {"1e", NONE},         {"1e+", NONE},
      {"1.0x", NONE},       {" 1", NONE},          {"1 ", NONE},         {"1,5", NONE},
      {"1.2.3", NONE},
  };
  for (const auto& c : cases) {
    const std::optional<float> got = parse_f32(c.text);
    // The marker is copied, not computed, so an exact comparison finds it; a row that really
    // expected -12345 would be taken for a refusal.
    if (c.value == NONE) {
      EXPECT_FALSE(got.has_value()) << c.text;
      continue;
    }
    // Stops the test here, since reading an empty optional below would be undefined.
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.value) << c.text;
    // 0.0f == -0.0f is true, so the comparison above cannot tell "-1e-50" from "1e-50"; the sign
    // bit can.
    EXPECT_EQ(std::signbit(*got), std::signbit(c.value)) << c.text;
  }
}

TEST(ParseInt, SignsDigitsAndRange) {
  EXPECT_EQ(parse_int<uint32_t>("+64"), 64u);
  EXPECT_EQ(parse_int<uint32_t>("4294967295"), 4294967295u);
  EXPECT_EQ(parse_int<int32_t>("-12"), -12);
  EXPECT_EQ(parse_int<int32_t>("+12"), 12);
  EXPECT_EQ(parse_int<uint8_t>("255"), 255);
  // 4294967296 is 2^32, one past the range; the others break the syntax or carry a minus, which
  // the unsigned type refuses.
  for (const char* text : {"4294967296", "-5", "+-5", "++5", "+", "", "5x", " 5", "0x5", "1.0"})
    EXPECT_FALSE(parse_int<uint32_t>(text).has_value()) << text;
  for (const char* text : {"+-5", "--5", "-", "2147483648"})
    EXPECT_FALSE(parse_int<int32_t>(text).has_value()) << text;
  EXPECT_FALSE(parse_int<uint8_t>("256").has_value());
}
