// The command line: which of the four tool modes to run, with its arguments, or the game.
// Options are searched in a fixed order, not by position; unparsable values take defaults.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace app::cli {

struct Game {};
struct Screenshot {
  std::string path = "screenshot.png";
  float daylight = 1.0f;
  std::string scene = "none";
};
struct Icon {
  std::string path = "icon.png";
  uint32_t size = 1024;
};
struct DumpSound {
  std::string name = "rain";
  std::string path = "sound.wav";
};
struct Bench {};

using Command = std::variant<Game, Screenshot, Icon, DumpSound, Bench>;

// args holds every item of the command line, the program's own path first.
Command parse(const std::vector<std::string>& args);

// A decimal f32 (optional sign, digits, fraction, exponent); nothing for anything else,
// non-finite values included.
std::optional<float> parse_f32(std::string_view text);
// An unsigned decimal (optional "+", then digits only, at most 4294967295).
std::optional<uint32_t> parse_u32(std::string_view text);

}  // namespace app::cli
