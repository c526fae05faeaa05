#include "gfx/sky.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/num.hpp"
#include "gfx/item_models.hpp"
#include "voxel/vec.hpp"

namespace gfx::entity_render {

namespace {

constexpr assets::TileId kSunTile = 138, kHaloTile = 24;
constexpr assets::TileId kCloudLight = 162, kCloudRain = 165;
constexpr assets::TileId kCrackFirst = 90;
constexpr assets::TileId kPingBeam = 138, kPingIcon = 81;
constexpr LightPair kSkyLight{0.0f, 1.0f};    // bright through the block channel, day or night
constexpr LightPair kCloudLit{1.0f, 0.4f};
constexpr LightPair kPingLight{0.5f, 1.0f};
constexpr uint32_t kMostClouds = 26;  // cloudiness 1; more rain adds no more clouds

struct MoonLook {
  assets::TileId tile;
  bool mirrored;  // the waning moon shows the picture the other way round
};
constexpr MoonLook moon_look(uint8_t phase) {
  constexpr MoonLook kPhases[8] = {{163, true}, {62, false},  {164, false}, {163, false},
                                   {163, false}, {163, true}, {164, true},  {62, true}};
  return phase >= 8 ? kPhases[0] : kPhases[phase];
}

Vec3 along(Vec3 from, Vec3 dir, float distance) {
  return {from[0] + distance * dir[0], from[1] + distance * dir[1], from[2] + distance * dir[2]};
}

void push_cube_centred(EntityMeshBuilder& b, Vec3 centre, float size, assets::TileId tile) {
  b.push_box(Frame::at({centre[0], centre[1] - size / 2.0f, centre[2]}), {size, size, size}, all_faces(tile), kSkyLight);
}

void push_sun(EntityMeshBuilder& b, Vec3 sun) {
  push_cube_centred(b, sun, 10.0f, kSunTile);
  // Six glowing cubes round the disc: four on the horizontal sides, one above, one below.
  constexpr float kHalo = 3.6f;
  constexpr std::array<Vec3, 6> kOffsets = {{{8, -2, 0}, {-8, -2, 0}, {0, 6, 0}, {0, -10, 0}, {0, -2, 8}, {0, -2, -8}}};
  for (const Vec3& o : kOffsets) {
    b.push_box(Frame::at({sun[0] + o[0], sun[1] + o[1], sun[2] + o[2]}), {kHalo, kHalo, kHalo}, all_faces(kHaloTile),
               kSkyLight);
  }
}

// Faces toward the sun are brighter, every cloud darker in rain.
std::array<float, 6> cloud_shades(Vec3 sun, float cloudiness) {
  const float a = 1.0f - 0.12f * cloudiness;
  const float toward[6] = {sun[0], -sun[0], sun[1], -sun[1], sun[2], -sun[2]};
  std::array<float, 6> shades{};
  for (int face = 0; face < 6; ++face) {
    const float q = std::max(toward[face], 0.0f);
    const float q2 = q * q, q6 = q2 * q2 * q2;
    shades[static_cast<size_t>(face)] = std::min(std::max(a * (0.78f + 0.18f * q + 0.14f * q6), 0.55f), 1.15f);
  }
  return shades;
}

}  // namespace

float cloud_hash(uint32_t s) {
  const uint32_t mixed = ((s >> 16) ^ s) * 0x85EBCA6Bu;
  return static_cast<float>(mixed >> 8) * (1.0f / 16777216.0f);
}

uint32_t cloud_count(float cloudiness) {
  // Rain levels above 1 would only pile up boxes; the count stops at cloudiness 1.
  return 20u + std::min(base::num::trunc_u32(6.0f * cloudiness), kMostClouds - 20u);
}

void build_sky(EntityMeshBuilder& models, EntityMeshBuilder& clouds, Vec3 camera, float time, Vec3 sun_dir,
               Vec3 moon_dir, uint8_t moon_phase, float cloudiness) {
  // Still drawn while less than about 7 degrees below the horizon. A direction of no
  // length says nothing of where the sun is, so nothing is drawn then.
  const std::optional<Vec3> sun_known = voxel::vec::normalised(sun_dir);
  const Vec3 sun = sun_known.value_or(Vec3{0.0f, 0.0f, 0.0f});
  if (sun_known && sun[1] > -0.12f) push_sun(models, along(camera, sun, 210.0f));

  if (moon_phase != 0) {
    const Vec3 moon = voxel::vec::normalise_or_zero(moon_dir);
    if (moon[1] > 0.04f) {
      const Vec3 centre = along(camera, moon, 190.0f);
      const MoonLook look = moon_look(moon_phase);
      Frame frame = Frame::at({centre[0], centre[1] - 4.0f, centre[2]});
      if (look.mirrored) frame.x = {-1.0f, 0.0f, 0.0f};
      models.push_box(frame, {8.0f, 8.0f, 8.0f}, all_faces(look.tile), kSkyLight);
    }
  }

  const uint32_t count = cloud_count(cloudiness);
  const uint64_t tiles = all_faces(cloudiness > 0.35f ? kCloudRain : kCloudLight);
  const std::array<float, 6> shades = cloud_shades(sun, cloudiness);
  for (uint32_t i = 0; i < count; ++i) {
    float r[6];
    for (uint32_t j = 0; j < 6; ++j) r[j] = cloud_hash(i * 0x9E3779B9u + 3088u + j);
    // They drift toward +x and wrap round in a 240-unit square that moves with the camera.
    float drift = std::fmod(240.0f * r[0] + 1.4f * time, 240.0f);
    if (drift < 0.0f) drift += 240.0f;
    const float x = camera[0] - 120.0f + drift;
    const float z = camera[2] - 120.0f + std::fmod(240.0f * r[1], 240.0f);
    const float bottom = camera[1] + 46.0f + 10.0f * r[2];
    const Vec3 size = {14.0f + 18.0f * r[3], 3.2f + 1.2f * r[5], 9.0f + 12.0f * r[4]};
    clouds.push_box_shaded(Frame::at({x, bottom, z}), size, tiles, kCloudLit, shades);
  }
}

void build_crack(EntityMeshBuilder& b, std::array<int32_t, 3> cell, float progress, LightPair light) {
  const uint8_t stage = std::min<uint8_t>(base::num::trunc_u8(4.0f * progress), 3);
  // The cell's cube grown by 0.006 on every side, so it covers the block's faces.
  const Frame frame = Frame::at({static_cast<float>(cell[0]) + 0.5f, static_cast<float>(cell[1]) - 0.006f,
                                 static_cast<float>(cell[2]) + 0.5f});
  b.push_box(frame, {1.012f, 1.012f, 1.012f}, all_faces(static_cast<assets::TileId>(kCrackFirst + stage)), light);
}

void build_ping(EntityMeshBuilder& b, Vec3 marker, Vec3 viewer, float time, float fade) {
  const float f = fade > 0.0f ? std::min(fade, 1.0f) : 0.0f;
  b.push_box(Frame::at(marker), {0.22f * f, 12.0f, 0.22f * f}, all_faces(kPingBeam), kPingLight);
  // The icon bobs on the beam and always turns its face to the viewer.
  const float height = 1.7f + 0.3f * std::sin(3.4f * time);
  const float a = std::atan2(viewer[0] - marker[0], viewer[2] - marker[2]);
  const float c = std::cos(a), s = std::sin(a);
  const Vec3 x = {c, 0.0f, -s};
  const float half = 0.575f * f;
  const Frame frame{x, {0.0f, 1.0f, 0.0f}, {s, 0.0f, c},
                    {marker[0] - half * x[0], marker[1] + height, marker[2] - half * x[2]}};
  push_extruded_icon(b, frame, 1.15f * f, kPingIcon, kPingLight);
}

}  // namespace gfx::entity_render
