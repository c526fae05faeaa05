// The autosave of a long-played world, split between the game thread and the saver's.
// An App in a world of N edits (no window: the save needs none) saves as the frame does
// every ten seconds, and the player digs once in an edited column while the file is
// written. Three layouts of the edits: 0, a dug-out area far from the start (256 x 256
// blocks, layer under layer: 256 columns, thousands of edits each); 1, edits spread
// thinly over many columns (a few dozen each); 2, a quarry of whole columns dug from the
// sky to the bottom (65,536 edits each, the most a column holds), the player digging in
// one of them: the ends of what digging and building leave; 3, one cell a slice and 16 a
// column, the columns 64 apart along z; 4, one edit a column (a torch every 16 blocks)
// over 1,000 columns along x and as many along z as the edits need: the spread ones.
//
// BM_AutosaveMainThread/<edits>/<layout>: the time is the game thread's wall time of
// App::save_current (the snapshot and the hand-over), main_cpu_ms its CPU time and
// main_max_ms the longest of the rounds (dig_max_ms likewise for the dig). dig_ms
// (dig_cpu_ms its CPU time) is a dig right after it, while the saver still holds the
// snapshot: the dug column and its run, shared with the snapshot, are copied then.
// take_ms is the frame's taking of the outcome once the file is written. worker_ms is the
// wall time from the hand-over to the outcome: the saver's encoding, writing, flushing
// and renaming (what the game thread paid before), write_ms the writing, flushing and
// renaming alone, file_mb the file's size. The CPU column is the game thread's over the
// whole round, the bench's own waiting for the outcome included. Run it in a network
// namespace: the App hosts its world.
//
// BM_OpenWorld/<edits>/<layout>: the world of the same edits left for the title and opened
// again as the title's click does (App::open_world, then the title's frames until the world
// is entered: the last save of the world left is waited for, the file read and its edits
// taken in off the frame, the world before let go), the time the longest of those frames
// on the game thread; open_max_ms the longest frame of all the rounds, frame_cpu_ms the
// most CPU time of one frame (which a loaded machine's waits for a core leave out),
// open_cpu_ms the game thread's CPU time from the click to the world entered, every frame
// together, and open_wall_ms that wall time, the frames and the loader's work; leave_ms
// App::leave_world (the last save handed over) and leave_cpu_ms its CPU time;
// resident_mib the process's resident memory once the world is open again, the world
// before let go.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "app_bench.hpp"
#include "base/file_safety.hpp"
#include "game/save.hpp"
#include "game/saver.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t WORLD_SEED = 20261217;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Edit i of a world laid out as `layout` says; the first edit of both is in the column the
// player digs in.
voxel::world::WorldEdit edit_at(int32_t i, int64_t layout) {
  if (layout == 0) {
    // Stone dug out far from the start, 256 x 256 cells a layer, from y 60 down.
    return {8192 + i % 256, 60 - i / 65536, 8192 + (i / 256) % 256, voxel::block::AIR};
  }
  if (layout == 2) {
    // Whole columns, six along x, row after row.
    const int32_t column = i / 65536;
    return {16 * (512 + column % 6) + i % 16, 255 - (i / 256) % 256, 16 * (512 + column / 6) + (i / 16) % 16,
            voxel::block::AIR};
  }
  if (layout == 3) {
    const int32_t column = i / 16, slice = i % 16;
    const int32_t cx = column % 500, cz = column / 500 * 64;
    return {cx * 16 + slice, 40 + column % 50, cz * 16 + slice * 7 % 16, static_cast<uint8_t>(1 + column % 80)};
  }
  if (layout == 4) return {i % 1000 * 16 + 8, 64 + i % 3, i / 1000 * 16 + 8, voxel::block::TORCH};
  return {i % 211 - 105, 40 + i % 97, i / 211 * 3 - 70, static_cast<uint8_t>(i % 83)};
}

struct SavedWorld {
  app_bench::BenchPlatform platform;
  std::unique_ptr<app::App> app;
  std::shared_ptr<std::atomic<double>> write_ms = std::make_shared<std::atomic<double>>(0.0);

  SavedWorld(int32_t edits, int64_t layout) {
    app_bench::isolate("quarvelle_autosave_bench");
    app = std::make_unique<app::App>(platform, game::config::Settings{},
                                     std::vector<game::config::WorldEntry>{{WORLD_SEED, 0, false}});
    app->start_world(0);
    for (int32_t i = 0; i < edits; ++i) {
      const voxel::world::WorldEdit e = edit_at(i, layout);
      app->edits.set(e.x, e.y, e.z, e.block);
    }
    app->saver = game::saver::Saver([timed = write_ms](const std::filesystem::path& path,
                                                       std::span<const uint8_t> bytes) {
      const Clock::time_point start = Clock::now();
      const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      const bool saved = base::file_safety::write_replacing(path, text).in_place;
      timed->store(ms_since(start));
      return saved;
    });
  }
};

void BM_AutosaveMainThread(benchmark::State& state) {
  const auto edits = static_cast<int32_t>(state.range(0));
  SavedWorld world(edits, state.range(1));
  app::App& a = *world.app;
  const voxel::world::WorldEdit dig = edit_at(0, state.range(1));
  double main_max_ms = 0.0, dig_max_ms = 0.0;
  double main_cpu_ms = 0.0, dig_ms = 0.0, dig_cpu_ms = 0.0, take_ms = 0.0, worker_ms = 0.0, write_ms = 0.0;
  uint8_t block = 1;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const double cpu_start = app_bench::thread_cpu_seconds();
    a.save_current();
    main_cpu_ms += (app_bench::thread_cpu_seconds() - cpu_start) * 1000.0;
    const double main_ms = ms_since(start);
    main_max_ms = std::max(main_max_ms, main_ms);
    state.SetIterationTime(main_ms / 1000.0);

    const Clock::time_point dug = Clock::now();
    const double dig_cpu_start = app_bench::thread_cpu_seconds();
    a.edits.set(dig.x, dig.y, dig.z, block);
    dig_cpu_ms += (app_bench::thread_cpu_seconds() - dig_cpu_start) * 1000.0;
    dig_ms += ms_since(dug);
    dig_max_ms = std::max(dig_max_ms, ms_since(dug));
    block = block == 1 ? 2 : 1;

    // The frames go on until the saver tells its outcome.
    double taken = 0.0;
    while (a.saver.busy()) {
      const Clock::time_point frame = Clock::now();
      a.take_save_outcomes();
      taken = ms_since(frame);
      if (a.saver.busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker_ms += ms_since(start);
    take_ms += taken;
    write_ms += world.write_ms->load();
    if (a.toast) state.SkipWithError("the save failed");
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["main_cpu_ms"] = main_cpu_ms / n;
  state.counters["main_max_ms"] = main_max_ms;
  state.counters["dig_max_ms"] = dig_max_ms;
  state.counters["dig_ms"] = dig_ms / n;
  state.counters["dig_cpu_ms"] = dig_cpu_ms / n;
  state.counters["take_ms"] = take_ms / n;
  state.counters["worker_ms"] = worker_ms / n;
  state.counters["write_ms"] = write_ms / n;
  state.counters["file_mb"] =
      static_cast<double>(std::filesystem::file_size(game::save::save_path(WORLD_SEED))) / (1024.0 * 1024.0);
}
BENCHMARK(BM_AutosaveMainThread)
    ->ArgsProduct({{100'000, 680'658, 2'000'000}, {0, 1, 2, 3, 4}})
    ->ArgNames({"edits", "layout"})
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

void BM_OpenWorld(benchmark::State& state) {
  SavedWorld world(static_cast<int32_t>(state.range(0)), state.range(1));
  app::App& a = *world.app;
  double open_max_ms = 0.0, frame_cpu_ms = 0.0, leave_ms = 0.0, leave_cpu_ms = 0.0, open_cpu_ms = 0.0;
  double open_wall_ms = 0.0, resident = 0.0;
  for (auto _ : state) {
    const Clock::time_point left = Clock::now();
    const double leave_cpu_start = app_bench::thread_cpu_seconds();
    a.leave_world();
    leave_cpu_ms += (app_bench::thread_cpu_seconds() - leave_cpu_start) * 1000.0;
    leave_ms += ms_since(left);
    // The click, then the title's frames until the world is in.
    const Clock::time_point clicked = Clock::now();
    double longest_ms = 0.0;
    const auto frame = [&](const std::function<void()>& body) {
      const Clock::time_point start = Clock::now();
      const double cpu_start = app_bench::thread_cpu_seconds();
      body();
      const double cpu_ms = (app_bench::thread_cpu_seconds() - cpu_start) * 1000.0;
      open_cpu_ms += cpu_ms;
      frame_cpu_ms = std::max(frame_cpu_ms, cpu_ms);
      longest_ms = std::max(longest_ms, ms_since(start));
    };
    frame([&] { a.open_world(0); });
    while (!a.in_world) {
      frame([&] { a.redraw(); });
      if (!a.in_world) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    open_wall_ms += ms_since(clicked);
    resident = std::max(resident, app_bench::resident_mib());
    open_max_ms = std::max(open_max_ms, longest_ms);
    state.SetIterationTime(longest_ms / 1000.0);
    if (a.edits.size() != static_cast<size_t>(state.range(0))) state.SkipWithError("the world lost edits");
    if (a.save_lost) state.SkipWithError("the last save failed");
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["open_max_ms"] = open_max_ms;
  state.counters["frame_cpu_ms"] = frame_cpu_ms;
  state.counters["open_cpu_ms"] = open_cpu_ms / n;
  state.counters["open_wall_ms"] = open_wall_ms / n;
  state.counters["resident_mib"] = resident;
  state.counters["leave_ms"] = leave_ms / n;
  state.counters["leave_cpu_ms"] = leave_cpu_ms / n;
}
BENCHMARK(BM_OpenWorld)
    ->ArgsProduct({{680'658, 2'000'000}, {0, 1, 2, 3, 4}})
    ->ArgNames({"edits", "layout"})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
