// The rules of playing a world that need neither a window nor a GPU: new seeds, merging
// a save into a fresh world, throwing what does not fit, monster blows, portals, the
// sound of a broken block and chest loot (what blocks do in the hand is game::block_rules).
// The App's lifecycle, simulation and attack-and-use code call these; tests check them alone.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "audio/bank.hpp"
#include "game/animals.hpp"
#include "game/drops.hpp"
#include "game/inventory.hpp"
#include "game/items.hpp"
#include "voxel/structures.hpp"
#include "voxel/structures_spawns.hpp"

namespace app {

using Vec3 = std::array<float, 3>;

constexpr size_t MAX_WORLDS = 16;
constexpr uint64_t PRE_EPOCH_SEED = 20260827;

// The seed of a new world from the wall clock: nanoseconds since 1970, wrapping, made odd.
// A clock before 1970 gives 20260827.
uint64_t new_world_seed(std::chrono::system_clock::time_point now);

// The ids of dropped items skip 0 when they wrap.
uint32_t advance_drop_id(uint32_t id);

// The most dropped items a world keeps lying about: each one is stepped, drawn and sent
// to every guest each frame.
constexpr size_t MAX_LIVE_DROPS = 1024;
// Appends a dropped item; at the limit the oldest one goes first, as its age would take
// it (the earlier in the list on equal age).
void add_live_drop(std::vector<game::drops::DroppedItem>& drops, const game::drops::DroppedItem& drop);

// Every coordinate is a finite number.
bool finite(Vec3 p);
// The cell of a point (floor of each coordinate, saturating); none for a point that is
// not finite, so such a point never reaches a cell lookup.
std::optional<std::array<int32_t, 3>> cell_of(Vec3 p);

// The animals of an opened world: one at rest per saved record, then the seed's starting
// animals from index saved.size() on. With no saved record the starters stay as they are.
game::animals::Animals merge_animals(std::span<const voxel::structures::AnimalSpawn> saved,
                                     game::animals::Animals starters);

// How a leftover is thrown into the world: tools and armour one at a time, every other
// item in batches of at most 128.
std::vector<uint32_t> throw_batches(game::items::Item item, uint32_t count);

// A monster's blow against the worn armour's protection: never below 0.25.
float monster_damage(float protection);
// The velocity a blow adds: 5 along the unit vector from the monster to the feet and 3
// up, or 3 straight up when that direction cannot be taken.
Vec3 knockback(Vec3 feet, Vec3 monster);

// Where the nether portal at the feet leads: the partner of the nearest spot within 6
// (the earlier spot on equal distance), or none.
std::optional<Vec3> nether_destination(const std::array<voxel::structures::PortalPair, 3>& pairs, Vec3 feet);
// Where an end portal or a sky island sends the player; the second portal's match wins.
std::optional<Vec3> end_destination(const std::array<voxel::structures::CellXYZ, 2>& portals,
                                    const std::array<std::optional<voxel::structures::CellXYZ>, 2>& islands,
                                    Vec3 feet);
// Which portal rule applies to a feet cell and the cell below: 0 none, 1 nether, 2 end.
int portal_rule(uint8_t feet_block, uint8_t lower_block);

// The bank sound of a broken block (which blocks sound how is a rule of the game library).
audio::SoundId break_sound(uint8_t block);

// The ambience is muted while rain is above this.
constexpr float RAIN_MUTES_AMBIENCE = 0.05f;


// --- Chest loot
enum class LootKind : uint8_t { City, Village, Default };
LootKind loot_kind(uint64_t seed, int32_t x, int32_t y, int32_t z);
std::vector<game::items::ItemCount> loot_list(LootKind kind);
std::vector<game::items::ItemCount> village_loot();
std::array<game::inventory::Slot, 27> fill_loot(const std::vector<game::items::ItemCount>& loot);

}  // namespace app
