// The world file written off the game thread: the game hands over a snapshot (cheap to
// take, the edit map shares its columns) and a thread of the saver's own encodes it, lets
// the snapshot go (so the game's next changes copy no column) and writes the bytes aside,
// flushes and renames them over the file, one save at a time. A
// request made while a save runs waits for it; a newer request replaces a waiting one, so
// nothing older than the newest state is ever written after it. The game asks for the
// outcomes once a frame, and waits for them before it lets a world go.
// When no thread can be started (the system's limit reached), each save is written on the
// game thread when it starts, as a save on the spot: slower frames, never a lost world.
// A world grown past what the reader opens is not written at all: that save fails, and the
// last file that opens stays.
// Event-loop thread only, apart from the saver's own thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <thread>

#include "base/channel.hpp"
#include "game/save.hpp"

namespace game::saver {

// Puts a world file's bytes in place; true when the new file is there. On the saver's thread.
using Write = std::function<bool(const std::filesystem::path& path, std::span<const uint8_t> bytes)>;

// Starts the saver's thread running `body`; throws std::system_error when none can be had,
// as std::thread does. Tests give one that fails.
using StartThread = std::function<std::thread(std::function<void()> body)>;

// Saves whose outcome came back: written, or failed (the previous file then stands).
struct Outcomes {
  size_t saved = 0;
  size_t failed = 0;
};

class Saver {
 public:
  // The writer is save::write_file unless a test gives its own; so is the thread's start,
  // and the longest file written is the reader's cap unless a test gives its own.
  explicit Saver(Write write = {}, StartThread start_thread = {}, uint64_t max_bytes = save::MAX_FILE_BYTES);
  // Writes what was requested and not yet written, then stops the thread.
  ~Saver();
  Saver(Saver&& other) noexcept;
  Saver& operator=(Saver&& other) noexcept;  // this one's saves are finished first
  Saver(const Saver&) = delete;
  Saver& operator=(const Saver&) = delete;

  // Queues a save of `data` to `path`; never waits.
  void request(std::filesystem::path path, save::SaveData data);
  // The saves that ended since the last call, without waiting; a waiting save starts.
  Outcomes take_outcomes();
  // Waits until every requested save has ended; their outcomes not taken yet.
  Outcomes finish();
  // A save is running or waiting.
  bool busy() const { return running || waiting.has_value(); }

 private:
  struct Job {
    std::filesystem::path path;
    save::SaveData data;
  };
  void start(Job job);
  void count(bool saved, Outcomes& outcomes);
  void stop();
  bool has_writer() const { return worker.joinable() || on_game_thread.has_value(); }

  base::channel::Channel<Job> jobs;
  base::channel::Channel<bool> results;  // one per job taken: whether its file is in place
  std::optional<Job> waiting;  // the newest request made while another was running
  bool running = false;
  std::thread worker;
  // The writer, kept here when no thread could be started: saves are then written in start().
  std::optional<Write> on_game_thread;
  uint64_t max_bytes = save::MAX_FILE_BYTES;
};

}  // namespace game::saver
