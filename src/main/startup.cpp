// Start-up of a game run: the App's initial values with the title world of TITLE_SEED,
// the event loop, and the release of the App in the game's order (window first, HUD
// renderer last).
#include <cstdlib>
#include <memory>
#include <utility>

#include "main/app.hpp"
#include "main/update_glue.hpp"
#include "voxel/structures.hpp"

namespace app {

namespace {

// The player of the title screen: on the home ground of column (8, 8), facing -z.
game::player::Player title_player(uint64_t seed) {
  game::player::Player p;
  p.position = {5.5f, static_cast<float>(voxel::structures::home_ground(seed)) + 1.0f, 10.5f};
  return p;
}

// Moves a field's value into a temporary that dies at once, so its resources go now
// instead of at the end of the destructor.
template <class T>
void drop(T& field) {
  [[maybe_unused]] T gone(std::move(field));
}

}  // namespace

// The members are initialised in declaration order, which keeps the start-up order:
// the audio device (a thread of its own) before the listener, the listener before the
// streamer's workers, the workers before the update check.
App::App(platform::Platform& platform_, game::config::Settings settings_, std::vector<game::config::WorldEntry> worlds_,
         update::Config update_config, NetOptions net_options_)
    : platform(platform_),
      worlds(std::move(worlds_)),
      audio(settings_.master_volume, settings_.effect_volume, settings_.music_volume),
      listener(net::discovery::Listener::create(net_options_.listener)),
      world(TITLE_SEED),
      streamer(TITLE_SEED, settings_.view_distance),
      particles(),
      animals(game::animals::Animals::starters(TITLE_SEED)),
      carts(game::carts::Carts::from_seed(TITLE_SEED)),
      updater(update::Updater::start(std::move(update_config))),
      monsters(TITLE_SEED),
      settings(settings_),
      settings_read(settings_),
      net_options(std::move(net_options_)),
      player(title_player(TITLE_SEED)),
      mouse_factor(settings_.sensitivity * 0.004f + 0.0008f),
      frame_clock(platform_.now()) {}

App::~App() { release(); }

void App::release() {
  auto step = [this](std::string_view name, auto&& release_field) {
    release_field();
    if (release_log) release_log->push_back(name);
  };
  step("window", [&] { window.reset(); });
  step("gfx", [&] { gfx.reset(); });
  step("chunk_renderer", [&] { chunk_renderer.reset(); });
  step("line_renderer", [&] { line_renderer.reset(); });
  step("worlds", [&] { drop(worlds); });
  step("audio", [&] { drop(audio); });
  step("edits", [&] { drop(edits); });
  step("mode", [&] { drop(mode); });
  step("win_banner", [&] { win_banner.reset(); });
  step("fireworks", [&] { drop(fireworks); });
  step("host", [&] { host.reset(); });
  step("guest", [&] { guest.reset(); });
  step("listener", [&] { drop(listener); });
  step("remote_poses", [&] { drop(remote_poses); });
  step("animal_snapshot", [&] { drop(animal_snapshot); });
  step("monster_snapshot", [&] { drop(monster_snapshot); });
  step("voice", [&] { voice.reset(); });
  step("drops", [&] { drop(drops); });
  step("chests", [&] { drop(chests); });
  step("toast", [&] { toast.reset(); });
  step("sleepers", [&] { drop(sleepers); });
  step("quick_banners", [&] { drop(quick_banners); });
  step("chat_input", [&] { drop(chat_input); });
  step("chat_lines", [&] { drop(chat_lines); });
  step("world", [&] { drop(world.chunks); });
  step("streamer", [&] { drop(streamer); });
  step("water", [&] { drop(water); });
  step("pings", [&] { drop(pings); });
  step("interact", [&] { drop(interact); });
  step("particles", [&] { drop(particles); });
  step("animals", [&] { drop(animals); });
  step("carts", [&] { drop(carts); });
  step("updater", [&] { drop(updater); });
  step("monsters", [&] { drop(monsters); });
  step("opaque_models", [&] { drop(opaque_models); });
  step("opaque_model_renderer", [&] { drop(opaque_model_renderer); });
  step("translucent_models", [&] { drop(translucent_models); });
  step("translucent_model_renderer", [&] { drop(translucent_model_renderer); });
  step("ui", [&] { ui.reset(); });
}

void run_loop(App& app, platform::Platform& platform) {
  Loop loop;
  app.resumed(loop);
  loop.redraw = app.window.has_value();
  while (!loop.exit) {
    std::optional<platform::Event> event = platform.next_event(loop.wait);
    while (event && !loop.exit) {
      if (const auto* w = std::get_if<platform::WindowEvent>(&*event)) {
        app.window_event(loop, *w);
      } else {
        app.device_event(loop, std::get<platform::DeviceEvent>(*event));
      }
      if (!loop.exit) event = platform.next_event(false);
    }
    if (loop.exit) break;
    if (loop.redraw && !loop.wait) {
      loop.redraw = false;
      app.window_event(loop, platform::RedrawRequested{});
    }
  }
}

RunEnd run_game(platform::Platform& platform, update::Config update_config) {
  // The folder first, so no other copy of the game writes there while this one reads it.
  base::folder_lock::FolderLock data_folder = take_data_folder();
  game::config::Settings settings = game::config::Settings::load();
  std::vector<game::config::WorldEntry> worlds = game::config::load_worlds();
  auto app = std::make_unique<App>(platform, std::move(settings), std::move(worlds), std::move(update_config));
  app->hold_data_folder(std::move(data_folder));
  return run_until_released(std::move(app), platform);
}

}  // namespace app
