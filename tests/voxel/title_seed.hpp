#pragma once
// The title screen's seed, which most world tests generate from: one definition for every
// file, so the files can also be compiled together in one batch.
#include <cstdint>

#include "voxel/worldgen.hpp"

inline constexpr uint64_t kSeed = voxel::worldgen::TITLE_SEED;
inline constexpr uint64_t kTitleSeed = voxel::worldgen::TITLE_SEED;
