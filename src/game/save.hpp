// What goes into a saved world and travels in network messages. Items are written as
// 16-bit ids: blocks 256 + id, tools 100 + 8 x kind + material, armour
// 200 + 8 x piece + material, plain items 5..15, and 0xFFFF for an empty slot.
//
// The world file ("world_<seed>.dat" in the data folder) keeps only what the player
// changed or owns; terrain comes back from the seed. It is read whole, all or nothing, and
// written whole through a temporary file renamed over the old one, so a crash mid-write
// keeps the previous save. A file that exists but does not load is moved aside before
// anything can save over it, and when it cannot be moved the world is not saved.
// Nothing here keeps state between calls: the game saves on its saver's thread
// (game/saver.hpp) and loads on the event loop.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

#include "base/bytes.hpp"
#include "base/file_safety.hpp"
#include "game/carts.hpp"
#include "game/inventory.hpp"
#include "game/items.hpp"
#include "voxel/structures_spawns.hpp"
#include "voxel/world.hpp"

namespace game::save {

constexpr uint16_t EMPTY_ITEM_ID = 0xFFFF;  // an empty slot; never an item's own id

// The id of an item; never EMPTY_ITEM_ID.
uint16_t item_id(items::Item item);
// The item an id stands for, or nothing for the unused ranges (0, 16..99, 140..199,
// 232..255). Ids 1..4 are the stone pickaxe, axe, shovel and sword of the first save
// format; a block id of 83 or more (0xFFFF included) reads as air.
std::optional<items::Item> item_from_id(uint16_t id);

// --- The world file

constexpr uint8_t FORMAT_VERSION = 3;     // the only version written; 1 and 2 are read too
constexpr size_t EMPTY_SAVE_SIZE = 130;   // nothing owned, no animals, edits, carts or chests
constexpr size_t MAX_LISTED = 255;        // animals and carts a file can count (one byte)
constexpr size_t CHEST_SLOTS = 27;
// The longest file that is read: some eighty million edits, more than the memory of a
// machine holds of one world; a longer file is put aside unread.
constexpr uint64_t MAX_FILE_BYTES = uint64_t{1} << 30;

using ChestSlots = std::array<inventory::Slot, CHEST_SLOTS>;
using ChestMap = std::map<voxel::world::Cell, ChestSlots>;  // by the chest block's cell

struct SaveData {
  std::vector<voxel::structures::AnimalSpawn> animals;  // feet position, kind, yaw
  std::vector<carts::Cart> carts;  // position, heading and speed, as Carts::snapshot gives them
  inventory::Inventory inventory;  // the grid and the held stack are not stored
  voxel::world::EditMap edits;    // every changed block, last change per cell
  ChestMap chests;
  float clock = 0.0f;  // the day clock, 0..420 s
  std::array<float, 3> position{};  // the player's feet
  float yaw = -std::numbers::pi_v<float> / 2.0f;
  float pitch = 0.0f;
  float food = 10.0f;
  float health = 10.0f;
};

// What opening a world's file found.
enum class Found : uint8_t {
  Nothing,    // no file: the world is new
  World,      // the file loaded
  KeptAside,  // it was unreadable or damaged and now lies under `aside`; the world starts fresh
  Stuck,      // it was unreadable or damaged and could not be moved: it is still under the
              // world's name, and saving would destroy it
};

struct Loaded {
  Found found = Found::Nothing;
  std::optional<SaveData> data;  // present exactly when `found` is World
  std::filesystem::path aside;   // the damaged copy's new name, for KeptAside

  // False when a save would write over a damaged file that could not be kept aside; the
  // world may still be played, but it is not saved.
  bool may_save() const { return found != Found::Stuck; }
};

// data_dir() / "world_<seed>.dat".
std::filesystem::path save_path(uint64_t seed);
// Writes the world file; false when that failed (a read-only or full folder, or a world
// grown past what a file may hold), the previous file then being as it was. The caller
// saves only when the world's load allowed it (Loaded::may_save).
bool save(uint64_t seed, const SaveData& data);
// The saved world, when there is a readable, well-formed file. A file that is there but
// does not load is moved aside to the first free name of "<name>.bad", "<name>.bad1", ...
// so no earlier copy is ever replaced.
Loaded load(uint64_t seed);

// The same against a given file, with the longest file written and read (MAX_FILE_BYTES
// but in tests). save_to reports whether the new file is in place and whether its name has
// reached the disk.
base::file_safety::Replaced save_to(const std::filesystem::path& path, const SaveData& data,
                                    uint64_t max_bytes = MAX_FILE_BYTES);
// A world file's encoded bytes put in place over `path`, as save_to and the saver's thread
// both write it: aside first, flushed, then renamed over the old file.
base::file_safety::Replaced write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);
Loaded load_from(const std::filesystem::path& path, uint64_t seed, uint64_t max_bytes = MAX_FILE_BYTES);

// The file's bytes, and back. More than 255 animals or carts store the first 255. Values
// the game never writes are not trusted: a clock, pitch, food or health out of range or
// not finite takes its default or is clamped, a position or yaw that is not finite takes
// the new-world start (which is why the seed is needed), an animal kind above 2 reads as
// a sheep, and an animal or cart record whose numbers are not finite is dropped.
std::vector<uint8_t> encode(const SaveData& data);
std::optional<SaveData> decode(std::span<const uint8_t> bytes, uint64_t seed);
// The file's bytes when the reader would take them again: none for a world that has grown
// past `max_bytes`, which is never written, so the last file that opens stays in place.
std::optional<std::vector<uint8_t>> encode_within(const SaveData& data, uint64_t max_bytes = MAX_FILE_BYTES);

// Stacks are read with the bottom library's bounds-checked reader.
using Reader = base::bytes::Reader;

// Appends one stack: 0xFFFF alone for an empty slot, else the item id and the count.
void write_stack(std::vector<uint8_t>& out, const inventory::Slot& slot);
// One stack, or none when the bytes run out. An id that names no item (or air), or a
// count of 0, gives an empty slot.
std::optional<inventory::Slot> read_stack(Reader& reader);

}  // namespace game::save
