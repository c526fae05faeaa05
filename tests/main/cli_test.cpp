/*
 * Feeds argument lists to the parser and checks which command comes back and with what values. A
 * command is chosen by finding its option anywhere in the list, and the items after it are read by
 * position as its arguments. A missing or unreadable argument leaves the default instead of
 * failing, and a list with no known option starts the game.
 */
#include "main/cli.hpp"

#include <gtest/gtest.h>

using namespace app::cli;

namespace {
// Puts a program name in front, as in a real argument list, so the tests write just what a user
// would type. The list is taken by value, so the caller's copy is unchanged.
Command parse_line(std::vector<std::string> items) {
  items.insert(items.begin(), "quarvelle");
  return parse(items);
}
}  // namespace

TEST(Cli, NoOptionStartsTheGame) {
  EXPECT_TRUE(std::holds_alternative<Game>(parse_line({})));
  // Options must match whole and in the same case, so these two are unknown words and not errors.
  EXPECT_TRUE(std::holds_alternative<Game>(parse_line({"--icon=out.png"})));
  EXPECT_TRUE(std::holds_alternative<Game>(parse_line({"--ICON"})));
}

TEST(Cli, IconArgumentsAndDefaults) {
  // A size may have a leading plus but no minus, and must fit 32 bits: 4294967295 is kept and one
  // more falls back to 1024. The item after the option is the path even if it looks like an option
  // itself. When the option is repeated, the first one counts.
  struct Case { std::vector<std::string> items; std::string path; uint32_t size; } cases[] = {
      {{"--icon"}, "icon.png", 1024},
      {{"--icon", "a.png", "abc"}, "a.png", 1024},
      {{"--icon", "a.png", "+64"}, "a.png", 64},
      {{"--icon", "a.png", "-5"}, "a.png", 1024},
      {{"--icon", "a.png", "+"}, "a.png", 1024},
      {{"--icon", "a.png", ""}, "a.png", 1024},
      {{"--icon", "a.png", "4294967295"}, "a.png", 4294967295u},
      {{"--icon", "a.png", "4294967296"}, "a.png", 1024},
      {{"--icon", "--bench"}, "--bench", 1024},
      {{"--bench", "--icon", "b.png", "16"}, "b.png", 16},
      {{"--icon", "first.png", "--icon", "second.png"}, "first.png", 1024},
  };
  for (const auto& c : cases) {
    Command cmd = parse_line(c.items);
    ASSERT_TRUE(std::holds_alternative<Icon>(cmd)) << c.items.size();
    EXPECT_EQ(std::get<Icon>(cmd).path, c.path);
    EXPECT_EQ(std::get<Icon>(cmd).size, c.size) << c.path;
  }
}

TEST(Cli, ScreenshotArgumentsAndDefaults) {
  auto s = std::get<Screenshot>(parse_line({"--screenshot"}));
  EXPECT_EQ(s.path, "screenshot.png");
  EXPECT_EQ(s.daylight, 1.0f);
  EXPECT_EQ(s.scene, "none");
  s = std::get<Screenshot>(parse_line({"--screenshot", "p.png", "x"}));
  EXPECT_EQ(s.daylight, 1.0f);
  EXPECT_EQ(s.scene, "none");
  s = std::get<Screenshot>(parse_line({"--screenshot", "p.png", "0.25", "night"}));
  EXPECT_EQ(s.daylight, 0.25f);
  EXPECT_EQ(s.scene, "night");
  s = std::get<Screenshot>(parse_line({"--screenshot", "p.png", "-1.5e-1"}));
  // A negative daylight is passed on as read; the parser does not limit it to 0 to 1.
  EXPECT_EQ(s.daylight, -0.15f);
  // The screenshot option wins over every later option in the search order.
  EXPECT_TRUE(std::holds_alternative<Screenshot>(parse_line({"--bench", "--dump-sound", "--screenshot"})));
}

TEST(Cli, DumpSoundAndBench) {
  auto d = std::get<DumpSound>(parse_line({"--dump-sound"}));
  EXPECT_EQ(d.name, "rain");
  EXPECT_EQ(d.path, "sound.wav");
  d = std::get<DumpSound>(parse_line({"--dump-sound", "dig", "d.wav"}));
  EXPECT_EQ(d.name, "dig");
  EXPECT_EQ(d.path, "d.wav");
  // An unknown word ahead of the option is passed over.
  EXPECT_TRUE(std::holds_alternative<Bench>(parse_line({"x", "--bench"})));
}

// The daylight value is read like every number the game takes from text: a value it
// refuses leaves the default, one too small for an f32 is zero.
TEST(Cli, DaylightNumbers) {
  // 1e39 is above the largest float, about 3.4e38, so it is refused and leaves 1, while 1e-50 is
  // accepted as 0. A leading space or a second sign also refuses the whole text.
  struct Case { const char* text; float daylight; } cases[] = {
      {"0.5", 0.5f}, {"+2.5", 2.5f}, {".5", 0.5f},  {"1e-50", 0.0f}, {"+-1", 1.0f},
      {"++1", 1.0f}, {"nan", 1.0f},  {"inf", 1.0f}, {"1e39", 1.0f},  {" 0.5", 1.0f},
  };
  for (auto c : cases) {
    auto s = std::get<Screenshot>(parse_line({"--screenshot", "p.png", c.text}));
    EXPECT_EQ(s.daylight, c.daylight) << c.text;
  }
}
