// Every named scene rendered by the game binary itself, as a player would run it: each
// writes a 1280 x 720 PNG under the test output, prints "screenshot saved: <path>" and
// exits 0, and each picture shows what its scene is for. The sanitizer build renders a
// subset (the default view, a search scene, the fireworks, a hand scene and three
// screens): every scene runs through the same code, and under the sanitizers each frame
// takes several seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "../assets/png_reader.hpp"
#include "game/hud/bag.hpp"
#include "game/hud/chat.hpp"
#include "game/hud/chest.hpp"
#include "game/hud/goal_picker.hpp"
#include "game/hud/lan_row.hpp"
#include "game/hud/look.hpp"
#include "game/hud/pause.hpp"
#include "game/hud/recipe_book.hpp"
#include "game/hud/settings.hpp"
#include "game/hud/title.hpp"
#include "game/hud/update_banner.hpp"
#include "screenshot/scene_render.hpp"
#include "screenshot/scenes.hpp"
#include "tool_process.hpp"

namespace {

namespace sc = screenshot::scenes;
namespace hud = game::hud;

constexpr uint32_t W = 1280, H = 720;
constexpr float Wf = 1280.0f, Hf = 720.0f;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif
const std::set<std::string> SANITIZED_SUBSET = {"none", "cave", "fireworks", "hand", "title", "inv", "chat"};

struct Frame {
  std::vector<uint8_t> rgba;
  const uint8_t* at(uint32_t x, uint32_t y) const { return &rgba[(size_t{y} * W + x) * 4]; }
};

std::string output_path(const std::string& name) { return std::string(QV_TEST_OUTPUT_DIR) + "/scene_" + name + ".png"; }

// Runs `quarvelle --screenshot <path> 1.0 <scene>` and reads back what it wrote.
Frame shoot(const std::string& scene, const std::string& file_name) {
  const std::string path = output_path(file_name);
  std::remove(path.c_str());
  const tool_process::Outcome run =
      tool_process::run(std::string(QV_BINARY_DIR) + "/quarvelle", {"--screenshot", path, "1.0", scene});
  EXPECT_EQ(run.exit_code, 0) << scene << ": " << run.err;
  EXPECT_EQ(run.out, "screenshot saved: " + path + "\n") << scene;
  const std::optional<test_png::Image> image = test_png::read(path);
  if (!image) {
    ADD_FAILURE() << "no PNG for " << scene;
    return {std::vector<uint8_t>(size_t{W} * H * 4)};
  }
  EXPECT_EQ(image->width, W) << scene;
  EXPECT_EQ(image->height, H) << scene;
  if (image->width != W || image->height != H) return {std::vector<uint8_t>(size_t{W} * H * 4)};
  return {image->rgba};
}

// The default view, rendered in this process.
const Frame& default_view() {
  static const Frame frame{screenshot::render_scene(1.0f, "none")};
  return frame;
}

bool same_pixel(const uint8_t* a, const uint8_t* b, int tolerance = 0) {
  for (int c = 0; c < 3; ++c) {
    if (std::abs(a[c] - b[c]) > tolerance) return false;
  }
  return true;
}

struct Box {
  float x, y, w, h;
};
Box box(hud::Rect r) { return {r.x, r.y, r.w, r.h}; }

// Calls f(x, y) for every pixel of the box that lies on the frame.
template <typename F>
void each_pixel(Box b, F f) {
  const uint32_t x0 = static_cast<uint32_t>(std::clamp(b.x, 0.0f, Wf)), x1 = static_cast<uint32_t>(std::clamp(b.x + b.w, 0.0f, Wf));
  const uint32_t y0 = static_cast<uint32_t>(std::clamp(b.y, 0.0f, Hf)), y1 = static_cast<uint32_t>(std::clamp(b.y + b.h, 0.0f, Hf));
  for (uint32_t y = y0; y < y1; ++y) {
    for (uint32_t x = x0; x < x1; ++x) f(x, y);
  }
}

// The share of the box's pixels that differ from the other frame.
double changed(const Frame& a, const Frame& b, Box area) {
  size_t total = 0, differ = 0;
  each_pixel(area, [&](uint32_t x, uint32_t y) {
    ++total;
    differ += !same_pixel(a.at(x, y), b.at(x, y), 2);
  });
  return total ? static_cast<double>(differ) / static_cast<double>(total) : 0.0;
}

template <typename Pred>
double share(const Frame& f, Box area, Pred pred) {
  size_t total = 0, hits = 0;
  each_pixel(area, [&](uint32_t x, uint32_t y) {
    ++total;
    hits += pred(f.at(x, y));
  });
  return total ? static_cast<double>(hits) / static_cast<double>(total) : 0.0;
}

size_t distinct_colours(const Frame& f) {
  std::set<uint32_t> colours;
  for (size_t i = 0; i < f.rgba.size(); i += 4) colours.insert(uint32_t{f.rgba[i]} << 16 | f.rgba[i + 1] << 8 | f.rgba[i + 2]);
  return colours.size();
}

const Box WHOLE{0, 0, Wf, Hf};
const uint8_t SKY[3] = {153, 208, 246};  // daylight 1's clear colour (0.32, 0.63, 0.92) as stored
const uint8_t GOLD[3] = {255, 237, 137};  // the selected hotbar slot's frame

bool is_sky(const uint8_t* p) { return same_pixel(p, SKY, 1); }

// The gold frame of the selected hotbar slot (slot 3), along its bottom bar; the
// inventory screens dim it with their shade, but it stays yellow.
bool shows_hotbar(const Frame& f) {
  for (uint32_t x = 549; x < 607; x += 4) {
    const uint8_t* p = f.at(x, 706);
    if (!(p[0] > 150 && p[0] - p[2] > 70 && p[1] - p[2] > 60)) return false;
  }
  return true;
}

// Whether the world card's 3 px frame is drawn gold along its top edge, as the hovered one is.
bool card_hovered(const Frame& f, hud::Rect card) {
  const auto gold = [](const uint8_t* p) { return p[0] > 200 && p[0] - p[2] > 70 && p[1] - p[2] > 60; };
  return share(f, {card.x + 3.0f, card.y + 1.5f, card.w - 6.0f, 1.0f}, gold) > 0.9;  // the frame's middle row
}

// The slate grey of the screens' panels, over whatever the world shows behind them.
bool panel_grey(const uint8_t* p) {
  return p[2] >= p[0] && p[2] >= p[1] && std::abs(p[0] - p[1]) < 12 && p[2] < 140 && p[2] - p[0] < 40;
}

// A screen panel where its layout puts it: most of its box changed, much of it the
// panels' grey.
void expect_panel(const Frame& f, Box b, const char* what) {
  EXPECT_GT(changed(f, default_view(), b), 0.6) << what;
  EXPECT_GT(share(f, b, panel_grey), 0.3) << what;
}
// Nothing but the screen changed: this box shows the default view unchanged.
void expect_untouched(const Frame& f, Box b, const char* what) {
  EXPECT_LT(changed(f, default_view(), b), 0.001) << what;
}

// The default view's camera: the held item sits in the lower right, the rest unchanged
// but for the crack on the block at the centre.
void expect_held_item(const Frame& f) {
  EXPECT_GT(changed(f, default_view(), {800, 450, 480, 270}), 0.01) << "held item in the lower right";
  EXPECT_LT(changed(f, default_view(), {0, 0, 560, 300}), 0.005) << "the upper left unchanged";
}

// A view of a place of its own: a textured world under the sky, not the default view.
void expect_place(const Frame& f) {
  EXPECT_GT(distinct_colours(f), 3000u);
  EXPECT_GT(changed(f, default_view(), WHOLE), 0.5);
}

using Check = std::function<void(const Frame&)>;

const std::map<std::string, Check>& checks() {
  static const std::map<std::string, Check> table = {
      {"village", expect_place},
      {"city", expect_place},
      {"blacksmith", expect_place},
      {"stairs", expect_place},
      {"fence", expect_place},
      {"gate", expect_place},
      {"bed", expect_place},
      {"portal",
       [](const Frame& f) {
         // The purple of the portal fills the middle of the frame.
         EXPECT_GT(share(f, {540, 260, 200, 200}, [](const uint8_t* p) { return p[2] > p[1] + 40 && p[0] > p[1] + 20; }),
                   0.5);
       }},
      {"leaves",
       [](const Frame& f) {
         EXPECT_GT(share(f, {440, 80, 400, 250}, [](const uint8_t* p) { return p[1] > p[0] && p[1] > p[2]; }), 0.6)
             << "leaves in the upper middle";
       }},
      {"drop",
       [](const Frame& f) {
         // The items' white outlines on the cleared plot.
         EXPECT_GT(share(f, {200, 300, 880, 420}, [](const uint8_t* p) { return p[0] > 235 && p[1] > 235 && p[2] > 235; }),
                   0.002);
         expect_place(f);
       }},
      {"dress",
       [](const Frame& f) {
         EXPECT_GT(share(f, box(hud::look_layout(Hf).panel()), panel_grey), 0.3) << "the appearance panel";
         EXPECT_GT(changed(f, default_view(), WHOLE), 0.5) << "the portrait camera";
       }},
      {"cave",
       [](const Frame& f) {
         EXPECT_GT(share(f, WHOLE, [](const uint8_t* p) { return p[0] + p[1] + p[2] < 90; }), 0.8) << "mostly dark";
       }},
      {"stream",
       [](const Frame& f) {
         expect_place(f);
         // The ping's beam rises from the stream column at the centre of the frame.
         sc::Scene no_ping = sc::find("stream");
         no_ping.extra = sc::Extra::None;
         const Frame bare{screenshot::render_scene(1.0f, no_ping)};
         EXPECT_GT(changed(f, bare, {630, 120, 20, 240}), 0.3) << "the beam";
         EXPECT_LT(changed(f, bare, {0, 0, 400, 720}), 0.001);
       }},
      {"sky",
       [](const Frame& f) { EXPECT_GT(share(f, WHOLE, is_sky), 0.85) << "mostly sky"; }},
      {"sky_rain",
       [](const Frame& f) {
         EXPECT_GT(share(f, WHOLE, is_sky), 0.7) << "mostly sky";
         // The rain clouds are grey, where the fair-weather ones are nearly white.
         EXPECT_GT(share(f, WHOLE, [](const uint8_t* p) { return p[0] < 150 && p[2] < 170 && !is_sky(p); }), 0.02);
       }},
      {"fireworks",
       [](const Frame& f) {
         sc::Scene no_bursts = sc::find("fireworks");
         no_bursts.fireworks = false;
         no_bursts.panel = sc::Panel::None;
         const Frame bare{screenshot::render_scene(1.0f, no_bursts)};
         EXPECT_GT(distinct_colours(f), distinct_colours(bare));
         // The sparks' strong colours against the sky.
         auto spark = [](const uint8_t* p) { return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 120; };
         EXPECT_GT(share(f, {0, 0, Wf, 400}, spark), 0.003);
         EXPECT_LT(share(bare, {0, 0, Wf, 400}, spark), 0.0005);
         // The win banner near the top.
         EXPECT_GT(share(f, {400, 150, 480, 70}, panel_grey), 0.3);
       }},
      {"swim",
       [](const Frame& f) {
         EXPECT_GT(changed(f, default_view(), {500, 300, 600, 420}), 0.01) << "two more players";
         expect_untouched(f, {0, 0, Wf, 150}, "the sky and far hills");
       }},
      {"hand", expect_held_item},
      {"handblock", expect_held_item},
      {"handarm", expect_held_item},
      {"hand_pick", expect_held_item},
      {"hand_axe", expect_held_item},
      {"hand_shovel", expect_held_item},
      {"hand_hoe", expect_held_item},
      {"hand_sword", expect_held_item},
      {"handswing", expect_held_item},
      {"title",
       [](const Frame& f) {
         const hud::TitleLayout layout = hud::title_layout(Wf, Hf, 5, 0);
         ASSERT_EQ(layout.cards, 3u);
         for (size_t i = 0; i < layout.cards; ++i) EXPECT_GT(changed(f, default_view(), box(layout.card[i])), 0.6) << i;
         // The pointer rests on the screen centre, over the middle card.
         EXPECT_EQ(card_hovered(f, layout.card[0]), false);
         EXPECT_EQ(card_hovered(f, layout.card[1]), true);
         EXPECT_GT(changed(f, default_view(), box(hud::lan_layout(Wf, Hf).tile(0))), 0.5) << "LAN row";
       }},
      {"update",
       [](const Frame& f) {
         const hud::UpdateBanner offer{hud::UpdateBanner::Available{"9.9.9"}};
         EXPECT_GT(changed(f, default_view(), box(hud::update_box(Wf, *hud::update_text(offer)))), 0.5) << "banner";
         const hud::TitleLayout layout = hud::title_layout(Wf, Hf, 3, 0);
         EXPECT_GT(changed(f, default_view(), box(layout.card[0])), 0.6);
         // The world list is hovered as in "title": the middle card under the centred pointer.
         EXPECT_EQ(card_hovered(f, layout.card[0]), false);
         EXPECT_EQ(card_hovered(f, layout.card[1]), true);
         EXPECT_EQ(card_hovered(f, layout.card[2]), false);
       }},
      {"inv",
       [](const Frame& f) {
         expect_panel(f, box(hud::bag_layout(Wf, Hf).main_panel()), "bag");
         expect_panel(f, box(hud::bag_layout(Wf, Hf).side_panel()), "book of gear");
       }},
      {"craft",
       [](const Frame& f) {
         expect_panel(f, box(hud::recipe_layout(Wf, Hf, 33).panel), "workbench book");
       }},
      {"furnace",
       [](const Frame& f) {
         expect_panel(f, box(hud::recipe_layout(Wf, Hf, 8).panel), "furnace book");
       }},
      {"chest", [](const Frame& f) { expect_panel(f, box(hud::chest_layout(Wf, Hf).panel()), "chest"); }},
      {"pause",
       [](const Frame& f) {
         expect_panel(f, box(hud::pause_layout(Wf, Hf).panel), "pause");
       }},
      {"settings",
       [](const Frame& f) {
         expect_panel(f, box(hud::settings_layout(Wf, Hf).panel), "settings");
       }},
      {"home",
       [](const Frame& f) {
         // 16 of the ring's 24 segments lit: gold above and right of the centre, dark below-left.
         EXPECT_TRUE(same_pixel(f.at(640, 314), GOLD, 2)) << "segment 0";
         EXPECT_TRUE(same_pixel(f.at(686, 360), GOLD, 2)) << "segment 6";
         EXPECT_FALSE(same_pixel(f.at(594, 360), GOLD, 2)) << "segment 18 is not lit";
         expect_untouched(f, {0, 0, 500, 300}, "upper left");
       }},
      {"cracks",
       [](const Frame& f) {
         for (int i = 0; i < 4; ++i) {
           const float x = 140.0f + 260.0f * static_cast<float>(i);
           EXPECT_GT(changed(f, default_view(), {x, 200, 224, 224}), 0.9) << "large stage " << i;
           EXPECT_GT(changed(f, default_view(), {x, 450, 112, 112}), 0.9) << "small stage " << i;
         }
       }},
      {"voice",
       [](const Frame& f) {
         EXPECT_GT(changed(f, default_view(), {900, 560, 380, 160}), 0.01) << "voice rows";
         EXPECT_GT(changed(f, default_view(), {340, 560, 600, 80}), 0.02) << "toast above the hotbar";
         expect_untouched(f, {0, 0, Wf, 300}, "upper part");
       }},
      {"chat",
       [](const Frame& f) {
         const hud::QuickWheelLayout wheel = hud::quick_wheel_layout(Wf, Hf);
         for (size_t i = 0; i < 4; ++i) EXPECT_GT(changed(f, default_view(), box(wheel.tile(i))), 0.5) << "wheel " << i;
         EXPECT_GT(changed(f, default_view(), {0, 480, 500, 180}), 0.05) << "chat lines";
         EXPECT_GT(changed(f, default_view(), {560, 0, 160, 120}), 0.05) << "quick banners";
       }},
      {"goals",
       [](const Frame& f) {
         expect_panel(f, box(hud::goal_picker_layout(Wf, Hf).panel), "goal picker");
         EXPECT_GT(changed(f, default_view(), {0, 0, 300, 60}), 0.05) << "goal rows";
       }},
  };
  return table;
}

class SceneFrame : public testing::TestWithParam<std::string_view> {};

TEST_P(SceneFrame, RendersWhatTheSceneIsFor) {
  const std::string name(GetParam());
  if (kSanitized && !SANITIZED_SUBSET.contains(name)) GTEST_SKIP() << "not in the sanitizer subset";
  const Frame frame = shoot(name, name);
  const sc::Scene& scene = sc::find(name);
  EXPECT_EQ(shows_hotbar(frame), scene.inworld_hud) << name;
  if (name == "none") return;
  const auto check = checks().find(name);
  ASSERT_NE(check, checks().end()) << "no check for " << name;
  check->second(frame);
}

std::vector<std::string_view> scene_names() {
  std::vector<std::string_view> names = {"none"};
  for (const sc::Scene& s : sc::SCENES) names.push_back(s.name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(AllScenes, SceneFrame, testing::ValuesIn(scene_names()),
                         [](const testing::TestParamInfo<std::string_view>& info) { return std::string(info.param); });

TEST(SceneFrames, EveryScenesHasACheck) {
  for (const sc::Scene& s : sc::SCENES) EXPECT_TRUE(checks().contains(std::string(s.name))) << s.name;
  EXPECT_EQ(checks().size(), sc::SCENE_COUNT);
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SceneFrames, TwoRunsGiveTheSameBytesAndUnknownNamesTheDefaultView) {
  shoot("fireworks", "fireworks_first");
  shoot("fireworks", "fireworks_second");
  const std::string first = file_bytes(output_path("fireworks_first"));
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first == file_bytes(output_path("fireworks_second"))) << "two runs of fireworks differ";

  shoot("none", "default_view");
  const std::string none = file_bytes(output_path("default_view"));
  ASSERT_FALSE(none.empty());
  const std::vector<std::pair<std::string, std::string>> others = {
      {"Village", "unknown_case"}, {"village ", "unknown_space"}, {"nonsense", "unknown_word"}};
  for (const auto& [scene, file] : others) {
    if (kSanitized && scene != "Village") continue;
    shoot(scene, file);
    EXPECT_TRUE(none == file_bytes(output_path(file))) << "'" << scene << "' is not the default view";
  }
}

TEST(SceneFrames, AMissingFolderEndsWithSavePngAndWritesNothing) {
  const std::string folder = std::string(QV_TEST_OUTPUT_DIR) + "/no such folder";
  const std::string path = folder + "/shot.png";
  const tool_process::Outcome run =
      tool_process::run(std::string(QV_BINARY_DIR) + "/quarvelle", {"--screenshot", path, "1.0", "inv"});
  EXPECT_NE(run.exit_code, 0);
  EXPECT_EQ(run.err, "save png\n");
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(std::ifstream(path).good());
}

}  // namespace
