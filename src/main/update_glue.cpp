#include "main/update_glue.hpp"

#include <cstdio>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/variant.hpp"
#include "update/swap.hpp"

namespace app {

game::hud::UpdateBanner update_banner(const update::UpdateState& state) {
  using Banner = game::hud::UpdateBanner;
  return std::visit(
      [](const auto& s) -> Banner {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, update::state::None>) {
          return {Banner::None{}};
        } else if constexpr (std::is_same_v<S, update::state::Available>) {
          return {Banner::Available{s.version}};
        } else if constexpr (std::is_same_v<S, update::state::Downloading>) {
          return {Banner::Downloading{s.percent}};
        } else if constexpr (std::is_same_v<S, update::state::Ready>) {
          return {Banner::Ready{}};
        } else if constexpr (std::is_same_v<S, update::state::Failed>) {
          return {Banner::Failed{}};
        } else {
          static_assert(base::variant::unhandled<S>, "every update state has its banner");
        }
      },
      state);
}

RunEnd run_until_released(std::unique_ptr<App> app, platform::Platform& platform) {
  run_loop(*app, platform);
  RunEnd end;
  // The kernel's link to the running file follows it to its "_old" name after the swap,
  // so only the path recorded at start-up names the new program.
  if (app->relaunch_update && !app->updater.config.exe_path.empty()) end.relaunch = app->updater.config.exe_path;
  end.save_lost = app->save_lost;
  // The new process must find the LAN discovery port, the audio device and the window free.
  app.reset();
  return end;
}

int exit_status(const RunEnd& end) {
  if (!end.save_lost) return 0;
  std::fputs("the last save failed\n", stderr);
  return 1;
}

int play_game(const std::function<std::unique_ptr<platform::Platform>()>& make_platform, update::Config config) {
  update::cleanup_old_exe(config.exe_path);
  update::remove_stale_working_folders(config.temp_dir);
  std::unique_ptr<platform::Platform> platform = make_platform();
  const RunEnd end = run_game(*platform, std::move(config));
  platform.reset();
  // The new program starts with nothing of this run left to hold: it takes the window,
  // the audio device, the LAN port and the data folder at its own start and is refused
  // what is still taken. Its start does not wait for this process to end, so whatever
  // this run holds must be released above, not left to the end of the process.
  if (end.relaunch) update::relaunch(*end.relaunch);
  return exit_status(end);
}

}  // namespace app
