/*
 * Tests the updater without a server, feeding hand-made manifests to the parsing functions and
 * hand-made events to an updater's channel. poll() empties that channel and moves the state from
 * None through Available and Downloading to Ready or Failed. Each download that begins gets a new
 * channel and closes the former one, so the tests keep a copy of the receiver from before a click
 * to see which of the two happened. The click test alone runs real download threads, against a
 * local port where connecting fails.
 */
#include "update/controller.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "update/swap.hpp"

using namespace update;

namespace {

// The downloads text goes between the braces unchanged, so a case can pass several entries,
// another platform's or a malformed one.
std::string manifest_with(const std::string& version, const std::string& downloads) {
  return R"({"version":")" + version + R"(","downloads":{)" + downloads + "}}";
}

// The digest is in upper case on purpose, so that the manifest test can see it lower-cased.
const std::string kOwnEntry = R"(")" + std::string(PLATFORM) + R"(":{"url":"https://h.invalid/a.zip","sha256":"AB"})";

// An updater as start() leaves it, with the test holding the threads' end of its channel.
Updater updater_with_channel() {
  // Nothing is started here, so the events that poll() finds are those the test has sent.
  Updater updater;
  updater.receiver.emplace();
  return updater;
}

}  // namespace

TEST(ParseVersion, Rules) {
  // Surrounding white space and any number of leading v or V are dropped, then exactly three
  // numbers must follow, each with an optional plus sign. The largest is 4294967295, the limit of
  // 32 bits; one more is refused, not wrapped round. Spaces inside, suffixes and empty parts are
  // refused as well.
  struct Case { const char* text; std::optional<Version> version; } cases[] = {
      {"1.2.3", Version{1, 2, 3}},  {" V0.2.0 ", Version{0, 2, 0}}, {"vv1.0.0", Version{1, 0, 0}},
      {"+1.0.0", Version{1, 0, 0}}, {"1.+2.3", Version{1, 2, 3}},  {"4294967295.0.0", Version{4294967295u, 0, 0}},
      {"\t1.0.0\n", Version{1, 0, 0}},
      {"1.2", std::nullopt},        {"1.2.3.4", std::nullopt},    {"1.2.3-beta", std::nullopt},
      {"1.-2.3", std::nullopt},     {"4294967296.0.0", std::nullopt}, {"1..3", std::nullopt},
      {"1.2.", std::nullopt},       {"", std::nullopt},           {"v", std::nullopt},
      {"1.2. 3", std::nullopt},     {"+.1.1", std::nullopt},      {"x1.0.0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_version(c.text), c.version) << "'" << c.text << "'";
}

TEST(JudgeManifest, OffersOnlyNewerVersionsForThisPlatform) {
  // The rows depend on the version of this build: 0.1.0 is not offered and 0.1.1 is, so raising
  // the build's version means revising them. A version that cannot be parsed, or an entry without
  // a digest or with a url that is not a string, gives no offer. White space may follow the JSON,
  // other text may not.
  struct Case { std::string body; bool offered; } cases[] = {
      {manifest_with("0.1.0", kOwnEntry), false},   {manifest_with("v0.1.0", kOwnEntry), false},
      {manifest_with("0.0.9", kOwnEntry), false},   {manifest_with("0.1.1", kOwnEntry), true},
      {manifest_with("1.0.0", kOwnEntry), true},    {manifest_with(" V0.2.0 ", kOwnEntry), true},
      {manifest_with("vv1.0.0", kOwnEntry), true},  {manifest_with("+1.0.0", kOwnEntry), true},
      {manifest_with("1.2", kOwnEntry), false},     {manifest_with("1.2.3.4", kOwnEntry), false},
      {manifest_with("1.2.3-beta", kOwnEntry), false}, {manifest_with("1.-2.3", kOwnEntry), false},
      // Another platform's binary is never installed.
      {manifest_with("1.0.0", R"("other":{"url":"https://h.invalid/w.zip","sha256":"ab"})"), false},
      {manifest_with("1.0.0", "\"" + std::string(PLATFORM) + R"(":{"url":"https://h.invalid/w.zip"})"), false},
      {manifest_with("1.0.0", "\"" + std::string(PLATFORM) + R"(":{"url":5,"sha256":"ab"})"), false},
      {manifest_with("1.0.0", kOwnEntry) + " x", false},
      {manifest_with("1.0.0", kOwnEntry) + " \n", true},
  };
  for (const auto& c : cases) EXPECT_EQ(judge_manifest(c.body).has_value(), c.offered) << c.body;
  // The first entry for the platform wins; its digest is lower-cased.
  const auto offer = judge_manifest(manifest_with("2.0.0", kOwnEntry + "," + "\"" + std::string(PLATFORM) +
                                                                R"(":{"url":"https://h.invalid/b.zip","sha256":"cd"})"));
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->entry, (DownloadEntry{"https://h.invalid/a.zip", "ab"}));
}

TEST(UpdateNotice, OneCleanLine) {
  Manifest manifest;
  manifest.version = " V0.2.0 ";
  manifest.protocol = 3;
  manifest.notes = "javítások\n\x1b[2Jés még\r";  // the escape goes, the harmless text stays
  // The version is printed as it came, spaces and V included, with no tidying. Line breaks and the
  // escape character are dropped from the notes, so a manifest can neither add lines nor send
  // commands to the terminal.
  EXPECT_EQ(update_notice(manifest), "Új verzió érhető el: v V0.2.0  (protokoll v3) — javítások[2Jés még\n");
}

TEST(UpdaterPoll, ProgressThenDoneInOnePoll) {
  Updater updater = updater_with_channel();
  // Set by hand because no Available event comes first in this test.
  updater.entry = DownloadEntry{"https://h.invalid/a.zip", "ab"};
  updater.receiver->send(event::Progress{40});
  updater.receiver->send(event::Done{});
  // One poll takes both events, and the result reflects the last. Installed is reported once: the
  // next poll finds an empty channel and returns Nothing, while the state stays Ready.
  EXPECT_EQ(updater.poll(), PollResult::Installed);
  EXPECT_TRUE(std::holds_alternative<state::Ready>(updater.state));
  EXPECT_EQ(updater.poll(), PollResult::Nothing);
  EXPECT_TRUE(std::holds_alternative<state::Ready>(updater.state));
}

TEST(UpdaterPoll, EventsInOrder) {
  Updater updater = updater_with_channel();
  EXPECT_EQ(updater.poll(), PollResult::Nothing);
  // A failure before any offer leaves nothing to show.
  updater.receiver->send(event::Failed{});
  // The result still reports the failure, but with no entry to retry the state goes back to None
  // instead of Failed.
  EXPECT_EQ(updater.poll(), PollResult::Failed);
  EXPECT_TRUE(std::holds_alternative<state::None>(updater.state));

  updater.receiver->send(event::Available{"0.3.0", {"https://h.invalid/a.zip", "ab"}});
  // A later offer replaces the earlier one in both the state and the entry, so the version shown
  // and the file to be downloaded stay together.
  updater.receiver->send(event::Available{"0.4.0", {"https://h.invalid/b.zip", "cd"}});
  EXPECT_EQ(updater.poll(), PollResult::Nothing);
  ASSERT_TRUE(std::holds_alternative<state::Available>(updater.state));
  EXPECT_EQ(std::get<state::Available>(updater.state).version, "0.4.0");
  EXPECT_EQ(updater.entry->url, "https://h.invalid/b.zip");

  updater.receiver->send(event::Progress{0});
  updater.receiver->send(event::Progress{43});
  EXPECT_EQ(updater.poll(), PollResult::Nothing);
  // Of several progress events in one poll, the last one counts.
  EXPECT_EQ(std::get<state::Downloading>(updater.state).percent, 43u);

  // The last of Done and Failed taken in one poll decides.
  updater.receiver->send(event::Done{});
  updater.receiver->send(event::Failed{});
  EXPECT_EQ(updater.poll(), PollResult::Failed);
  EXPECT_TRUE(std::holds_alternative<state::Failed>(updater.state));

  // An updater that was never started has no receiver, and polling it is harmless.
  Updater no_channel;
  EXPECT_EQ(no_channel.poll(), PollResult::Nothing);
}

TEST(Updater, WithoutAHostNothingIsChecked) {
  Updater updater = Updater::start(Config{});
  // The channel exists even when there is no host to ask, so callers can poll in the same way.
  ASSERT_TRUE(updater.receiver);
  EXPECT_TRUE(std::holds_alternative<state::None>(updater.state));
  EXPECT_FALSE(updater.entry);
  // The check would have sent from its own thread; the body itself returns at once.
  check_thread(*updater.receiver, Config{});
  // The body ran on the test's own thread, so anything it sent would already be in the channel and
  // no waiting is needed.
  EXPECT_EQ(updater.poll(), PollResult::Nothing);
  EXPECT_TRUE(std::holds_alternative<state::None>(updater.state));
}

TEST(Config, ForThisBuildRecordsTheExecutableNow) {
  const Config config = Config::for_this_build();
  EXPECT_EQ(config.exe_path, running_executable());
#ifdef _WIN32
  EXPECT_EQ(config.exe_path.filename(), "update_tests.exe");
#else
  EXPECT_EQ(config.exe_path.filename(), "update_tests");
#endif
  EXPECT_FALSE(config.temp_dir.empty());
  EXPECT_TRUE(config.extra_root_pem.empty()) << "only tests add trust";
}

TEST(Updater, ClickRules) {
  const auto temp = std::filesystem::path(QV_TEST_OUTPUT_DIR) / "update_click";
  // Files left by an earlier run are removed first.
  std::filesystem::remove_all(temp);
  std::filesystem::create_directories(temp);
  Updater updater = updater_with_channel();
  updater.config.temp_dir = temp;
  // Without an offer a click does nothing.
  updater.begin_download();
  EXPECT_TRUE(std::holds_alternative<state::None>(updater.state));

  // Nothing listens on this loopback port, so the download fails at once.
  const auto old_receiver = *updater.receiver;
  // The copy taken above shares its channel with the updater's receiver, which is how it can show
  // later that the channel was closed.
  updater.receiver->send(event::Available{"0.2.0", {"https://127.0.0.1:1/a.zip", "ab"}});
  updater.poll();
  updater.begin_download();
  EXPECT_EQ(std::get<state::Downloading>(updater.state).percent, 0u);
  EXPECT_TRUE(old_receiver.closed()) << "a late send of the check thread must be dropped";
  // A send into a closed channel reports false.
  EXPECT_FALSE(old_receiver.send(event::Available{"9.9.9", {}}));
  const auto download_receiver = *updater.receiver;
  updater.begin_download();  // ignored while downloading: the channel stays
  EXPECT_FALSE(download_receiver.closed());

  // Waits for the download thread's event by taking it straight from the channel. It is then sent
  // back, so that poll() can handle it as usual.
  const auto failed = updater.receiver->receive();
  ASSERT_TRUE(failed);
  EXPECT_TRUE(std::holds_alternative<event::Failed>(*failed));
  updater.receiver->send(*failed);
  EXPECT_EQ(updater.poll(), PollResult::Failed);
  EXPECT_TRUE(std::holds_alternative<state::Failed>(updater.state));
  // A retry starts again from 0 %.
  updater.begin_download();
  EXPECT_EQ(std::get<state::Downloading>(updater.state).percent, 0u);
  // Taking the retry's own event here keeps it from arriving after the state is set by hand below.
  EXPECT_TRUE(std::holds_alternative<event::Failed>(*updater.receiver->receive()));

  updater.state = state::Ready{};
  const auto ready_receiver = *updater.receiver;
  updater.begin_download();
  EXPECT_TRUE(std::holds_alternative<state::Ready>(updater.state));
  // Once an update is ready a click starts nothing, so the channel is not replaced either.
  EXPECT_FALSE(ready_receiver.closed());
}
