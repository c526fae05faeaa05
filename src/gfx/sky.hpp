// The sky has no dome: the background is the pass's clear colour, and the sun with its
// halo, the moon and the clouds are boxes built around the camera every frame, the sun and
// moon into the model list, the clouds into the separate translucent cloud list. Also the
// crack over the block being dug and the ping marker. Stateless.
#pragma once
#include <array>
#include <cstdint>

#include "gfx/entity_render.hpp"

namespace gfx::entity_render {

// The clouds are the same in every world and run: the hash of their draw numbers.
float cloud_hash(uint32_t s);
// 20 clouds, and up to 6 more as it rains (cloudiness 0..1).
uint32_t cloud_count(float cloudiness);

// moon_phase 0 draws no moon; 1..7 wax and wane, the waning ones mirrored.
void build_sky(EntityMeshBuilder& models, EntityMeshBuilder& clouds, Vec3 camera, float time, Vec3 sun_dir,
               Vec3 moon_dir, uint8_t moon_phase, float cloudiness);

// The crack over cell, in four stages of digging progress 0..1.
void build_crack(EntityMeshBuilder& b, std::array<int32_t, 3> cell, float progress, LightPair light);

// A light beam at marker with a bobbing icon turned toward the viewer; fade 0..1 shrinks both.
void build_ping(EntityMeshBuilder& b, Vec3 marker, Vec3 viewer, float time, float fade);

}  // namespace gfx::entity_render
