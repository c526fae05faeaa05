// The frame's step logic as free functions over narrow arguments: the time step, the
// ageing of banners, pings, chat lines and the toast, the autosave and fireworks timers,
// the day clock, remote pose smoothing, the chat line editor, the title cameras and the
// frame pacing. No SDL and no GPU here, so every rule is tested on its own; the App calls
// these from its frame and input code.
#pragma once
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gfx/view_clearance.hpp"

namespace voxel::world {
struct World;
}

namespace app {

using Vec3 = std::array<float, 3>;

// --- Timed things on screen

struct ChatLine {
  uint8_t icon = 0;  // sender's face tile
  std::string text;
  float seconds_left = 0.0f;
};
struct QuickBanner {
  uint8_t icon = 0;
  uint8_t message = 0;
  float seconds_left = 0.0f;
};
struct Ping {
  Vec3 position{};
  float seconds_left = 0.0f;
};
struct Toast {
  std::string text;
  float seconds_left = 0.0f;
};
struct WinBanner {
  std::string text;
  uint8_t icon = 0;
  float seconds_left = 0.0f;
};
struct Rocket {
  float fuse = 0.0f;
  Vec3 position{};
  uint8_t tile = 0;
};

constexpr float DT_CAP = 0.1f;          // a stall never advances the game further
constexpr float DAY_LENGTH = 420.0f;
constexpr float AUTOSAVE_PERIOD = 10.0f;
// The seconds between autosaves, AUTOSAVE_PERIOD in the game. Defined alone in
// autosave_period.cpp, so that the crash test's build of the game can link a shorter
// period in its place; the game itself reads it from nowhere else.
float autosave_period();
constexpr float CHAT_LINE_SECONDS = 10.0f;
constexpr float TOAST_SECONDS = 3.5f;
constexpr size_t MAX_CHAT_LINES = 6;
constexpr size_t CHAT_LIMIT = 60;       // characters of one chat line

// The time since the last frame in seconds (whole seconds plus nanoseconds, in single
// precision), capped at 0.1 s; a clock that went backwards gives 0.
float frame_dt(std::chrono::nanoseconds elapsed);
// (clock + dt) mod 420, in [0, 420).
float advance_day_clock(float clock, float dt);

// Every entry loses dt; those at 0 or below leave, the rest keep their order.
template <class Entry>
void age_entries(std::vector<Entry>& list, float dt) {
  for (Entry& e : list) e.seconds_left -= dt;
  // erase_if moves only the entries that shift: a self-move would empty a chat line's text.
  std::erase_if(list, [](const Entry& e) { return e.seconds_left <= 0.0f; });
}
// The toast or the win banner loses dt and is removed at or below 0.
template <class Timed>
void age_timed(std::optional<Timed>& shown, float dt) {
  if (!shown) return;
  shown->seconds_left -= dt;
  if (shown->seconds_left <= 0.0f) shown.reset();
}

// Appends a line for 10 s, first dropping the oldest when six are shown.
void push_chat_line(std::vector<ChatLine>& lines, uint8_t icon, std::string text);

// Counts the autosave timer down; true when the save is due, the timer then restarting
// at the full autosave_period().
bool autosave_due(float& timer, float dt);

// --- Effect randomness and the fireworks

// Advances the App's generator and returns (state >> 40) / 2^24, in [0, 1).
float next_unit(uint64_t& state);

struct FireworksStep {
  bool launched = false;        // a rocket started: the launch sound plays
  std::vector<Rocket> bursts;   // rockets whose fuse ran out, in list order
};
// One frame of a won goal's fireworks around the player's feet.
FireworksStep step_fireworks(float& fireworks_left, float& next_firework, std::vector<Rocket>& rockets,
                             uint64_t& random, Vec3 feet, float dt);

// --- Other players

struct Pose {
  float x = 0, y = 0, z = 0, yaw = 0, pitch = 0;
  bool operator==(const Pose&) const = default;
};
struct RemotePose {
  Pose prev, latest;
  float t = 0.0f;  // seconds since latest arrived
  // The pose to draw now: reaches latest 1/64 s after it arrived, turning the short way.
  Pose render() const;
};
// Feeds one sample of player id for this frame.
void smooth_remote(std::map<uint8_t, RemotePose>& poses, uint8_t id, const Pose& pose, float dt);

// --- Input helpers

// The hotbar slot after a wheel step: up selects the slot to the left, wrapping over 9;
// steps of 0.01 or less change nothing.
size_t wheel_slot(size_t selected, float amount);
// Pages of the world list: three worlds a page, never fewer than one page.
size_t title_pages(size_t worlds);
// The page after an arrow key (delta -1 or +1), wrapping round the pages.
size_t title_page_step(size_t page, size_t worlds, int delta);
// The page index pulled back inside a list that may have shrunk.
size_t clamp_title_page(size_t page, size_t worlds);
// A cursor position in window units scaled to surface pixels (drawable / window size).
std::pair<float, float> surface_cursor(float x, float y, int window_w, int window_h, int drawable_w, int drawable_h);

// --- The chat line editor

// Removes the last whole UTF-8 character; nothing on an empty line.
void chat_backspace(std::string& line);
// Appends the typed characters whose code points are 32 or more and outside 127..159,
// while the line holds fewer than 60 characters. Bytes that are not valid UTF-8 are dropped.
void chat_append(std::string& line, std::string_view typed);
// The line Enter sends: blanks trimmed at both ends, at most 60 characters.
std::string chat_send_text(std::string_view line);
// Characters (code points) of valid UTF-8 text.
size_t utf8_length(std::string_view text);

// --- The title scene

struct CameraPose {
  Vec3 eye{};
  Vec3 direction{};
};
constexpr float TITLE_FOV = 62.0f;
constexpr float PORTRAIT_TURN = 0.22f;  // rad/s while the appearance screen shows
// Where the player model stands on the title screen.
Vec3 title_model_position(int32_t ground);
// The slowly circling camera around the spawn area at animation time t.
CameraPose orbit_camera(int32_t ground, float t);
// The appearance screen's camera: in front of the model, the model right of centre.
CameraPose portrait_camera(Vec3 model, float yaw);
// The two title cameras as the title screen uses them, lifted over the world's blocks:
// the circling eye never enters a block or comes within the near plane of one, and the
// portrait sees the whole model over whatever stands around it.
CameraPose clear_orbit_camera(const voxel::world::World& world, int32_t ground, float t);
CameraPose clear_portrait_camera(const voxel::world::World& world, Vec3 model, float yaw,
                                 gfx::view_clearance::PortraitLifts& lifts);
// The moon's phase 0..7 of a seed and day clock; 0 shows no moon.
uint8_t moon_phase(uint64_t seed, float day_clock);

// The chunk column the streamer centres on for a position: floor(x) >> 4, saturating.
std::pair<int32_t, int32_t> stream_centre(Vec3 position);

// --- Frame pacing

// How long to wait after presenting so frames follow each other no faster than the
// display refreshes (60 Hz when it cannot tell); zero when the frame already took longer,
// as it does when presenting waits for the vertical blank.
std::chrono::nanoseconds pace_wait(std::chrono::nanoseconds since_last_present, int refresh_hz);

}  // namespace app
