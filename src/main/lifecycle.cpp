// The world's life: opening a listed world, creating one, switching its mode, the reset
// of every world-scoped field, saving, leaving it for the title screen and the world
// list's pages; also the local chests and the items thrown into the world.
#include <algorithm>
#include <filesystem>

#include "base/heap.hpp"
#include "main/app.hpp"
#include "main/lan_rules.hpp"
#include "main/play_rules.hpp"
#include "voxel/structures.hpp"

namespace app {

namespace {

constexpr float SWING_SECONDS = 0.28f;
constexpr std::chrono::seconds SAVE_FAILURE_REPEAT{60};
constexpr const char* SAVE_FAILED_BANNER = "NEM SIKERÜLT MENTENI!";
constexpr const char* DAMAGED_WORLD_BANNER = "A VILÁGFÁJL SÉRÜLT, FÉLRETETTÜK.";

ChestKey key_of(const voxel::world::Cell& c) { return {c.x, c.y, c.z}; }
voxel::world::Cell cell_of_key(const ChestKey& k) { return {k[0], k[1], k[2]}; }

}  // namespace

void App::reset_world(uint64_t new_seed, bool new_adventure) {
  // A save of the world before ends first: its file is complete before another world
  // can write, and its outcome belongs to the world that was left.
  take_left_saves(true);
  seed = new_seed;
  adventure = new_adventure;
  world = voxel::world::World(new_seed);
  {
    voxel::stream::ChunkStreamer fresh(new_seed, settings.view_distance);
    std::swap(streamer, fresh);
  }
  water = voxel::water::WaterSim{};
  pings.clear();
  if (chunk_renderer) chunk_renderer->clear_meshes();
  player = game::player::Player::at_start(new_seed);
  day_clock = 0.0f;
  interact = game::interact::Interact{};
  particles = gfx::particles::Particles{};
  animals = game::animals::Animals::starters(new_seed);
  carts = game::carts::Carts::from_seed(new_seed);
  monsters = game::monsters::Monsters(new_seed);
  inventory = game::inventory::Inventory::with_starter_kit(new_adventure);
  furnace_job.reset();
  walk_phase = 0.0f;
  home_charge.reset();
  third_person = false;
  edits.clear();
  relight_due.clear();
  autosave_timer = autosave_period();
  mode = game::modes::GameMode{};
  host.reset();
  guest.reset();
  pose_timer = 0.0f;
  snapshot_timer = 0.0f;
  remote_poses.clear();
  animal_snapshot.clear();
  monster_snapshot.clear();
  voice.reset();
  drops.clear();
  next_drop_id = 1;
  chests.clear();
  open_chest.reset();
  toast.reset();
  sleeping = false;
  sleepers.clear();
  portal_cooldown = 0.0f;
  swim_level = 0.0f;
  quick_banners.clear();
  chat_open = false;
  chat_input.clear();
  chat_lines.clear();
  chosen_prize = 0;
  race = false;
  win_banner.reset();
  fireworks_left = 0.0f;
  next_firework = 0.0f;
  fireworks.clear();
  save_blocked = false;
  save_failure_shown.reset();
  // What the last world held goes back to the system, not only to the C library.
  base::heap::give_back();
}

void App::apply_save(game::save::SaveData data) {
  day_clock = data.clock;
  if (finite(data.position)) player.position = data.position;
  if (std::isfinite(data.yaw)) player.yaw = data.yaw;
  if (std::isfinite(data.pitch)) player.pitch = data.pitch;
  if (std::isfinite(data.food)) player.food = data.food;
  if (std::isfinite(data.health)) player.health = data.health;
  inventory = std::move(data.inventory);
  animals = merge_animals(data.animals, std::move(animals));
  if (!data.carts.empty()) carts = game::carts::Carts::from_saved(data.carts);
  edits = std::move(data.edits);
  chests.clear();
  for (const auto& [cell, slots] : data.chests) chests[key_of(cell)] = slots;
}

void App::start_world(size_t index) {
  if (index >= worlds.size()) return;
  const game::config::WorldEntry entry = worlds[index];
  opening.reset();
  take_left_saves(true);  // the file is read once the world before has written its last
  enter_world(entry, game::save::load(entry.seed));
}

void App::open_world(size_t index) {
  if (index >= worlds.size() || opening) return;
  joining.reset();  // the world opened wins over a join still under way
  opening.emplace();
  opening->entry = worlds[index];
}

void App::open_step() {
  take_left_saves();
  if (!opening) return;
  if (!opening->load) {
    // The file is read once the world before has written its last: it opens what that saved.
    if (saver.busy()) return;
    opening->load.emplace(game::save::save_path(opening->entry.seed), opening->entry.seed);
  }
  std::optional<game::save::Loaded> loaded = opening->load->take();
  if (!loaded) return;
  const game::config::WorldEntry entry = opening->entry;
  opening.reset();
  enter_world(entry, std::move(*loaded));
}

void App::enter_world(const game::config::WorldEntry& entry, game::save::Loaded loaded) {
  joining.reset();  // the world opened wins over a join still under way
  reset_world(entry.seed, entry.adventure);
  if (loaded.data) apply_save(std::move(*loaded.data));
  // A damaged file is moved aside by the loader; one that could not be must not have the
  // fresh world written over it.
  save_blocked = !loaded.may_save();
  host_world(entry.icon);
  in_world = true;
  set_overlay(Overlay::None);
  frame_clock = platform.now();
  // The player finds a fresh world where their own was: say why, and that it is kept.
  if (loaded.found == game::save::Found::KeptAside) show_toast(DAMAGED_WORLD_BANNER);
}

void App::new_world() {
  if (worlds.size() >= MAX_WORLDS) return;
  audio.play(audio::sound::DING);
  const uint8_t icon = static_cast<uint8_t>(worlds.size());
  worlds.push_back({new_world_seed(std::chrono::system_clock::now()), icon, false});
  game::config::save_worlds(worlds);
  title_page = title_pages(worlds.size()) - 1;
}

void App::toggle_world_mode(size_t index) {
  if (index >= worlds.size()) return;
  worlds[index].adventure = !worlds[index].adventure;
  game::config::save_worlds(worlds);
  audio.play(audio::sound::CLICK);
}

void App::shift_world_page(int32_t delta) {
  const int32_t pages = static_cast<int32_t>(title_pages(worlds.size()));
  const int32_t page = (static_cast<int32_t>(title_page) + delta) % pages;
  title_page = static_cast<size_t>(page < 0 ? page + pages : page);
}

game::save::SaveData App::save_data() const {
  game::save::SaveData data;
  data.clock = day_clock;
  data.position = player.position;
  data.yaw = player.yaw;
  data.pitch = player.pitch;
  data.food = player.food;
  data.health = player.health;
  // The grid and the held stack are folded into a copy, so nothing on the cursor is lost
  // and the live inventory stays as it is.
  data.inventory = inventory;
  for (const auto& [item, count] : data.inventory.return_floating()) {
    (void)data.inventory.add_lossless(item, count);
  }
  for (const game::animals::Animal& a : animals.animals) data.animals.push_back(a.to_spawn());
  data.carts = carts.snapshot();
  data.edits = edits;
  for (const auto& [key, slots] : chests) data.chests[cell_of_key(key)] = slots;
  return data;
}

bool App::save_current() {
  if (!in_world || guest) return true;  // the title world is never saved; a guest saves nothing
  // A blocked world is not saved either, so what is played is lost the same way.
  if (save_blocked) {
    show_save_failure();
    return false;
  }
  saver.request(game::save::save_path(seed), save_data());
  return true;
}

void App::show_save_failure() {
  const std::chrono::nanoseconds now = platform.now();
  if (save_failure_shown && now - *save_failure_shown < SAVE_FAILURE_REPEAT) return;
  save_failure_shown = now;
  show_toast(SAVE_FAILED_BANNER);
}

void App::take_save_outcomes() {
  if (saver.take_outcomes().failed > 0) show_save_failure();
}

bool App::finish_saves() {
  if (saver.finish().failed == 0) return true;
  show_save_failure();
  return false;
}

void App::take_left_saves(bool wait) {
  const game::saver::Outcomes outcomes = wait ? saver.finish() : saver.take_outcomes();
  if (!left_saves) return;
  if (outcomes.failed > 0) {
    show_save_failure();
    save_lost = true;
  }
  if (saver.busy()) return;
  left_saves = false;
  // The last save's copy is let go; a caller that waited lets a whole world go next.
  if (!wait) base::heap::give_back();
}

bool App::save_and_wait() {
  const bool handed = save_current();
  const bool saved = finish_saves() && handed;
  if (!saved) save_lost = true;
  return saved;
}

void App::leave_world() {
  // Written while the title goes on: a failure shows there (take_left_saves), and the
  // run's end says it again.
  if (!save_current()) save_lost = true;
  left_saves = saver.busy();
  // A lost game may have been a hostile host's, or stopped mid-join: the title shows only
  // a world whose game ended well, and what a lost one took goes back.
  const bool lost = guest && !guest->connected;
  host.reset();
  guest.reset();
  if (lost) {
    edits.clear();
    relight_due.clear();
    world = voxel::world::World(seed);
    voxel::stream::ChunkStreamer fresh(seed, settings.view_distance);
    std::swap(streamer, fresh);
    if (chunk_renderer) chunk_renderer->clear_meshes();
  }
  voice.reset();
  audio.set_mic(false);
  quick_banners.clear();
  chat_open = false;
  chat_input.clear();
  chat_lines.clear();
  in_world = false;
  // Back to the bag first, so the craft grid and the held stack are not left floating.
  if (overlay != Overlay::None) set_overlay(Overlay::None);
  overlay = Overlay::None;
  look_screen = false;
  home_charge.reset();
  attack = false;
  use_held = false;
  attack_clicked = false;
  use_clicked = false;
  input = game::player::MoveInput{};
  set_cursor_grab(false);
  listener.tick(own_port);
  base::heap::give_back();  // the saves' copies and the session's buffers are let go
}

void App::leave_lost_game() {
  const bool mid_join = guest && guest->lost_mid_join();
  leave_world();
  if (mid_join) {
    join_failed(net::session::JoinError{net::session::JoinError::Failed{}});
  } else {
    audio.play(audio::sound::HURT_TONE);
  }
}

void App::drop_apple(Vec3 centre) {
  game::drops::DroppedItem apple;
  apple.id = next_drop_id;
  apple.count = 1;
  apple.position = centre;
  apple.velocity = {0.0f, 1.5f, 0.0f};
  apple.item = game::items::Item::apple();
  add_live_drop(drops, apple);
  next_drop_id = advance_drop_id(next_drop_id);
}

void App::drop_items(game::items::Item item, uint32_t count) {
  if (count == 0) return;
  const Vec3 d = player.look_direction().value_or(Vec3{0.0f, 0.0f, 0.0f});
  const Vec3 eye = player.eye();
  const Vec3 start{eye[0] + 0.5f * d[0], eye[1] + 0.5f * d[1], eye[2] + 0.5f * d[2]};
  const Vec3 velocity{5.5f * d[0], 2.5f + 5.5f * d[1], 5.5f * d[2]};
  if (guest) {
    send_drop(item, count, start, velocity);  // the host makes the item and shows it to all
  } else {
    game::drops::DroppedItem drop;
    drop.id = next_drop_id;
    drop.count = count;
    drop.position = start;
    drop.velocity = velocity;
    drop.item = item;
    add_live_drop(drops, drop);
    next_drop_id = advance_drop_id(next_drop_id);
  }
  swing_timer = SWING_SECONDS;
  audio.play(audio::sound::WHOOSH);
}

void App::give_items(game::items::Item item, uint32_t count) {
  const uint32_t left = inventory.add(item, count);
  if (left == 0) return;
  for (uint32_t n : throw_batches(item, left)) drop_items(item, n);
  show_toast("MEGTELT A TÁSKÁD!");
}

void App::open_chest_at(int32_t x, int32_t y, int32_t z) {
  const ChestKey key{x, y, z};
  if (!chests.contains(key) && guest) {
    // The host keeps the contents: a placeholder until its Chest message arrives.
    chests[key] = ChestSlots{};
    guest->send(net::protocol::Msg::ChestSlot{x, y, z, CHEST_REQUEST, 0, 0});
  } else if (!chests.contains(key)) {
    ChestSlots contents{};
    if (!edits.get(x, y, z)) {
      // A generated chest gets its loot on its first opening, once.
      contents = fill_loot(loot_list(loot_kind(seed, x, y, z)));
      show_toast("KINCSET TALÁLTÁL!");
      audio.play(audio::sound::DING);
    }
    chests[key] = contents;
    broadcast_chest(x, y, z);
  }
  open_chest = key;
  set_overlay(Overlay::Chest);
  open_chest = key;  // set_overlay forgets the chest only when leaving the chest screen
  audio.play(audio::sound::CLICK);
}

void App::spill_chest(int32_t x, int32_t y, int32_t z) {
  const ChestKey key{x, y, z};
  const auto found = chests.find(key);
  if (found == chests.end()) return;
  const ChestSlots slots = found->second;
  chests.erase(found);
  if (overlay == Overlay::Chest && open_chest == key) set_overlay(Overlay::None);
  if (guest) return;
  for (const game::inventory::Slot& slot : slots) {
    if (slot.empty()) continue;
    const uint32_t n = next_drop_id;
    game::drops::DroppedItem drop;
    drop.id = n;
    drop.count = slot.count;
    drop.item = *slot.item;
    drop.position = {static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, static_cast<float>(z) + 0.5f};
    drop.velocity = {static_cast<float>(n % 7) / 3.5f - 1.0f, 3.0f, static_cast<float>(n % 5) / 2.5f - 1.0f};
    add_live_drop(drops, drop);
    next_drop_id = advance_drop_id(next_drop_id);
  }
}

}  // namespace app
