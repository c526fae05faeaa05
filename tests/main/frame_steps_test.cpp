// The frame's step rules without SDL or a GPU: the time step, the timers, the fireworks,
// pose smoothing, the chat editor's text rules, the title cameras and the pacing.
#include "main/frame_steps.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using namespace app;
using namespace std::chrono_literals;

// Elapsed time becomes seconds, held to 0 to 0.1: a 2 s stall moves the game 0.1 s, and a clock
// that steps back by 5 ms gives 0 instead of running the timers in reverse.
TEST(FrameSteps, TimeStepIsCappedAndNeverNegative) {
  struct Case {
    std::chrono::nanoseconds elapsed;
    float dt;
  } cases[] = {{2s, 0.1f}, {16'666'667ns, 0.016666667f}, {100ms, 0.1f}, {0ns, 0.0f}, {-5ms, 0.0f}, {3600s, 0.1f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(frame_dt(c.elapsed), c.dt) << c.elapsed.count();
}

// The sum wraps by remainder: 419.95 + 0.1 = 420.05 becomes 0.05. The tolerance is 1e-4 because
// floats near 420 lie about 3e-5 apart.
TEST(FrameSteps, DayClockWrapsAt420) {
  EXPECT_NEAR(advance_day_clock(419.95f, 0.1f), 0.05f, 1e-4f);
  EXPECT_FLOAT_EQ(advance_day_clock(10.0f, 0.1f), 10.1f);
  // The largest float below 420 with a zero step must stay inside the half-open range, so rounding
  // may not produce 420 itself.
  const float wrapped = advance_day_clock(std::nextafter(420.0f, 0.0f), 0.0f);
  EXPECT_GE(wrapped, 0.0f);
  EXPECT_LT(wrapped, 420.0f);
  // A NaN clock restarts at 0; otherwise it would stay NaN through all later additions.
  EXPECT_EQ(advance_day_clock(std::numeric_limits<float>::quiet_NaN(), 0.1f), 0.0f);
}

TEST(FrameSteps, AutosaveRestartsAtTheFullPeriod) {
  float timer = 0.05f;
  EXPECT_TRUE(autosave_due(timer, 0.1f));
  EXPECT_FLOAT_EQ(timer, 10.0f);  // not 9.95
  EXPECT_FALSE(autosave_due(timer, 0.1f));
  EXPECT_FLOAT_EQ(timer, 9.9f);
}

// Icon 3 has exactly 0.1 s left and goes too: an entry that reaches zero has expired. The
// survivors keep their order and have lost the step as well.
TEST(FrameSteps, AgeingRemovesExpiredEntriesInOrder) {
  std::vector<QuickBanner> banners = {{1, 0, 0.01f}, {2, 0, 3.0f}, {3, 0, 0.1f}, {4, 0, 2.0f}};
  age_entries(banners, 0.1f);
  ASSERT_EQ(banners.size(), 2u);
  EXPECT_EQ(banners[0].icon, 2);
  EXPECT_EQ(banners[1].icon, 4);
  EXPECT_FLOAT_EQ(banners[0].seconds_left, 2.9f);
}

TEST(FrameSteps, AgedChatLinesKeepTheirText) {
  // Lines that stay where they are as well as lines that move up past an expired one.
  std::vector<ChatLine> lines = {{1, "SZIA", 5.0f}, {2, "ELTŰNIK", 0.05f}, {3, "HOL VAGY?", 5.0f}};
  age_entries(lines, 0.1f);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "SZIA");
  EXPECT_EQ(lines[1].text, "HOL VAGY?");
  // Nothing expires in this second call, so both lines keep their index. A compacting loop that
  // moved a string onto itself could leave it empty here.
  age_entries(lines, 0.1f);
  EXPECT_EQ(lines[0].text, "SZIA");
  EXPECT_EQ(lines[1].text, "HOL VAGY?");
}

TEST(FrameSteps, ToastAgesOutAndANewOneReplaces) {
  std::optional<Toast> toast = Toast{"ELSŐ", 0.05f};
  age_timed(toast, 0.1f);
  EXPECT_FALSE(toast);
  toast = Toast{"ELSŐ", 1.0f};
  age_timed(toast, 0.1f);
  ASSERT_TRUE(toast);
  EXPECT_FLOAT_EQ(toast->seconds_left, 0.9f);
}

TEST(FrameSteps, ChatHistoryKeepsTheNewestSix) {
  std::vector<ChatLine> lines;
  for (int i = 0; i < 7; ++i) push_chat_line(lines, 64, "line " + std::to_string(i));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines.front().text, "line 1");
  EXPECT_EQ(lines.back().text, "line 6");
  EXPECT_FLOAT_EQ(lines.back().seconds_left, 10.0f);
}

// The state advances by one multiply and add modulo 2^64, and the unit value is its top 24 bits
// over 2^24. A float holds 24 bits exactly, so the largest result is 1 - 2^-24 and cannot round up
// to 1.
TEST(FrameSteps, RandomUnitFollowsTheGenerator) {
  uint64_t state = 0x2545F4914F6CDD1DULL;
  const uint64_t expected = 0x2545F4914F6CDD1DULL * 0x5851F42D4C957F2DULL + 0x14057B7EF767814FULL;
  const float u = next_unit(state);
  EXPECT_EQ(state, expected);
  EXPECT_FLOAT_EQ(u, static_cast<float>(expected >> 40) / 16777216.0f);
  for (int i = 0; i < 1000; ++i) {
    const float v = next_unit(state);
    ASSERT_GE(v, 0.0f);
    ASSERT_LT(v, 1.0f);
  }
}

TEST(FrameSteps, FireworksLaunchFromTheDrawsAndBurstAfterTheirFuse) {
  float left = 15.0f, next = 0.0f;
  std::vector<Rocket> rockets;
  uint64_t random = 0x2545F4914F6CDD1DULL;
  const Vec3 feet = {10.0f, 100.0f, -4.0f};

  // Drawing from a copy of the state predicts the launch. The order of the draws matters: gap to
  // the next launch, x, height, z, tile, fuse.
  uint64_t copy = random;
  float u[6];
  for (float& x : u) x = next_unit(copy);
  const uint8_t tiles[6] = {21, 24, 22, 23, 25, 26};

  // With next at 0 a rocket goes up in this very step.
  FireworksStep step = step_fireworks(left, next, rockets, random, feet, 0.016f);
  ASSERT_TRUE(step.launched);
  EXPECT_EQ(random, copy) << "six draws per rocket";
  ASSERT_EQ(rockets.size(), 1u);
  EXPECT_FLOAT_EQ(next, 0.4f + 0.6f * u[0]);
  // The offset spans 18 either side of the feet on x and z; the height is 20 to 34 above them.
  EXPECT_FLOAT_EQ(rockets[0].position[0], 10.0f + 36.0f * (u[1] - 0.5f));
  EXPECT_FLOAT_EQ(rockets[0].position[1], 120.0f + 14.0f * u[2]);
  EXPECT_FLOAT_EQ(rockets[0].position[2], -4.0f + 36.0f * (u[3] - 0.5f));
  EXPECT_EQ(rockets[0].tile, tiles[static_cast<int>(6.0f * u[4])]);
  // The new rocket already ages in the step that launched it, hence the 0.016 taken off its fuse.
  EXPECT_FLOAT_EQ(rockets[0].fuse, 0.7f + 0.4f * u[5] - 0.016f);
  EXPECT_FLOAT_EQ(left, 15.0f - 0.016f);

  // At most one launch a frame; each rocket bursts 0.7 to 1.1 s after its launch.
  size_t launched = 1, burst = 0;
  // 2000 steps of 0.016 s make 32 s, well past the 15 s of launching and the last fuse.
  for (int frame = 0; frame < 2000; ++frame) {
    step = step_fireworks(left, next, rockets, random, feet, 0.016f);
    launched += step.launched ? 1 : 0;
    burst += step.bursts.size();
  }
  EXPECT_EQ(left, 0.0f);
  EXPECT_TRUE(rockets.empty()) << "rockets of the last second still burst";
  EXPECT_EQ(launched, burst);
  // Gaps run from 0.4 to 1.0 s, the first launch being at time zero. The shortest give 37 gaps in
  // 15 s and so 38 rockets; the longest, stretched by up to a frame, still give 15.
  EXPECT_GE(launched, 15u);
  EXPECT_LE(launched, 38u);

  // Nothing at all once both the time and the rockets are gone.
  const uint64_t before = random;
  step = step_fireworks(left, next, rockets, random, feet, 0.1f);
  EXPECT_FALSE(step.launched);
  // An unchanged state shows that an idle step makes no draws.
  EXPECT_EQ(random, before);
}

TEST(FrameSteps, RemotePosesTurnTheShortWayAndHoldTheLastSample) {
  std::map<uint8_t, RemotePose> poses;
  smooth_remote(poses, 3, {0, 64, 0, 3.1f, 0}, 0.016f);
  EXPECT_EQ(poses.at(3).render(), (Pose{0, 64, 0, 3.1f, 0})) << "a new player shows its first sample at once";

  // A changed sample starts a new blend from the pose shown so far. Its t is 0 after this call, so
  // the 0.016 s passed here does not count towards it.
  smooth_remote(poses, 3, {2, 64, 0, -3.1f, 0.5f}, 0.016f);
  EXPECT_FLOAT_EQ(poses.at(3).t, 0.0f);
  smooth_remote(poses, 3, {2, 64, 0, -3.1f, 0.5f}, 1.0f / 128.0f);  // half way
  const Pose half = poses.at(3).render();
  // From 3.1 to -3.1 the plain difference is -6.2; the short way is 2 pi - 6.2, about +0.083.
  // Halfway is then about 3.14, where a plain blend would give 0.
  const float short_turn = 2.0f * std::numbers::pi_v<float> - 6.2f;
  EXPECT_NEAR(half.yaw, 3.1f + short_turn / 2.0f, 1e-4f) << "through pi, not through zero";
  EXPECT_NEAR(half.x, 1.0f, 1e-5f);
  EXPECT_NEAR(half.pitch, 0.25f, 1e-5f);

  // 1.6 s of the same sample run far past the 1/64 s blend: the pose stops at the sample without
  // overshooting. Yaw rests at about 3.183, the same direction as -3.1 but not wrapped back.
  for (int i = 0; i < 100; ++i) smooth_remote(poses, 3, {2, 64, 0, -3.1f, 0.5f}, 0.016f);
  const Pose rest = poses.at(3).render();
  EXPECT_NEAR(rest.yaw, 3.1f + short_turn, 1e-4f);
  EXPECT_FLOAT_EQ(rest.x, 2.0f);
}

// A positive amount selects the previous slot and a negative one the next, by one slot whatever
// its size: -2.5 takes 4 to 5. Amounts up to 0.01 either way are ignored, and so is NaN.
TEST(FrameSteps, WheelWrapsOverNineSlots) {
  struct Case {
    size_t selected;
    float amount;
    size_t after;
  } cases[] = {{0, 1.0f, 8}, {8, -1.0f, 0}, {4, 0.01f, 4}, {4, -0.01f, 4}, {4, 0.011f, 3}, {4, -2.5f, 5},
               {3, std::numeric_limits<float>::quiet_NaN(), 3}};
  for (const Case& c : cases) EXPECT_EQ(wheel_slot(c.selected, c.amount), c.after) << c.selected << " " << c.amount;
}

// A page holds three worlds, so 16 worlds make pages 0 to 5 and stepping back from 0 lands on 5.
// No worlds still count as one page, which keeps the wrap from dividing by zero.
TEST(FrameSteps, TitlePagesWrapAndClamp) {
  struct Case {
    size_t page, worlds;
    int delta;
    size_t after;
  } steps[] = {{0, 0, -1, 0}, {0, 3, +1, 0}, {0, 4, -1, 1}, {1, 4, +1, 0}, {0, 16, -1, 5}, {5, 16, +1, 0}};
  for (const Case& c : steps) EXPECT_EQ(title_page_step(c.page, c.worlds, c.delta), c.after) << c.page << "/" << c.worlds;
  EXPECT_EQ(clamp_title_page(3, 0), 0u);
  // Seven worlds fill pages 0 to 2, so a page left over from a longer list falls back to 2.
  EXPECT_EQ(clamp_title_page(5, 7), 2u);
  EXPECT_EQ(clamp_title_page(1, 7), 1u);
}

TEST(FrameSteps, CursorScalesToSurfacePixels) {
  EXPECT_EQ(surface_cursor(100, 50, 1280, 720, 2560, 1440), (std::pair{200.0f, 100.0f}));
  EXPECT_EQ(surface_cursor(100, 50, 1280, 720, 1280, 720), (std::pair{100.0f, 50.0f}));
  // A window of zero size leaves the cursor unscaled instead of dividing by zero.
  EXPECT_EQ(surface_cursor(100, 50, 0, 0, 0, 0), (std::pair{100.0f, 50.0f}));
}

TEST(FrameSteps, StreamingCentreSaturates) {
  // Columns are 16 wide and the position is rounded down: -0.5 lies in column -1, where truncation
  // would give 0.
  EXPECT_EQ(stream_centre({-0.5f, 0, 15.9f}), (std::pair{-1, 0}));
  // Converting an out-of-range float or a NaN to an integer is undefined in C++, so the position
  // is clamped first, NaN becoming 0, and then shifted down by 4.
  EXPECT_EQ(stream_centre({1e30f, 0, -1e30f}), (std::pair{INT32_MAX >> 4, INT32_MIN >> 4}));
  EXPECT_EQ(stream_centre({std::numeric_limits<float>::quiet_NaN(), 0, 33.0f}), (std::pair{0, 2}));
}

// The characters removed take two, three and four bytes; cutting one byte would leave broken UTF-8
// behind. An empty line stays empty.
TEST(ChatEditor, BackspaceRemovesWholeCharacters) {
  std::string line = "héllő";
  chat_backspace(line);
  EXPECT_EQ(line, "héll");
  line = "a€";
  chat_backspace(line);
  EXPECT_EQ(line, "a");
  line = "😀";
  chat_backspace(line);
  EXPECT_EQ(line, "");
  chat_backspace(line);
  EXPECT_EQ(line, "");
}

TEST(ChatEditor, TypedTextKeepsPrintableCharactersUpToSixty) {
  struct Case {
    std::string before, typed, after;
  } cases[] = {
      {"", "a", "a"},
      {"", "\x1f", ""},                        // below 32
      {"", "\t\r\n", ""},
      {"", "\x7f", ""},                        // 127
      {"", "\xc2\x85", ""},                    // U+0085 inside 127..159
      {"", "\xc2\x9f", ""},                    // U+009F
      {"", "\xc2\xa0", "\xc2\xa0"},            // U+00A0 is the first one after
      {"", "ő\xff" "x", "őx"},                 // a byte that is no UTF-8 is dropped
      {"", "\xe2\x82", ""},                    // a cut-off sequence too
      {std::string(59, 'a'), "bc", std::string(59, 'a') + "b"},
      {std::string(60, 'a'), "b", std::string(60, 'a')},
  };
  // The limit applies per character, not per typed chunk: with 59 characters present, "bc" still
  // adds its "b".
  for (const Case& c : cases) {
    std::string line = c.before;
    chat_append(line, c.typed);
    EXPECT_EQ(line, c.after) << "typed " << c.typed;
  }
  std::string accents;
  for (int i = 0; i < 61; ++i) chat_append(accents, "ű");
  EXPECT_EQ(utf8_length(accents), 60u) << "the limit counts characters, not bytes";
}

// Trimming covers tabs and the no-break space U+00A0 but leaves inner spaces alone. Text of blanks
// alone comes out empty.
TEST(ChatEditor, SentTextIsTrimmedAndCut) {
  EXPECT_EQ(chat_send_text("   "), "");
  EXPECT_EQ(chat_send_text(" \t szia \xc2\xa0"), "szia");
  EXPECT_EQ(chat_send_text("a  b"), "a  b");
  std::string long_line;
  for (int i = 0; i < 70; ++i) long_line += "é";
  EXPECT_EQ(utf8_length(chat_send_text(long_line)), 60u);
}

// The eye circles (5.5, 10.5) at radius 16 and 8.5 above the given height, looking at a point 2
// above it: hence the drop of 6.5 over 16.
TEST(TitleCameras, OrbitCirclesTheSpawnArea) {
  const int32_t h = 110;
  const CameraPose start = orbit_camera(h, 0.0f);
  EXPECT_FLOAT_EQ(start.eye[0], 21.5f);
  EXPECT_FLOAT_EQ(start.eye[1], 118.5f);
  EXPECT_FLOAT_EQ(start.eye[2], 10.5f);
  const float len = std::hypot(16.0f, 6.5f);
  EXPECT_NEAR(start.direction[0], -16.0f / len, 1e-6f);
  EXPECT_NEAR(start.direction[1], -6.5f / len, 1e-6f);
  EXPECT_NEAR(start.direction[2], 0.0f, 1e-6f);
  // At 0.035 radians a second a quarter turn takes about 45 s, and moves the eye from the +x side
  // to the +z side.
  const float quarter = std::numbers::pi_v<float> / 2.0f / 0.035f;  // seconds to a quarter turn
  const CameraPose later = orbit_camera(h, quarter);
  EXPECT_NEAR(later.eye[0], 5.5f, 1e-3f);
  EXPECT_NEAR(later.eye[2], 26.5f, 1e-3f);
}

TEST(TitleCameras, PortraitLooksAtTheModelFromTheFront) {
  const Vec3 model = title_model_position(110);
  EXPECT_EQ(model, (Vec3{8.7f, 111.0f, 12.9f}));
  const CameraPose cam = portrait_camera(model, 0.0f);
  EXPECT_FLOAT_EQ(cam.eye[0], 8.7f);
  EXPECT_FLOAT_EQ(cam.eye[1], 111.0f + 1.05f + 0.7f);
  EXPECT_FLOAT_EQ(cam.eye[2], 12.9f + 4.4f);
  // Looking toward -z the screen's right is +x: the look-at point lies 1.4 toward -x, so
  // the model sits right of the centre, beside the panel on the left.
  EXPECT_LT(cam.direction[2], -0.9f);
  EXPECT_LT(cam.direction[0], -0.2f);
  EXPECT_NEAR(std::hypot(cam.direction[0], cam.direction[1], cam.direction[2]), 1.0f, 1e-5f);
  // A NaN position may yield a NaN direction, but normalising it must not produce infinities.
  const CameraPose bad = portrait_camera({std::numeric_limits<float>::quiet_NaN(), 0, 0}, 0.0f);
  for (float c : bad.direction) EXPECT_FALSE(std::isinf(c));
}

TEST(TitleCameras, MoonPhaseIsFixedPerSeedAndSaturates) {
  const uint64_t seed = 20260826;
  const uint8_t phase = moon_phase(seed, 0.0f);
  EXPECT_LT(phase, 8);
  EXPECT_EQ(moon_phase(seed, 419.9f), phase) << "the clock stays inside one day";
  // The hash by hand for k = 0.
  const uint64_t m = (seed ^ 0xB00BULL) * 0x9E3779B97F4A7C15ULL;
  const uint64_t hash = ((m ^ (m >> 32)) * 0xBF58476D1CE4E5B9ULL) >> 40;
  // 24 bits of hash over 2^24 give a fraction below 1, so eight times it truncates to 0 to 7.
  EXPECT_EQ(phase, static_cast<uint8_t>(static_cast<int>(8.0 * static_cast<double>(hash) / 16777216.0) & 7));
  EXPECT_EQ(moon_phase(seed, std::numeric_limits<float>::quiet_NaN()), phase) << "NaN days count as day 0";
  EXPECT_EQ(moon_phase(seed, -5.0f), phase) << "negative days count as day 0";
  // A day count this large exceeds the integer range and must be limited before the conversion.
  EXPECT_LT(moon_phase(seed, 3e38f), 8);
}

// The wait is the refresh period less the time already spent: at 100 Hz, 10 ms - 4 ms = 6 ms. The
// period is truncated to whole nanoseconds, and an overlong frame gives 0, not a negative wait.
TEST(FramePacing, WaitsOutTheRestOfARefresh) {
  EXPECT_EQ(pace_wait(0ns, 60), 16'666'666ns);
  EXPECT_EQ(pace_wait(0ns, 0), 16'666'666ns) << "unknown refresh counts as 60 Hz";
  EXPECT_EQ(pace_wait(10ms, 100), 0ns);
  EXPECT_EQ(pace_wait(4ms, 100), 6ms);
  EXPECT_EQ(pace_wait(20ms, 60), 0ns) << "a frame that waited for the vertical blank waits no more";
}

}  // namespace
