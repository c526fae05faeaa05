// The per-user data folder and the two text files kept in it: config.txt (the settings)
// and worlds.txt (the title screen's world list). Reading never fails: unusable lines are
// skipped and missing values take defaults, and a file that cannot be read at all gives
// the defaults too. Writing replaces a file through base::file_safety, so a crash or a
// full disk leaves the previous file whole instead of a truncated one.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/look.hpp"

namespace game::config {

// "Quarvelle" under %APPDATA%, or under the working folder when APPDATA is not set.
// Created with its parents on every call; a failure to create it is ignored.
std::filesystem::path data_dir();

// Every setting read is in its range:
//   key                      range            past an end     not a value, or not finite
//   the three volumes        0..1             that end        the key's default
//   sensitivity (mouse look) 0..1             that end        the key's default
//   view_distance            4..12 (chunks)   that end        8
//   the four switches        true, false      any text but "true" is false
//   look                     each part's own  reduced into it (Look::unpack)   kept as before
struct Settings {
  float master_volume = 0.8f;
  float music_volume = 0.6f;
  float effect_volume = 0.8f;
  float sensitivity = 0.35f;
  int32_t view_distance = 8;   // chunk radius streamed and drawn
  look::Look look;
  bool fullscreen = false;
  bool voice_chat = true;
  bool quick_msgs = true;
  bool text_chat = true;

  // Defaults, then whatever config.txt in the data folder says.
  static Settings load();
  // Writes config.txt in the data folder; a failure is ignored (the old file stays).
  void save() const;

  // The same against a given folder, and the text form itself. A config.txt that is there
  // but gives no setting (it cannot be read, or none of its lines names a key, though not
  // all are blank) is first moved to "config.txt.bad" (or .bad1, ...), never replaced;
  // when it cannot be moved nothing is written and the result is false.
  static Settings load_from(const std::filesystem::path& dir);
  bool save_to(const std::filesystem::path& dir) const;
  // Later lines override earlier ones; each value is brought into its range as above. A
  // line that is not valid UTF-8 is skipped alone.
  static Settings parse(std::string_view text);
  // The settings of a run that held no folder while another copy wrote the file: each
  // one this run changed since it read `read` (where `ours` differs) is kept, every other
  // comes from `theirs`, the file as the other copy left it.
  static Settings merged(const Settings& read, const Settings& ours, const Settings& theirs);
  // The ten "key=value\n" lines, in the file's fixed key order, each value in its range.
  std::string to_text() const;

  bool operator==(const Settings&) const = default;
};

constexpr int32_t MIN_VIEW_DISTANCE = 4, MAX_VIEW_DISTANCE = 12;

// One world of the title screen; its position in the list is the world's number.
struct WorldEntry {
  uint64_t seed = 0;  // the world seed, also the name of its save file
  uint8_t icon = 0;   // the picture on the world's card
  bool adventure = false;  // false = peaceful

  bool operator==(const WorldEntry&) const = default;
};

constexpr size_t MAX_WORLDS = 16;  // the title screen shows no more

// worlds.txt of the data folder; a missing or unreadable file gives an empty list.
std::vector<WorldEntry> load_worlds();
// Writes every entry given; a failure is ignored (the old file stays).
void save_worlds(std::span<const WorldEntry> worlds);

std::vector<WorldEntry> load_worlds_from(const std::filesystem::path& dir);
// True for a config.txt at that path that holds something but no setting; a missing file,
// an empty or blank one and a folder are not.
bool config_file_unusable(const std::filesystem::path& file);

// A worlds.txt that is there but gives no world (it cannot be read, or none of its lines
// is usable, though not all are blank) is first moved to "worlds.txt.bad" (or .bad1, ...),
// never replaced; when it cannot be moved nothing is written and the result is false. The
// lines of a usable file that gave no listed world follow the new list, unchanged, each
// that still fits under the size reading takes (1 MiB); the others are dropped.
bool save_worlds_to(const std::filesystem::path& dir, std::span<const WorldEntry> worlds);
// True for a file at that path that holds something but no usable world; a missing file,
// an empty or blank one and a folder are not.
bool worlds_file_unusable(const std::filesystem::path& file);
// Lines "icon,seed,adventure|peaceful"; bad lines are skipped one by one, and whatever
// follows the third field is never looked at; reading stops after 16.
std::vector<WorldEntry> parse_worlds(std::string_view text);
// The lines that are not blank and gave parse_worlds no world, with every line after the
// sixteenth world, in file order.
std::vector<std::string_view> unread_world_lines(std::string_view text);
std::string worlds_text(std::span<const WorldEntry> worlds);

// The whole file, or nothing when it cannot be read, is not valid UTF-8 or is longer than a
// settings file can be (1 MiB).
std::optional<std::string> read_text(const std::filesystem::path& path);

}  // namespace game::config
