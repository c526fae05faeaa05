/*
 * Works out the small steps of a frame as functions on values the caller owns: time, fireworks,
 * remote poses, title pages, chat text and cameras. Timers, the random state and the pose map come
 * in by reference and are changed in place, so repeating a call moves them on again. Chat typing
 * and sending both read text through decode, which lets them drop bytes that are not valid UTF-8.
 */
#include "main/frame_steps.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/num.hpp"
#include "gfx/camera.hpp"
#include "voxel/vec.hpp"

namespace app {

namespace {

constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;

// Length of the UTF-8 sequence a lead byte starts; 0 for a byte that cannot lead.
size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 would pass 0x10FFFF, so
  // neither is accepted.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The code point at text[i] and its byte length; length 0 for an invalid sequence.
std::pair<uint32_t, size_t> decode(std::string_view text, size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  const size_t n = sequence_length(lead);
  if (n == 0 || i + n > text.size()) return {0, 0};
  if (n == 1) return {lead, 1};
  // Keeps the lead byte's payload bits: five for two bytes, four for three, three for four. The
  // bytes C3 A9 give 3, then 3 * 64 + 41 = 233.
  uint32_t cp = lead & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) return {0, 0};
    cp = cp << 6 | (c & 0x3F);
  }
  static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms, values past Unicode's end and surrogates. E0 80 80, for example,
  // decodes to 0, below the 0x800 that three bytes must reach.
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
  return {cp, n};
}

bool blank(uint32_t cp) { return cp == ' ' || (cp >= 0x09 && cp <= 0x0D) || cp == 0x85 || cp == 0xA0 || cp == 0x3000 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x1680 || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F; }

}  // namespace

// A clock that stood still or went back gives 0, and a long stall is cut to DT_CAP so that no step
// sees a huge jump.
float frame_dt(std::chrono::nanoseconds elapsed) {
  if (elapsed.count() <= 0) return 0.0f;
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto nanos = (elapsed - whole).count();
  const float seconds = static_cast<float>(whole.count()) + static_cast<float>(nanos) / 1'000'000'000.0f;
  return std::min(seconds, DT_CAP);
}

float advance_day_clock(float clock, float dt) {
  float next = std::fmod(clock + dt, DAY_LENGTH);
  // fmod keeps the sign of its input. Adding the length to a tiny negative remainder can round up
  // to DAY_LENGTH itself, which the next test turns into 0.
  if (next < 0.0f) next += DAY_LENGTH;
  if (!(next < DAY_LENGTH)) next = 0.0f;  // a rounded-up remainder, or NaN
  return next;
}

void push_chat_line(std::vector<ChatLine>& lines, uint8_t icon, std::string text) {
  while (lines.size() >= MAX_CHAT_LINES) lines.erase(lines.begin());
  lines.push_back(ChatLine{icon, std::move(text), CHAT_LINE_SECONDS});
}

bool autosave_due(float& timer, float dt) {
  timer -= dt;
  if (timer > 0.0f) return false;
  // Starts a whole new period and drops any overrun, so a late frame asks for one save, not
  // several.
  timer = autosave_period();
  return true;
}

// Steps a 64-bit linear congruential generator and returns its top 24 bits divided by 2^24. The
// result is at least 0 and below 1, and a float holds it exactly.
float next_unit(uint64_t& state) {
  state = state * 0x5851F42D4C957F2DULL + 0x14057B7EF767814FULL;
  return static_cast<float>(state >> 40) * (1.0f / 16777216.0f);
}

FireworksStep step_fireworks(float& fireworks_left, float& next_firework, std::vector<Rocket>& rockets,
                             uint64_t& random, Vec3 feet, float dt) {
  FireworksStep out;
  // Rockets still in the air keep this going after the show's time is up, so they burst rather
  // than hang.
  if (fireworks_left <= 0.0f && rockets.empty()) return out;
  fireworks_left = std::max(fireworks_left - dt, 0.0f);
  next_firework -= dt;
  if (fireworks_left > 0.0f && next_firework <= 0.0f) {
    static constexpr uint8_t kTiles[6] = {21, 24, 22, 23, 25, 26};
    // Drawn in separate statements' order, so the same random state gives the same rocket.
    const float u1 = next_unit(random), u2 = next_unit(random), u3 = next_unit(random);
    const float u4 = next_unit(random), u5 = next_unit(random), u6 = next_unit(random);
    next_firework = 0.4f + 0.6f * u1;
    Rocket rocket;
    // Up to 18 to either side of the feet and 20 to 34 above them.
    rocket.position = {feet[0] + 36.0f * (u2 - 0.5f), feet[1] + 20.0f + 14.0f * u3, feet[2] + 36.0f * (u4 - 0.5f)};
    rocket.tile = kTiles[std::min<int32_t>(base::num::floor_i32(6.0f * u5), 5)];
    rocket.fuse = 0.7f + 0.4f * u6;
    rockets.push_back(rocket);
    out.launched = true;
  }
  // Moves the unburst rockets to the front in their order; kept never passes the element being
  // read.
  size_t kept = 0;
  for (Rocket& r : rockets) {
    r.fuse -= dt;
    if (r.fuse <= 0.0f) {
      out.bursts.push_back(r);
    } else {
      rockets[kept++] = r;
    }
  }
  rockets.resize(kept);
  return out;
}

// Blends from prev to latest over 1/64 of a second and then holds latest.
Pose RemotePose::render() const {
  const float a = std::clamp(64.0f * t, 0.0f, 1.0f);
  Pose p;
  p.x = prev.x * (1.0f - a) + latest.x * a;
  p.y = prev.y * (1.0f - a) + latest.y * a;
  p.z = prev.z * (1.0f - a) + latest.z * a;
  p.pitch = prev.pitch + (latest.pitch - prev.pitch) * a;
  // Takes the short way round: from yaw 3.0 to -3.0 the difference of -6 becomes about 0.28.
  float d = std::fmod(latest.yaw - prev.yaw, TWO_PI);
  if (d > std::numbers::pi_v<float>) {
    d -= TWO_PI;
  } else if (d < -std::numbers::pi_v<float>) {
    d += TWO_PI;
  }
  p.yaw = prev.yaw + d * a;
  return p;
}

void smooth_remote(std::map<uint8_t, RemotePose>& poses, uint8_t id, const Pose& pose, float dt) {
  auto it = poses.find(id);
  if (it == poses.end()) {
    // A first pose starts with the blend already finished, so the player appears in place.
    poses.emplace(id, RemotePose{pose, pose, 1.0f / 64.0f});
    return;
  }
  RemotePose& r = it->second;
  if (pose == r.latest) {
    r.t += dt;
    return;
  }
  // The new blend starts from the pose now shown, so it must be worked out before latest and t are
  // overwritten.
  r.prev = r.render();
  r.latest = pose;
  r.t = 0.0f;
}

size_t wheel_slot(size_t selected, float amount) {
  // Negated so that NaN, like a tiny movement, keeps the slot.
  if (!(std::fabs(amount) > 0.01f)) return selected;
  // Adding 8 modulo 9 steps back by one, so slot 0 goes to 8.
  return amount > 0.0f ? (selected + 8) % 9 : (selected + 1) % 9;
}

// Three worlds fill a page, rounded up: four need two pages, and an empty list still has one.
size_t title_pages(size_t worlds) { return std::max<size_t>(1, (worlds + 2) / 3); }

size_t title_page_step(size_t page, size_t worlds, int delta) {
  const size_t pages = title_pages(worlds);
  const size_t p = page % pages;
  // Adding pages before subtracting 1 keeps the unsigned value from wrapping below zero on page 0.
  return delta < 0 ? (p + pages - 1) % pages : (p + 1) % pages;
}

size_t clamp_title_page(size_t page, size_t worlds) {
  const size_t pages = title_pages(worlds);
  return page >= pages ? pages - 1 : page;
}

// Scales window coordinates to drawable pixels: x = 100 in a window 800 wide with 1600 pixels
// gives 200. An unknown size leaves that axis unscaled.
std::pair<float, float> surface_cursor(float x, float y, int window_w, int window_h, int drawable_w, int drawable_h) {
  const float sx = window_w > 0 && drawable_w > 0 ? static_cast<float>(drawable_w) / static_cast<float>(window_w) : 1.0f;
  const float sy = window_h > 0 && drawable_h > 0 ? static_cast<float>(drawable_h) / static_cast<float>(window_h) : 1.0f;
  return {x * sx, y * sy};
}

void chat_backspace(std::string& line) {
  if (line.empty()) return;
  // Steps back over continuation bytes to the lead byte, so a whole character goes and no broken
  // sequence stays.
  size_t i = line.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) --i;
  line.erase(i);
}

size_t utf8_length(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

void chat_append(std::string& line, std::string_view typed) {
  size_t count = utf8_length(line);
  for (size_t i = 0; i < typed.size();) {
    const auto [cp, n] = decode(typed, i);
    if (n == 0) {
      ++i;
      continue;
    }
    // Drops the control characters, 0 to 31 and 127 to 159.
    const bool printable = cp >= 32 && !(cp >= 127 && cp <= 159);
    if (printable && count < CHAT_LIMIT) {
      line.append(typed.substr(i, n));
      ++count;
    }
    i += n;
  }
}

std::string chat_send_text(std::string_view line) {
  // Collect the characters first so trimming sees code points, not bytes.
  std::vector<std::pair<uint32_t, std::string_view>> chars;
  for (size_t i = 0; i < line.size();) {
    const auto [cp, n] = decode(line, i);
    if (n == 0) {
      ++i;
      continue;
    }
    chars.emplace_back(cp, line.substr(i, n));
    i += n;
  }
  size_t first = 0, last = chars.size();
  while (first < last && blank(chars[first].first)) ++first;
  while (last > first && blank(chars[last - 1].first)) --last;
  std::string out;
  // The limit counts from the first character kept, so trimmed blanks do not use it up.
  for (size_t k = first; k < last && k - first < CHAT_LIMIT; ++k) out.append(chars[k].second);
  return out;
}

Vec3 title_model_position(int32_t ground) { return {8.7f, static_cast<float>(ground) + 1.0f, 12.9f}; }

CameraPose orbit_camera(int32_t ground, float t) {
  const float h = static_cast<float>(ground);
  // At 0.035 radians a second a full turn takes about 180 seconds.
  const float a = 0.035f * t;
  CameraPose cam;
  cam.eye = {5.5f + 16.0f * std::cos(a), h + 8.5f, 10.5f + 16.0f * std::sin(a)};
  cam.direction = voxel::vec::normalise_or_zero({5.5f - cam.eye[0], h + 2.0f - cam.eye[1], 10.5f - cam.eye[2]});
  return cam;
}

CameraPose portrait_camera(Vec3 model, float yaw) {
  // One portrait camera for the appearance screen and the screenshot tool.
  const gfx::camera::EyeAndDirection view = gfx::camera::portrait_camera(model, yaw);
  return {view.eye, view.direction};
}

CameraPose clear_orbit_camera(const voxel::world::World& world, int32_t ground, float t) {
  const float h = static_cast<float>(ground);
  CameraPose cam = orbit_camera(ground, t);
  cam.eye = gfx::view_clearance::clear_orbit_eye(world, 5.5f, 10.5f, 16.0f, h + 8.5f, 0.035f * t);
  // The eye may differ from the plain orbit's, so the direction is worked out again to keep aiming
  // at the same point.
  cam.direction = voxel::vec::normalise_or_zero({5.5f - cam.eye[0], h + 2.0f - cam.eye[1], 10.5f - cam.eye[2]});
  return cam;
}

CameraPose clear_portrait_camera(const voxel::world::World& world, Vec3 model, float yaw,
                                 gfx::view_clearance::PortraitLifts& lifts) {
  const gfx::camera::EyeAndDirection view = gfx::view_clearance::clear_portrait(world, model, yaw, lifts);
  return {view.eye, view.direction};
}

// Hashes the seed with the day number, so a given seed and day have one phase. The hash becomes a
// fraction below 1, and eight times it, rounded down, gives 0 to 7.
uint8_t moon_phase(uint64_t seed, float day_clock) {
  const double days = std::floor(static_cast<double>(day_clock) / 420.0);
  const int64_t k_signed = base::num::trunc_i64(days);
  const uint64_t k = k_signed < 0 ? 0 : static_cast<uint64_t>(k_signed);
  const uint64_t x = seed ^ k ^ 0xB00BULL;
  const uint64_t m = x * 0x9E3779B97F4A7C15ULL;
  const uint64_t hash = ((m ^ (m >> 32)) * 0xBF58476D1CE4E5B9ULL) >> 40;
  const double u = static_cast<double>(hash) / 16777216.0;
  const int32_t phase = std::clamp(base::num::floor_i32(8.0 * u), 0, 255);
  return static_cast<uint8_t>(phase & 7);
}

std::pair<int32_t, int32_t> stream_centre(Vec3 position) {
  // Flooring and then shifting rounds down for negatives too: x = -0.5 becomes -1 and stays in
  // chunk -1, not 0.
  return {base::num::floor_i32(position[0]) >> 4, base::num::floor_i32(position[2]) >> 4};
}

// Returns what is left of one refresh period, taking 60 Hz when the rate is unknown. At 60 Hz, 10
// ms after the last present, about 6.7 ms remain.
std::chrono::nanoseconds pace_wait(std::chrono::nanoseconds since_last_present, int refresh_hz) {
  const int hz = refresh_hz > 0 ? refresh_hz : 60;
  const std::chrono::nanoseconds period{1'000'000'000LL / hz};
  if (since_last_present >= period) return std::chrono::nanoseconds{0};
  if (since_last_present.count() < 0) return period;
  return period - since_last_present;
}

}  // namespace app
