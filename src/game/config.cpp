#include "game/config.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "base/file_safety.hpp"
#include "base/parse.hpp"

namespace game::config {
namespace fs = std::filesystem;

namespace {

constexpr const char* CONFIG_FILE = "config.txt";
constexpr const char* WORLDS_FILE = "worlds.txt";
// A file that gave nothing goes aside under its name and this, as a damaged world does.
constexpr const char* ASIDE_SUFFIX = ".bad";
// Both files hold a few hundred bytes, comments and kept lines typed by hand included; a
// longer one is no settings file (and is put aside whole, not read into memory).
constexpr uint64_t MAX_TEXT_FILE_BYTES = 1u << 20;

std::optional<std::string> read_small_file(const fs::path& file) {
  return base::file_safety::read_file(file, MAX_TEXT_FILE_BYTES);
}

// --- Section: text helpers

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// A file's text past the UTF-8 byte-order mark that Notepad's "UTF-8 with BOM" puts first:
// the mark is no part of the first line.
std::string_view without_byte_order_mark(std::string_view text) {
  constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
  if (text.starts_with(BYTE_ORDER_MARK)) text.remove_prefix(BYTE_ORDER_MARK.size());
  return text;
}

// A file's lines, split at line feeds, a carriage return before the feed dropped; a last
// line without a feed still counts.
template <typename Fn>
void for_each_line(std::string_view text, Fn&& fn) {
  text = without_byte_order_mark(text);
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!fn(line)) return;
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

bool valid_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      ++i;
      continue;
    }
    size_t extra;
    uint32_t code;
    if ((byte & 0xE0) == 0xC0) {
      extra = 1;
      code = byte & 0x1F;
    } else if ((byte & 0xF0) == 0xE0) {
      extra = 2;
      code = byte & 0x0F;
    } else if ((byte & 0xF8) == 0xF0) {
      extra = 3;
      code = byte & 0x07;
    } else {
      return false;
    }
    if (text.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr uint32_t MIN_CODE[4] = {0, 0x80, 0x800, 0x10000};
    if (code < MIN_CODE[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

using base::parse::parse_f32;
using base::parse::parse_int;

// The shortest text that reads back to the same f32, never with an exponent.
std::string format_float(float value) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

// The file's numbers, each with its range. A value past an end gives that end; one that
// does not parse or is not finite gives the key's default. The volumes and the mouse
// speed are the settings sliders' 0..1: a mouse speed of 3e38, typed by hand, would
// otherwise turn the view by more than a float holds at the first touch of the mouse.
struct NumberSetting {
  std::string_view key;
  float Settings::*field;
  float low, high;
};
constexpr NumberSetting NUMBER_SETTINGS[] = {
    {"master_volume", &Settings::master_volume, 0.0f, 1.0f},
    {"music_volume", &Settings::music_volume, 0.0f, 1.0f},
    {"effect_volume", &Settings::effect_volume, 0.0f, 1.0f},
    {"sensitivity", &Settings::sensitivity, 0.0f, 1.0f},
};

float in_range(const NumberSetting& setting, std::optional<float> value) {
  if (!value || !std::isfinite(*value)) return Settings{}.*setting.field;
  return std::clamp(*value, setting.low, setting.high);
}

int32_t view_distance_in_range(int32_t distance) {
  return std::clamp(distance, MIN_VIEW_DISTANCE, MAX_VIEW_DISTANCE);
}

// True for a file at that path that holds something of which `yields` finds nothing; a
// missing file, an empty or blank one and a folder are not.
bool file_unusable(const fs::path& file, bool (*yields)(std::string_view)) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(file, error);
  if (status.type() == fs::file_type::not_found) return false;
  // A rename never replaces a folder, so the write itself leaves one alone.
  if (fs::is_directory(status)) return false;
  std::optional<std::string> bytes = read_small_file(file);
  if (!bytes) return true;
  if (yields(*bytes)) return false;
  bool only_blanks = true;
  for (char c : without_byte_order_mark(*bytes)) only_blanks = only_blanks && is_blank(c);
  return !only_blanks;
}

}  // namespace

// --- Section: the data folder

fs::path data_dir() {
  fs::path base;
  if (std::optional<fs::path> appdata = base::file_safety::environment_path("APPDATA")) {
    base = *appdata;
  } else {
    std::error_code error;
    base = fs::current_path(error);
  }
  fs::path dir = base / "Quarvelle";
  std::error_code error;
  fs::create_directories(dir, error);
  return dir;
}

std::optional<std::string> read_text(const fs::path& path) {
  std::optional<std::string> text = read_small_file(path);
  if (!text || !valid_utf8(*text)) return std::nullopt;
  return text;
}

// --- Section: config.txt

namespace {

// The settings the lines give, and how many lines named a key (so a file of which none
// did can be told from one that only set every key to its default).
Settings parse_counting(std::string_view text, size_t& used) {
  const Settings defaults;
  Settings settings;
  used = 0;
  for_each_line(text, [&](std::string_view line) {
    // A stray byte (a Latin-1 letter in a comment typed by hand, a damaged sector) spoils
    // its line only; the line's key may be whole, but its value is not what was meant.
    if (!valid_utf8(line)) return true;
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) return true;
    std::string_view key = trim(line.substr(0, equals));
    std::string_view value = trim(line.substr(equals + 1));
    const auto number = std::find_if(std::begin(NUMBER_SETTINGS), std::end(NUMBER_SETTINGS),
                                     [&](const NumberSetting& setting) { return setting.key == key; });
    if (number != std::end(NUMBER_SETTINGS)) {
      settings.*number->field = in_range(*number, parse_f32(value));
    } else if (key == "view_distance") {
      settings.view_distance = parse_int<int32_t>(value).value_or(defaults.view_distance);
    } else if (key == "fullscreen") {
      settings.fullscreen = value == "true";
    } else if (key == "voice_chat") {
      settings.voice_chat = value == "true";
    } else if (key == "quick_msgs") {
      settings.quick_msgs = value == "true";
    } else if (key == "text_chat") {
      settings.text_chat = value == "true";
    } else if (key == "look") {
      if (auto packed = parse_int<uint32_t>(value)) settings.look = look::Look::unpack(*packed);
    } else {
      return true;  // not a key of the file
    }
    ++used;
    return true;
  });
  settings.view_distance = view_distance_in_range(settings.view_distance);
  return settings;
}

bool config_yields_something(std::string_view text) {
  size_t used = 0;
  parse_counting(text, used);
  return used > 0;
}

}  // namespace

Settings Settings::parse(std::string_view text) {
  size_t used = 0;
  return parse_counting(text, used);
}

Settings Settings::merged(const Settings& read, const Settings& ours, const Settings& theirs) {
  Settings result = theirs;
  auto keep_ours = [&](auto Settings::*field) {
    if (ours.*field != read.*field) result.*field = ours.*field;
  };
  keep_ours(&Settings::master_volume);
  keep_ours(&Settings::music_volume);
  keep_ours(&Settings::effect_volume);
  keep_ours(&Settings::sensitivity);
  keep_ours(&Settings::view_distance);
  keep_ours(&Settings::look);
  keep_ours(&Settings::fullscreen);
  keep_ours(&Settings::voice_chat);
  keep_ours(&Settings::quick_msgs);
  keep_ours(&Settings::text_chat);
  return result;
}

std::string Settings::to_text() const {
  auto flag = [](bool on) { return on ? "true" : "false"; };
  // What a reader would make of each value, so a written file reads back as these settings.
  std::string text;
  for (const NumberSetting& number : NUMBER_SETTINGS) {
    text += std::string(number.key) + "=" + format_float(in_range(number, this->*number.field)) + "\n";
  }
  text += "view_distance=" + std::to_string(view_distance_in_range(view_distance)) + "\n";
  text += std::string("fullscreen=") + flag(fullscreen) + "\n";
  text += std::string("voice_chat=") + flag(voice_chat) + "\n";
  text += std::string("quick_msgs=") + flag(quick_msgs) + "\n";
  text += std::string("text_chat=") + flag(text_chat) + "\n";
  text += "look=" + std::to_string(look.pack()) + "\n";
  return text;
}

Settings Settings::load_from(const fs::path& dir) {
  std::optional<std::string> bytes = read_small_file(dir / CONFIG_FILE);
  if (!bytes) return Settings{};
  return parse(*bytes);
}

bool config_file_unusable(const fs::path& file) { return file_unusable(file, config_yields_something); }

bool Settings::save_to(const fs::path& dir) const {
  const fs::path file = dir / CONFIG_FILE;
  // Every setting of such a file was lost on reading; writing over it would lose them for
  // good, so it goes aside first, and stays in place when it cannot.
  if (config_file_unusable(file) && !base::file_safety::keep_aside(file, ASIDE_SUFFIX)) return false;
  return base::file_safety::write_replacing(file, to_text()).in_place;
}

Settings Settings::load() { return load_from(data_dir()); }

void Settings::save() const { save_to(data_dir()); }

// --- Section: worlds.txt

namespace {

// The world one line names: three fields or more, split at commas; whatever stands after
// the third field is never looked at, so a stray byte there (a Latin-1 letter typed by
// hand, a damaged sector) costs nothing, and one inside the fields fails their reading.
std::optional<WorldEntry> parse_world_line(std::string_view line) {
  std::string_view fields[3];
  size_t found = 0;
  while (found < 3) {
    size_t comma = line.find(',');
    fields[found++] = line.substr(0, comma);
    if (comma == std::string_view::npos) break;
    line.remove_prefix(comma + 1);
  }
  if (found < 3) return std::nullopt;
  auto icon = parse_int<uint8_t>(trim(fields[0]));
  auto seed = parse_int<uint64_t>(trim(fields[1]));
  if (!icon || !seed) return std::nullopt;
  return WorldEntry{*seed, *icon, trim(fields[2]) == "adventure"};
}

bool worlds_yield_something(std::string_view text) { return !parse_worlds(text).empty(); }

}  // namespace

std::vector<WorldEntry> parse_worlds(std::string_view text) {
  std::vector<WorldEntry> worlds;
  for_each_line(text, [&](std::string_view line) {
    if (std::optional<WorldEntry> world = parse_world_line(line)) worlds.push_back(*world);
    return worlds.size() < MAX_WORLDS;
  });
  return worlds;
}

std::vector<std::string_view> unread_world_lines(std::string_view text) {
  std::vector<std::string_view> unread;
  size_t worlds = 0;
  for_each_line(text, [&](std::string_view line) {
    if (trim(line).empty()) return true;
    if (worlds < MAX_WORLDS && parse_world_line(line)) {
      ++worlds;
    } else {
      unread.push_back(line);
    }
    return true;
  });
  return unread;
}

std::string worlds_text(std::span<const WorldEntry> worlds) {
  std::string text;
  for (const WorldEntry& world : worlds) {
    text += std::to_string(world.icon) + "," + std::to_string(world.seed) + "," +
            (world.adventure ? "adventure" : "peaceful") + "\n";
  }
  return text;
}

std::vector<WorldEntry> load_worlds_from(const fs::path& dir) {
  std::optional<std::string> bytes = read_small_file(dir / WORLDS_FILE);
  if (!bytes) return {};
  return parse_worlds(*bytes);
}

bool worlds_file_unusable(const fs::path& file) { return file_unusable(file, worlds_yield_something); }

bool save_worlds_to(const fs::path& dir, std::span<const WorldEntry> worlds) {
  const fs::path file = dir / WORLDS_FILE;
  std::string text = worlds_text(worlds);
  if (worlds_file_unusable(file)) {
    // The title screen showed nothing of such a file, so writing the new list over it would
    // lose every world it named: it goes aside first, and stays in place when it cannot.
    if (!base::file_safety::keep_aside(file, ASIDE_SUFFIX)) return false;
  } else if (std::optional<std::string> old = read_small_file(file)) {
    // Lines the list did not come from (a world mistyped by hand, one past the sixteenth)
    // follow it, where reading passes over them as before, so none is lost to a rewrite;
    // only those that would take the file past what reading takes are dropped, or a long
    // comment and one new world would make a file that shows no world at all.
    for (std::string_view line : unread_world_lines(*old)) {
      if (text.size() + line.size() + 1 > MAX_TEXT_FILE_BYTES) continue;
      text += line;
      text += '\n';
    }
  }
  return base::file_safety::write_replacing(file, text).in_place;
}

std::vector<WorldEntry> load_worlds() { return load_worlds_from(data_dir()); }

void save_worlds(std::span<const WorldEntry> worlds) { save_worlds_to(data_dir(), worlds); }

}  // namespace game::config
