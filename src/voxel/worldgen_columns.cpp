// The column pass of world generation: bedrock, caves, rock variants, soil, the sea and
// shore, stream beds, snow and plants of one block column.
// 3-D noise is evaluated along the column with the x and z parts of its lattice fixed:
// the x-interpolated corner pairs of a lattice level are computed once and reused for every
// cell of that level. The float operations are exactly those of voxel::noise, in the same
// order, so the results are bit-identical to calling noise3 and fbm3 cell by cell.
#include <array>
#include <cmath>

#include "base/assert.hpp"
#include "voxel/block.hpp"
#include "voxel/noise.hpp"
#include "voxel/worldgen.hpp"

namespace voxel::worldgen {

namespace {

namespace b = block;

using noise::corner;
using noise::fade;
using noise::lattice;
using noise::lerp;
using noise::Lattice;

// The lattice level and fade weight of a cell height after scaling, for every y of a
// column. The scale is a division or a product, as each noise takes it. All values are
// non-negative, so the floor is the integer conversion.
struct YLattice {
  int32_t level;
  float weight;
};
using YTable = std::array<YLattice, 256>;

constexpr YLattice y_lattice(float c) {
  float f = static_cast<float>(static_cast<int32_t>(c));
  float t = c - f;
  float twice = t + t;
  float rise = 3.0f - twice;
  float square = t * t;
  return YLattice{static_cast<int32_t>(f), rise * square};
}

enum class Scale { Divide, Multiply };

constexpr YTable y_table(Scale scale, float by, float then_times) {
  YTable table{};
  for (int32_t y = 0; y < 256; ++y) {
    float fy = static_cast<float>(y);
    float c = scale == Scale::Divide ? fy / by : fy * by;
    table[static_cast<size_t>(y)] = y_lattice(c * then_times);
  }
  return table;
}

// Caves take fy / 30 in two octaves (the second at twice the frequency), the rock
// variants fy / 10, obsidian fy * 0.125, andesite fy * 0.0625.
constexpr YTable kCaveY1 = y_table(Scale::Divide, 30.0f, 1.0f);
constexpr YTable kCaveY2 = y_table(Scale::Divide, 30.0f, 2.0f);
constexpr YTable kRockY = y_table(Scale::Divide, 10.0f, 1.0f);
constexpr YTable kObsidianY = y_table(Scale::Multiply, 0.125f, 1.0f);
constexpr YTable kAndesiteY = y_table(Scale::Multiply, 0.0625f, 1.0f);

// noise3 at (x, y, z) for one fixed (x, z) and any y.
class ColumnNoise3 {
 public:
  ColumnNoise3() = default;
  ColumnNoise3(uint64_t seed, float x, float z) : seed_(seed) {
    Lattice lx = lattice(x);
    Lattice lz = lattice(z);
    xs_[0] = lx.i0;
    xs_[1] = lx.i1;
    zs_[0] = lz.i0;
    zs_[1] = lz.i1;
    wx_ = fade(lx.t);
    wz_ = fade(lz.t);
  }

  float at(YLattice ly) {
    if (!cached_ || ly.level != level_) {
      if (cached_ && ly.level == level_ + 1) {
        rows_[0][0] = rows_[1][0];
        rows_[0][1] = rows_[1][1];
      } else {
        row(0, ly.level);
      }
      row(1, ly.level + 1);
      level_ = ly.level;
      cached_ = true;
    }
    float d0 = lerp(rows_[0][0], rows_[1][0], ly.weight);
    float d1 = lerp(rows_[0][1], rows_[1][1], ly.weight);
    return lerp(d0, d1, wz_);
  }

 private:
  // The x-interpolated corner values at lattice height iy, for both z corners.
  void row(int j, int32_t iy) {
    for (int k = 0; k < 2; ++k) {
      float v0 = corner(seed_, xs_[0], iy, zs_[k]);
      float v1 = corner(seed_, xs_[1], iy, zs_[k]);
      rows_[j][k] = lerp(v0, v1, wx_);
    }
  }

  uint64_t seed_ = 0;
  int32_t xs_[2] = {0, 0};
  int32_t zs_[2] = {0, 0};
  float wx_ = 0.0f;
  float wz_ = 0.0f;
  bool cached_ = false;
  int32_t level_ = 0;
  float rows_[2][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};  // [lattice level j][z corner k]
};

// fbm3 with two octaves along one column, as the cave noises use it.
class ColumnCaveFbm {
 public:
  ColumnCaveFbm() = default;
  ColumnCaveFbm(uint64_t seed, float x, float z)
      : first_(seed, x, z), second_(seed + 2027u, x * 2.0f, z * 2.0f) {}

  float at(int32_t y) {
    size_t i = static_cast<size_t>(y);
    float total = 0.0f;
    float n = first_.at(kCaveY1[i]);
    total = total + n * 1.0f;
    n = second_.at(kCaveY2[i]);
    total = total + n * 0.5f;
    return total / 1.5f;  // the amplitude sum 1 + 0.5
  }

 private:
  ColumnNoise3 first_, second_;
};

// The noises of one column, each set up on its first use: the second cave noise is only
// needed where the first passes, the rock noises only outside caves and below the soil.
struct ColumnNoises {
  uint64_t seed;
  float fx, fz;
  bool has_cave_b = false, has_obsidian = false, has_rock = false, has_andesite = false;
  ColumnCaveFbm cave_a, cave_b;
  ColumnNoise3 obsidian, rock, andesite;

  ColumnNoises(uint64_t world_seed, float x, float z)
      : seed(world_seed), fx(x), fz(z), cave_a(world_seed ^ SALT_CAVE_A, x / 44.0f, z / 44.0f) {}

  bool is_cave(int32_t y) {
    float a = cave_a.at(y);
    if (!(std::fabs(a) <= 0.09f)) return false;
    if (!has_cave_b) {
      cave_b = ColumnCaveFbm(seed ^ SALT_CAVE_B, fx / 44.0f + 100.0f, fz / 44.0f - 100.0f);
      has_cave_b = true;
    }
    return std::fabs(cave_b.at(y)) < 0.09f;
  }

  uint8_t rock_at(int32_t y) {
    size_t i = static_cast<size_t>(y);
    if (y < 10) {
      if (!has_obsidian) {
        obsidian = ColumnNoise3(seed ^ SALT_ROCK, fx * 0.125f, fz * 0.125f);
        has_obsidian = true;
      }
      if (obsidian.at(kObsidianY[i]) > 0.85f) return b::OBSIDIAN;
    }
    if (!has_rock) {
      rock = ColumnNoise3(seed ^ SALT_ROCK, fx / 14.0f, fz / 14.0f);
      has_rock = true;
    }
    float n = rock.at(kRockY[i]);
    if (y <= 39 && n > 0.78f) return b::SLATE;
    if (n > 0.84f) return b::GRANITE;
    if (n < -0.84f) return b::DIORITE;
    if (!has_andesite) {
      andesite = ColumnNoise3(seed ^ SALT_ANDESITE, fx * 0.0625f, fz * 0.0625f);
      has_andesite = true;
    }
    if (andesite.at(kAndesiteY[i]) > 0.86f) return b::ANDESITE;
    return b::STONE;
  }
};

// Which plant grows on a grass top, if any.
uint8_t plant_on_grass(uint64_t seed, int32_t x, int32_t z) {
  float u = noise::hash01(seed ^ SALT_PLANTS, x, 0, z);
  if (u < 0.18f) return b::GRASS_TUFT;
  if (u < 0.2f) {
    constexpr uint8_t kFlowers[3] = {b::RED_FLOWER, b::YELLOW_FLOWER, b::BLUE_FLOWER};
    return kFlowers[noise::hash3(seed ^ SALT_PLANT_KIND, x, 1, z) % 3];
  }
  if (u < 0.205f) {
    return noise::hash01(seed ^ SALT_PLANT_KIND, x, 2, z) < 0.5f ? b::RED_MUSHROOM : b::BROWN_MUSHROOM;
  }
  if (u < 0.208f) return b::PUMPKIN;
  if (u < 0.211f) return b::FRUIT_BLOCK;
  return b::AIR;
}

}  // namespace

void column_pass(uint64_t seed, int32_t x, int32_t z, int32_t h, std::optional<int32_t> stream,
                 chunk::Chunk& chunk) {
  uint8_t* blocks = chunk.blocks.get();
  const int32_t lx = chunk::local(x), lz = chunk::local(z);
  auto at = [&](int32_t y) -> uint8_t& { return blocks[chunk::cell_index(lx, y, lz)]; };
  const float fx = static_cast<float>(x), fz = static_cast<float>(z);
  const int32_t top = h < 4 ? 4 : h > 240 ? 240 : h;
  const bool is_stream = stream.has_value();
  QV_ASSERT((!is_stream || (*stream >= 1 && *stream <= 2)) && "stream depth is 1 or 2");
  const int32_t fill_top = is_stream ? top - *stream - 1 : top;
  const bool sandy = h < 98 || is_stream;

  ColumnNoises noises(seed, fx, fz);
  for (int32_t y = 0; y <= fill_top; ++y) {
    if (y < 3) {
      at(y) = b::BEDROCK;
      continue;
    }
    if (y >= 6 && y <= 92 && noises.is_cave(y)) continue;
    if (y < fill_top - 3) {
      at(y) = noises.rock_at(y);
    } else if (sandy) {
      at(y) = b::SAND;
    } else {
      at(y) = y == top ? b::GRASS : b::DIRT;
    }
  }

  if (is_stream) {
    if (noise::noise2(seed ^ SALT_SHORE, fx / 7.0f, fz / 7.0f) > 0.3f) at(fill_top) = b::GRAVEL;
    for (int32_t y = fill_top + 1; y <= top - 1; ++y) at(y) = b::WATER;
    return;
  }

  if (h >= 98) {
    if (h >= 113) {
      at(top) = noise::hash01(seed ^ SALT_PLANTS, x, 3, z) < 0.35f ? b::ICE : b::SNOW;
    }
    if (at(top) == b::GRASS) {
      uint8_t plant = plant_on_grass(seed, x, z);
      if (plant != b::AIR) at(top + 1) = plant;
    }
    return;
  }

  // Shore and sea floor.
  if (noise::noise2(seed ^ SALT_SHORE, fx / 9.0f, fz / 9.0f) > 0.45f) at(top) = b::GRAVEL;
  if (noise::noise2(seed ^ SALT_SHORE, fx / 11.0f + 40.0f, fz / 11.0f) > 0.52f) at(top) = b::CLAY;
  if (h < SEA_LEVEL) {
    for (int32_t y = top + 1; y <= SEA_LEVEL; ++y) at(y) = b::WATER;
  }
  if (at(top) == b::SAND && noise::hash01(seed ^ SALT_PLANTS, x, 9, z) < 0.015f) {
    at(top + 1) = b::CACTUS;
    if (noise::hash01(seed ^ SALT_PLANTS, x, 10, z) < 0.5f) at(top + 2) = b::CACTUS;
  }
}

}  // namespace voxel::worldgen
