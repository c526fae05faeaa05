// The shared world's edits, chests and thrown stacks as they cross the LAN: a block edit
// from another machine with its effects, the chest contents the host sends and the slots
// a guest changes, the host's check of a guest's chest slot, the gifts of a guest's
// pickups and a guest's thrown stacks. One-byte counts on the wire never cost items: a
// larger stack goes as several messages.
#include <algorithm>
#include <cmath>
#include <optional>

#include "game/block_rules.hpp"
#include "game/save.hpp"
#include "main/app.hpp"
#include "main/lan_rules.hpp"
#include "main/play_rules.hpp"
#include "voxel/chunk.hpp"
#include "voxel/edit.hpp"
#include "voxel/light.hpp"
#include "voxel/stream.hpp"
#include "voxel/vec.hpp"
#include "voxel/worldgen.hpp"

namespace app {

namespace {

using net::protocol::Msg;

}  // namespace

void App::apply_remote_edit(int32_t x, int32_t y, int32_t z, uint8_t block) {
  // No world has cells outside these heights; recording such an edit would only let a
  // peer grow the edit map (and the save, and every joining guest's welcome) for nothing.
  if (y < 0 || y >= voxel::chunk::CHUNK_HEIGHT) return;
  edits.set(x, y, z, block);
  const std::optional<uint8_t> old = game::interact::set_block_and_relight(world, streamer, x, y, z, block);
  if (!old) return;
  if (!guest) water.disturb(x, y, z);
  const Vec3 centre{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, static_cast<float>(z) + 0.5f};
  const float d = voxel::vec::distance(player.position, centre);
  if (block != voxel::block::AIR) {
    audio.play_at(audio::sound::PLACE, d);
  } else {
    particles.burst_block(*old, centre, 12);
    audio.play_at(break_sound(*old), d);
  }
  if (*old == voxel::block::CHEST && block != voxel::block::CHEST) {
    spill_chest(x, y, z);
    return;
  }
  if (game::block_rules::is_leaves(*old) && block == voxel::block::AIR && !guest &&
      game::block_rules::apple_falls(seed, x, y, z)) {
    drop_apple(centre);
  }
}

void App::take_world_edits(std::span<const voxel::world::WorldEdit> arrived) {
  // The loaded columns' bounds: most of a big world lies far from the player, and its
  // edits then look no column up. Within them a column is looked up once for its run of
  // edits (they come column by column), and relit once.
  int32_t low_x = 1, high_x = 0, low_z = 0, high_z = 0;
  for (const auto& [pos, column] : world.chunks) {
    if (low_x > high_x) {
      low_x = high_x = pos.cx;
      low_z = high_z = pos.cz;
      continue;
    }
    low_x = std::min(low_x, pos.cx);
    high_x = std::max(high_x, pos.cx);
    low_z = std::min(low_z, pos.cz);
    high_z = std::max(high_z, pos.cz);
  }
  // They come in the map's order: each run between cells outside the world (which are
  // not recorded) goes into the map at once.
  size_t run = 0;
  for (size_t i = 0; i <= arrived.size(); ++i) {
    if (i < arrived.size() && arrived[i].y >= 0 && arrived[i].y < voxel::chunk::CHUNK_HEIGHT) continue;
    edits.set_in_order(arrived.subspan(run, i - run));
    run = i + 1;
  }
  std::optional<voxel::chunk::ChunkPos> at;
  voxel::chunk::Chunk* column = nullptr;
  bool changed = false;
  for (const voxel::world::WorldEdit& e : arrived) {
    if (e.y < 0 || e.y >= voxel::chunk::CHUNK_HEIGHT) continue;
    const voxel::chunk::ChunkPos pos = voxel::chunk::ChunkPos::of_block(e.x, e.z);
    if (pos != at) {
      if (changed) relight_due.insert(*at);
      at = pos;
      changed = false;
      const bool near = pos.cx >= low_x && pos.cx <= high_x && pos.cz >= low_z && pos.cz <= high_z;
      // An unloaded column finds the edit when it is generated, as the host's did.
      column = near ? world.find(pos) : nullptr;
    }
    if (column == nullptr) continue;
    uint8_t& cell = column->blocks[voxel::chunk::cell_index(voxel::chunk::local(e.x), e.y, voxel::chunk::local(e.z))];
    changed = changed || voxel::block::from_stored(cell) != e.block;
    cell = e.block;
  }
  if (changed) relight_due.insert(*at);
}

void App::relight_step(std::chrono::nanoseconds budget) {
  const std::chrono::nanoseconds start = platform.now();
  for (bool first = true; !relight_due.empty() && (first || platform.now() - start < budget); first = false) {
    const voxel::chunk::ChunkPos pos = *relight_due.begin();
    relight_due.erase(relight_due.begin());
    voxel::chunk::Chunk* column = world.find(pos);
    if (column == nullptr) continue;  // unloaded meanwhile: it comes back lit, with its edits
    // Lit as a column that arrives from generation with its edits: on its own, then
    // across its borders both ways.
    voxel::light::init_chunk_light(*column);
    voxel::stream::settle_lit_column(world, pos, streamer.dirty);
  }
}

void App::send_edit(int32_t x, int32_t y, int32_t z, uint8_t block) {
  const Msg msg{Msg::SetBlock{x, y, z, block}};
  if (host) host->broadcast(msg);
  if (guest) guest->send(msg);
}

void App::broadcast_chest(int32_t x, int32_t y, int32_t z) {
  if (!host || host->remote_players().empty()) return;
  const auto found = chests.find(ChestKey{x, y, z});
  if (found == chests.end()) return;
  host->broadcast(Msg::Chest{x, y, z, chest_wire(found->second)});
}

void App::sync_chest_slot(int32_t x, int32_t y, int32_t z, uint8_t slot) {
  if (!guest) {
    broadcast_chest(x, y, z);
    return;
  }
  uint16_t item = NO_ITEM;
  uint32_t count = 0;
  const auto found = chests.find(ChestKey{x, y, z});
  if (found != chests.end() && slot < found->second.size() && !found->second[slot].empty()) {
    item = game::save::item_id(*found->second[slot].item);
    count = found->second[slot].count;
  }
  guest->send(Msg::ChestSlot{x, y, z, slot, item, count});
}

bool App::chest_cell(int32_t x, int32_t y, int32_t z, int& generations_left) const {
  if (y < 0 || y >= voxel::chunk::CHUNK_HEIGHT) return false;
  const voxel::chunk::ChunkPos column = voxel::chunk::ChunkPos::of_block(x, z);
  if (world.is_loaded(column.cx, column.cz)) return world.get_block(x, y, z) == voxel::block::CHEST;
  if (const std::optional<uint8_t> edited = edits.get(x, y, z)) return *edited == voxel::block::CHEST;
  // Far from the host the generated terrain answers; generating a column costs time, so a
  // frame spends only a few of them on guests' requests.
  if (generations_left <= 0) return false;
  --generations_left;
  const voxel::chunk::Chunk generated = voxel::worldgen::generate_chunk(seed, column.cx, column.cz);
  return generated.block_at(voxel::chunk::local(x), y, voxel::chunk::local(z)) == voxel::block::CHEST;
}

void App::host_chest_slot(const net::session::HostEvent::ChestSlot& e, int& generations_left) {
  const ChestKey key{e.x, e.y, e.z};
  auto found = chests.find(key);
  if (found == chests.end()) {
    // Only a real chest gets contents: otherwise a guest could make loot anywhere and
    // grow the chest map without end.
    if (!chest_cell(e.x, e.y, e.z, generations_left)) return;
    ChestSlots contents{};
    if (!edits.get(e.x, e.y, e.z)) contents = fill_loot(loot_list(loot_kind(seed, e.x, e.y, e.z)));
    found = chests.emplace(key, contents).first;
  }
  if (e.slot < found->second.size()) found->second[e.slot] = chest_slot_value(e.item, e.count);
  broadcast_chest(e.x, e.y, e.z);
}

void App::give_to_guest(uint8_t id, game::items::Item item, uint32_t count) {
  if (!host) return;
  const uint16_t wire = game::save::item_id(item);
  for (uint8_t n : byte_counts(count)) host->send_to_id(id, Msg::Give{id, wire, n});
}

void App::send_drop(game::items::Item item, uint32_t count, Vec3 position, Vec3 velocity) {
  if (!guest) return;
  const uint16_t wire = game::save::item_id(item);
  for (uint8_t n : byte_counts(count)) guest->send(Msg::DropItem{wire, n, position, velocity});
}

}  // namespace app
