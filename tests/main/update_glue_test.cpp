// The App's side of the self-update: the banner follows the updater's state, a click on
// the offer starts the download, an installed update ends the loop and is started only
// after the App is gone, and the previous executable is removed before anything else.
// The updater is fed through its own channel; nothing here touches a network.
#include "main/update_glue.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fake_platform.hpp"
#include "game/hud/update_banner.hpp"

namespace {

using namespace app_test;
using app::App;
namespace fs = std::filesystem;
using Banner = game::hud::UpdateBanner;

fs::path fresh_folder(const char* name) {
  const fs::path dir = fs::path(QV_TEST_OUTPUT_DIR) / "main_update_glue" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Ends the loop with a close after a bounded number of polls, so a loop that never ends by
// itself fails the test instead of hanging it.
struct BoundedPlatform final : FakePlatform {
  int polls_left = 50;
  std::optional<platform::Event> next_event(bool wait) override {
    // Made in place: gcc 12 with the sanitizers warns of an uninitialised read when an empty
    // alternative is moved through the nested variants.
    if (--polls_left < 0)
      return std::optional<platform::Event>(std::in_place, std::in_place_type<platform::WindowEvent>,
                                            platform::CloseRequested{});
    return FakePlatform::next_event(wait);
  }
};

TEST(UpdateGlue, TheBannerShowsEachUpdaterState) {
  const struct {
    update::UpdateState state;
    Banner banner;
  } cases[] = {
      {update::state::None{}, {Banner::None{}}},
      {update::state::Available{"v0.2.0"}, {Banner::Available{"v0.2.0"}}},
      {update::state::Downloading{0}, {Banner::Downloading{0}}},
      {update::state::Downloading{43}, {Banner::Downloading{43}}},
      {update::state::Ready{}, {Banner::Ready{}}},
      {update::state::Failed{}, {Banner::Failed{}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::update_banner(c.state), c.banner) << "state index " << c.state.index();
  }
}

TEST(UpdateGlue, AClickOnTheOfferStartsTheDownload) {
  AppFixture f(true);
  App& a = *f.app;
  ASSERT_TRUE(a.gfx);
  // The download thread fails at once on a temporary folder that is not there.
  a.updater.config.temp_dir = fresh_folder("click") / "missing";
  const float W = static_cast<float>(a.gfx->config.width);

  f.platform.clock += 16ms;
  f.send(platform::RedrawRequested{});
  const game::hud::Rect where = game::hud::update_box(W, "ÚJ VERZIÓ");  // any text: only the spot matters
  f.send(platform::CursorMoved{W / 2.0f, where.y + where.h / 2.0f});
  f.click();
  f.click(platform::Button::Left, false);
  EXPECT_TRUE(std::holds_alternative<update::state::None>(a.updater.state)) << "no offer: nothing to download";

  a.updater.receiver->send(update::event::Available{"0.2.0", {"https://updates.invalid/q.zip", "ab"}});
  f.platform.clock += 16ms;
  f.send(platform::RedrawRequested{});
  ASSERT_EQ(app::update_banner(a.updater.state), Banner{Banner::Available{"0.2.0"}});
  const std::string text = *game::hud::update_text(app::update_banner(a.updater.state));
  const game::hud::Rect box = game::hud::update_box(W, text);

  f.send(platform::CursorMoved{box.x + box.w / 2.0f, box.y + box.h + 4.0f});
  f.click();
  f.click(platform::Button::Left, false);
  EXPECT_EQ(app::update_banner(a.updater.state), Banner{Banner::Available{"0.2.0"}}) << "below the banner";

  f.send(platform::CursorMoved{box.x + box.w / 2.0f, box.y + box.h / 2.0f});
  f.click();
  f.click(platform::Button::Left, false);
  EXPECT_EQ(app::update_banner(a.updater.state), Banner{Banner::Downloading{0}});
  EXPECT_FALSE(a.quit);
  // The download thread really ran: it reports its failure on the new channel.
  const std::optional<update::Event> reported = a.updater.receiver->receive();
  ASSERT_TRUE(reported);
  EXPECT_TRUE(std::holds_alternative<update::event::Failed>(*reported));
}

TEST(UpdateGlue, AFailedDownloadShowsAndKeepsTheTitleScreen) {
  AppFixture f;
  App& a = *f.app;
  a.updater.receiver->send(update::event::Available{"0.2.0", {"https://updates.invalid/q.zip", "ab"}});
  a.updater.receiver->send(update::event::Failed{});
  f.platform.clock += 16ms;
  f.send(platform::RedrawRequested{});
  EXPECT_EQ(app::update_banner(a.updater.state), Banner{Banner::Failed{}});
  EXPECT_FALSE(a.quit || a.relaunch_update || f.loop.exit);
}

TEST(UpdateGlue, AnInstalledUpdateEndsTheLoopAndIsStartedOnlyAfterTheRelease) {
  isolate_app_environment();
  BoundedPlatform platform;
  update::Config config;
  config.exe_path = "/opt/quarvelle/quarvelle";
  auto made = std::make_unique<App>(platform, game::config::Settings{}, std::vector<game::config::WorldEntry>{},
                                    config, test_net_options());
  std::vector<std::string_view> released;
  made->release_log = &released;
  made->updater.receiver->send(update::event::Available{"0.2.0", {"https://updates.invalid/q.zip", "ab"}});
  made->updater.receiver->send(update::event::Progress{100});
  made->updater.receiver->send(update::event::Done{});

  const std::optional<fs::path> target = app::run_until_released(std::move(made), platform).relaunch;
  EXPECT_EQ(target, std::optional<fs::path>(config.exe_path)) << "the path recorded at start-up, not /proc/self/exe";
  EXPECT_GT(platform.polls_left, 0) << "the loop ended by itself after the poll";
  ASSERT_FALSE(released.empty()) << "the App is gone before the caller relaunches";
  EXPECT_EQ(released.front(), "window");
  EXPECT_EQ(released.back(), "ui");
}

TEST(UpdateGlue, ALoopEndedOtherwiseRelaunchesNothing) {
  isolate_app_environment();
  for (const bool installed : {false, true}) {
    BoundedPlatform platform;
    platform.events.emplace_back(std::in_place_type<platform::WindowEvent>, platform::CloseRequested{});
    update::Config config;
    if (!installed) config.exe_path = "/opt/quarvelle/quarvelle";  // closed by the player
    auto made = std::make_unique<App>(platform, game::config::Settings{}, std::vector<game::config::WorldEntry>{},
                                      config, test_net_options());
    // Installed, but no executable was recorded: there is nothing sound to start.
    if (installed) made->relaunch_update = true;
    EXPECT_FALSE(app::run_until_released(std::move(made), platform).relaunch) << "installed " << installed;
  }
}

// Runs the game, closed at its first event, with `config`: whether `watched` was still
// there when the platform was made (a clean-up of start-up must come before it).
bool there_when_the_platform_is_made(const update::Config& config, const fs::path& watched) {
  bool there = true;
  const int status = app::play_game(
      [&]() -> std::unique_ptr<platform::Platform> {
        there = fs::exists(watched);
        auto p = std::make_unique<BoundedPlatform>();
        p->events.emplace_back(std::in_place_type<platform::WindowEvent>, platform::CloseRequested{});
        return p;
      },
      config);
  EXPECT_EQ(status, 0);
  return there;
}

TEST(UpdateGlue, TheOldExecutableIsRemovedBeforeThePlatformIsMade) {
  isolate_app_environment();
  const fs::path dir = fresh_folder("cleanup");
  const fs::path exe = dir / "quarvelle", old = dir / "quarvelle_old";
  std::ofstream(exe) << "new";
  std::ofstream(old) << "old";
  update::Config config;
  config.exe_path = exe;
  EXPECT_FALSE(there_when_the_platform_is_made(config, old));
  EXPECT_TRUE(fs::exists(exe)) << "only the file kept aside goes";
}

// The working folder of an update that a run left behind (killed mid-download) is cleared
// at start-up too, before the platform is made.
TEST(UpdateGlue, LeftoverUpdateFoldersAreRemovedBeforeThePlatformIsMade) {
  isolate_app_environment();
  const fs::path temp = fresh_folder("leftover_folders");
  const fs::path leftover = temp / "quarvelle_update_4294967293";  // no process has an id this large
  fs::create_directories(leftover / "unpacked");
  std::ofstream(leftover / "update.zip") << "half downloaded";
  update::Config config;
  config.temp_dir = temp;
  EXPECT_FALSE(there_when_the_platform_is_made(config, leftover));
  EXPECT_TRUE(fs::is_directory(temp)) << "only the leftover goes";
}

}  // namespace
