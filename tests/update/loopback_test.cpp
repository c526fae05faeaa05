// The updater against a real HTTPS server on loopback: a throwaway authority, a server
// certificate for "localhost" and the test archives are made by https_server.py, which this
// fixture starts on an ephemeral port and stops. Run inside the test network namespace.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "base/sha256.hpp"
#include "update/controller.hpp"
#include "update/swap.hpp"

extern char** environ;

using namespace update;
namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& content, mode_t mode = 0644) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
  ::chmod(path.c_str(), mode);
}

std::string sha256_of(const fs::path& path) {
  const std::string bytes = read_file(path);
  return base::sha256::to_hex(
      base::sha256::digest({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}));
}

class Loopback : public testing::Test {
 protected:
  void SetUp() override {
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    root_ = fs::path(QV_TEST_OUTPUT_DIR) / "update_loopback" / name;
    fs::remove_all(root_);
    served_ = root_ / "served";
    temp_ = root_ / "tmp";
    exe_ = root_ / "game" / "quarvelle";
    fs::create_directories(served_);
    fs::create_directories(temp_);
    write_file(exe_, "#!/bin/sh\necho old > \"$(dirname \"$0\")/marker\"\n", 0775);
    start_server();
  }

  void TearDown() override {
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      int status = 0;
      ::waitpid(server_, &status, 0);
    }
  }

  void start_server() {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    std::string script = std::string(QV_UPDATE_TEST_DIR) + "/https_server.py";
    std::string folder = served_.string();
    std::string program = python, marker = QV_UPDATE_MARKER;
    char* argv[] = {program.data(), script.data(), folder.data(), marker.data(), nullptr};
    const int spawned = posix_spawnp(&server_, python.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ASSERT_EQ(spawned, 0) << "python3 is needed for the loopback tests";
    // The server prints its port once the certificates and archives are ready.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{out[0], POLLIN, 0};
      if (::poll(&ready, 1, 1000) <= 0) continue;
      char buffer[64];
      const ssize_t got = ::read(out[0], buffer, sizeof buffer);
      if (got <= 0) break;
      line.append(buffer, static_cast<size_t>(got));
    }
    ::close(out[0]);
    ASSERT_TRUE(line.starts_with("port ")) << "the test server did not start: '" << line << "'";
    port_ = std::stoi(line.substr(5));
  }

  Config config() const {
    Config config;
    config.host = "localhost:" + std::to_string(port_);
    config.extra_root_pem = read_file(served_ / "ca.pem");
    config.temp_dir = temp_;
    config.exe_path = exe_;
    // A loaded test machine may be slow to shake hands; the game's own 3 s is not under test.
    config.check_timeout_ms = 30000;
    return config;
  }

  std::string url(const std::string& path) const { return "https://localhost:" + std::to_string(port_) + "/" + path; }

  void write_manifest(const std::string& version, const std::string& archive) {
    write_file(served_ / "manifest.json",
               R"({"version":")" + version + R"(","protocol":4,"notes":"gyorsabb\u001b[0m",
                   "downloads":{"win64":{"url":"https://localhost/w.zip","sha256":"00"},
                                ")" + std::string(PLATFORM) + R"(":{"url":")" + url(archive) +
                   R"(","sha256":")" + sha256_of(served_ / archive) + R"("}}})");
  }

  std::vector<Event> check(const Config& config) {
    base::channel::Channel<Event> channel;
    testing::internal::CaptureStderr();  // the notice of an offer
    check_thread(channel, config);
    testing::internal::GetCapturedStderr();
    auto events = channel.take_all();
    return {events.begin(), events.end()};
  }

  struct Outcome {
    bool swapped = false;
    std::vector<std::string> events;  // "43", "100", "done"
  };
  Outcome download(const std::string& path, const Config& config, std::string sha256 = "") {
    if (sha256.empty()) {
      const auto file = served_ / fs::path(path).filename();
      sha256 = sha256_of(file);
    }
    base::channel::Channel<Event> channel;
    Outcome outcome;
    outcome.swapped = download_and_swap(DownloadEntry{url(path), sha256}, channel, config);
    for (const Event& event : channel.take_all()) {
      if (auto* progress = std::get_if<event::Progress>(&event)) outcome.events.push_back(std::to_string(progress->percent));
      else if (std::holds_alternative<event::Done>(event)) outcome.events.push_back("done");
      else outcome.events.push_back("other");
    }
    return outcome;
  }

  fs::path working_folder() const { return temp_ / ("quarvelle_update_" + std::to_string(::getpid())); }
  std::string exe_text() const { return read_file(exe_); }
  bool exe_is_old() const { return exe_text().find("echo old") != std::string::npos; }

  fs::path root_, served_, temp_, exe_;
  pid_t server_ = 0;
  int port_ = 0;
};

using Events = std::vector<std::string>;

TEST_F(Loopback, StartOffersANewerVersion) {
  write_manifest("0.2.0", "game.zip");
  testing::internal::CaptureStderr();
  Updater updater = Updater::start(config());
  for (int i = 0; i < 4000 && !std::holds_alternative<state::Available>(updater.state); ++i) {
    updater.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string notice = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(std::holds_alternative<state::Available>(updater.state));
  EXPECT_EQ(std::get<state::Available>(updater.state).version, "0.2.0");
  ASSERT_TRUE(updater.entry);
  EXPECT_EQ(updater.entry->url, url("game.zip"));
  EXPECT_EQ(notice, "Új verzió érhető el: v0.2.0 (protokoll v4) — gyorsabb[0m\n");
}

TEST_F(Loopback, NoOfferWithoutTrustOrNewerVersion) {
  write_manifest("0.2.0", "game.zip");
  ASSERT_EQ(check(config()).size(), 1u);

  Config wrong_name = config();  // the certificate names localhost only
  wrong_name.host = "127.0.0.1:" + std::to_string(port_);
  EXPECT_TRUE(check(wrong_name).empty());
  Config unknown_authority = config();
  unknown_authority.extra_root_pem = read_file(served_ / "other_ca.pem");
  EXPECT_TRUE(check(unknown_authority).empty());
  Config system_roots_only = config();
  system_roots_only.extra_root_pem.clear();
  EXPECT_TRUE(check(system_roots_only).empty());
  Config no_server = config();
  no_server.host = "localhost:1";
  EXPECT_TRUE(check(no_server).empty());

  write_manifest("0.1.0", "game.zip");
  EXPECT_TRUE(check(config()).empty());
  fs::remove(served_ / "manifest.json");  // an error status
  EXPECT_TRUE(check(config()).empty());
}

TEST_F(Loopback, ManifestBodyIsCapped) {
  write_file(served_ / "manifest.json",
             R"({"version":"1.0.0","notes":")" + std::string(70000, 'n') + R"(","downloads":{")" +
                 std::string(PLATFORM) + R"(":{"url":"https://localhost/a.zip","sha256":"00"}}})");
  EXPECT_TRUE(check(config()).empty());
  Config larger = config();
  larger.max_manifest_bytes = 1 << 20;
  EXPECT_EQ(check(larger).size(), 1u);
  // A deep document is turned away by the reader, not by the stack.
  write_file(served_ / "manifest.json", std::string(30000, '[') + std::string(30000, ']'));
  EXPECT_TRUE(check(config()).empty());
}

// The steps a download of `size` bytes reports: one as each 64 KiB block is taken, the
// share of the whole rounded down and held under 100 until the archive has been checked.
Events progress_steps(uint64_t size) {
  constexpr uint64_t block = 65536;
  Events steps;
  uint64_t last = 0;
  for (uint64_t done = std::min(block, size);; done = std::min(done + block, size)) {
    const uint64_t percent = std::min<uint64_t>(done * 100 / size, 99);
    if (percent != last) steps.push_back(std::to_string(percent));
    last = percent;
    if (done == size) break;
  }
  steps.insert(steps.end(), {"100", "done"});
  return steps;
}

TEST_F(Loopback, ProgressStepsThenSwap) {
  // The archive is 150,000 bytes unless the build's program alone is larger.
  ASSERT_EQ(progress_steps(150000), (Events{"43", "87", "99", "100", "done"}));
  const Outcome outcome = download("body.zip", config());
  EXPECT_TRUE(outcome.swapped);
  EXPECT_EQ(outcome.events, progress_steps(fs::file_size(served_ / "body.zip")));
  EXPECT_NE(exe_text().find("marker=small"), std::string::npos);
  EXPECT_FALSE(fs::exists(working_folder()));
}

TEST_F(Loopback, WithoutContentLengthOnlyTheEnd) {
  // The digest in upper case matches the lower-case one.
  std::string upper = sha256_of(served_ / "body.zip");
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const Outcome outcome = download("nolength/body.zip", config(), upper);
  EXPECT_TRUE(outcome.swapped);
  EXPECT_EQ(outcome.events, (Events{"100", "done"}));
}

TEST_F(Loopback, WrongDigestUnpacksNothing) {
  const Outcome outcome = download("game.zip", config(), std::string(64, 'a'));
  EXPECT_FALSE(outcome.swapped);
  for (const auto& event : outcome.events) EXPECT_TRUE(event != "100" && event != "done") << event;
  EXPECT_TRUE(exe_is_old());
  EXPECT_FALSE(fs::exists(working_folder()));
  EXPECT_FALSE(download("game.zip", config(), sha256_of(served_ / "game.zip").substr(0, 63)).swapped);
}

TEST_F(Loopback, StalledBodyFailsThenARetryWorks) {
  Config impatient = config();
  impatient.stall_seconds = 2;
  const Outcome stalled = download("stallonce/game.zip", impatient);
  EXPECT_FALSE(stalled.swapped);
  EXPECT_TRUE(exe_is_old());
  EXPECT_FALSE(fs::exists(working_folder()));
  const Outcome retried = download("stallonce/game.zip", impatient);
  EXPECT_TRUE(retried.swapped);
  EXPECT_EQ(retried.events.back(), "done");
}

TEST_F(Loopback, SizeCapAndHttpsOnly) {
  Config small = config();
  small.max_download_bytes = 100000;
  EXPECT_FALSE(download("game.zip", small).swapped);             // refused by its content-length
  EXPECT_FALSE(download("nolength/game.zip", small).swapped);    // stopped as it passes the cap
  EXPECT_FALSE(download("redirect-http/game.zip", config()).swapped);
  EXPECT_FALSE(download("missing/game.zip", config()).swapped);  // 404
  base::channel::Channel<Event> channel;
  EXPECT_FALSE(download_and_swap({"http://localhost:" + std::to_string(port_) + "/game.zip", sha256_of(served_ / "game.zip")},
                                 channel, config()));
  EXPECT_TRUE(exe_is_old());
  EXPECT_TRUE(download("game.zip", config()).swapped);
}

TEST_F(Loopback, HostileArchives) {
  // ".." entries are refused by the extractor: nothing lands outside, and the update fails.
  EXPECT_FALSE(download("dotdot.zip", config()).swapped);
  EXPECT_FALSE(fs::exists(temp_ / "escaped.txt"));
  EXPECT_FALSE(fs::exists(working_folder() / "escaped.txt"));
  // A file written through a link to a folder outside is refused too.
  EXPECT_FALSE(download("linkdir.zip", config()).swapped);
  EXPECT_FALSE(fs::exists(served_ / "outside" / "planted"));
  // Only dot files: nothing to install.
  EXPECT_FALSE(download("dots.zip", config()).swapped);
  EXPECT_TRUE(exe_is_old());
  // The largest member a data file, a program for another processor or for Windows: refused,
  // and the game is as it was.
  for (const char* archive : {"data.zip", "aarch64.zip", "pe.zip"}) {
    const Outcome outcome = download(archive, config());
    EXPECT_FALSE(outcome.swapped) << archive;
    EXPECT_TRUE(exe_is_old()) << archive;
    EXPECT_FALSE(fs::exists(old_exe_path(exe_))) << archive;
    EXPECT_FALSE(fs::exists(working_folder())) << archive;
    for (const auto& event : outcome.events) EXPECT_NE(event, "done") << archive;
  }
  // An absolute member refuses the whole archive, wherever it would have landed.
  EXPECT_FALSE(download("absolute.zip", config()).swapped);
  EXPECT_FALSE(fs::exists(served_ / "absolute"));
  EXPECT_TRUE(exe_is_old());
  // A link to a big file elsewhere is passed over for the real file.
  EXPECT_TRUE(download("symlink.zip", config()).swapped);
  EXPECT_NE(exe_text().find("marker=linked"), std::string::npos);
  EXPECT_FALSE(fs::is_symlink(exe_));
}

// A killed run with the same process id leaves its folder behind: cleared, and the update
// goes on. Another user's folder at the name is never used, nor touched.
TEST_F(Loopback, LeftoverWorkingFolderIsClearedAndAPlantedOneRefused) {
  write_file(working_folder() / "update.zip", "left by a killed run");
  write_file(working_folder() / "unpacked" / "quarvelle", "half unpacked");
  EXPECT_TRUE(download("game.zip", config()).swapped);
  EXPECT_FALSE(fs::exists(working_folder()));
  if (::geteuid() != 0) return;  // only root can hand a folder to someone else
  write_file(exe_, "#!/bin/sh\necho old\n", 0775);
  write_file(working_folder() / "update.zip", "planted");
  ASSERT_EQ(::chown(working_folder().c_str(), 4242, 4242), 0);
  EXPECT_FALSE(download("game.zip", config()).swapped);
  EXPECT_EQ(read_file(working_folder() / "update.zip"), "planted");
  EXPECT_TRUE(exe_is_old());
}

// The cap is the largest size allowed, with or without a content-length.
TEST_F(Loopback, DownloadOfExactlyTheCapSwaps) {
  Config exact = config();
  exact.max_download_bytes = fs::file_size(served_ / "game.zip");
  EXPECT_TRUE(download("game.zip", exact).swapped);
  write_file(exe_, "#!/bin/sh\necho old\n", 0775);
  EXPECT_TRUE(download("nolength/game.zip", exact).swapped);
  write_file(exe_, "#!/bin/sh\necho old\n", 0775);
  Config one_less = exact;
  one_less.max_download_bytes -= 1;
  EXPECT_FALSE(download("game.zip", one_less).swapped);
  EXPECT_FALSE(download("nolength/game.zip", one_less).swapped);
  EXPECT_TRUE(exe_is_old());
}

TEST_F(Loopback, FullUpdateSwapsAndRelaunches) {
  const Outcome outcome = download("game.zip", config());
  ASSERT_TRUE(outcome.swapped);
  EXPECT_EQ(outcome.events.back(), "done");
  // The 3 MB program, not the 1 MB data file or the larger dot file beside it.
  EXPECT_EQ(fs::file_size(exe_), 3'000'000u);
  struct stat info {};
  ASSERT_EQ(::stat(exe_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0775u);
  EXPECT_NE(read_file(old_exe_path(exe_)).find("echo old"), std::string::npos);
  EXPECT_FALSE(fs::exists(working_folder()));

  ASSERT_TRUE(relaunch(exe_));
  const fs::path marker = exe_.parent_path() / "marker";
  for (int i = 0; i < 500 && read_file(marker).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(read_file(marker), "new\n");
  cleanup_old_exe(exe_);
  EXPECT_FALSE(fs::exists(old_exe_path(exe_)));
}

}  // namespace
