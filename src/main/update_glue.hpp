// The App's side of the self-update: the updater's state as the title screen's banner
// shows it, and the game run with the update around it (the previous executable removed
// before anything else, the installed one started only once the App has been released).
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "game/hud/update_banner.hpp"
#include "main/app.hpp"
#include "main/platform.hpp"
#include "update/controller.hpp"

namespace app {

// Variant for variant: None, Available (version), Downloading (percent), Ready, Failed.
game::hud::UpdateBanner update_banner(const update::UpdateState& state);

// Runs the event loop with app, then releases it; returns the executable to start when
// the loop ended for an installed update (the path recorded at start-up), and whether a
// world's last save failed.
RunEnd run_until_released(std::unique_ptr<App> app, platform::Platform& platform);

// The program's exit status for how a run ended: 1, with a line on stderr, when a world's
// last save failed (a player or a script must not take lost play for a clean end), else 0.
int exit_status(const RunEnd& end);

// The normal start of the game: the executable left aside by the last update is removed
// first, then the platform (the event loop) is made and the game run; after an installed
// update the platform is released too and the new executable started. Returns the exit status:
// 1, with a line on stderr, when a world's last save failed.
int play_game(const std::function<std::unique_ptr<platform::Platform>()>& make_platform, update::Config config);

}  // namespace app
