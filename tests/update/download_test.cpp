#include "update/download.hpp"

#include <gtest/gtest.h>

using namespace update;

// Progress is reported only for a usable size: anything else counts as no size at all.
TEST(ParseContentLength, Values) {
  struct Case { const char* value; std::optional<uint64_t> size; } cases[] = {
      {"150000", 150000},   {"+5", 5},           {"0", 0},             {"007", 7},
      {"18446744073709551615", UINT64_MAX},      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},   {"+", std::nullopt}, {"-1", std::nullopt}, {"12a", std::nullopt},
      {"++1", std::nullopt}, {"1 2", std::nullopt}, {"0x10", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_content_length(c.value), c.size) << "'" << c.value << "'";
}
