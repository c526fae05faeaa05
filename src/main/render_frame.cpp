// The world frame's picture: streaming around the player, the camera (first person,
// third person or the appearance portrait), the world uniform, the block outline, the
// particles, sky, creatures, carts, players, dropped items, the crack and the held item,
// the in-world HUD with the open overlay, and one render pass, "main pass".
// App::render_scene reads as its numbered steps; the camera, the models and the HUD are
// functions below it.
#include <algorithm>
#include <cmath>

#include "base/fatal.hpp"
#include "game/crafting.hpp"
#include "game/hud/bag.hpp"
#include "game/hud/chat.hpp"
#include "game/hud/chest.hpp"
#include "game/hud/goal_picker.hpp"
#include "game/hud/inworld.hpp"
#include "game/hud/look.hpp"
#include "game/hud/pause.hpp"
#include "game/hud/recipe_book.hpp"
#include "game/hud/settings.hpp"
#include "game/look.hpp"
#include "game/time.hpp"
#include "gfx/item_models.hpp"
#include "gfx/models.hpp"
#include "gfx/sky.hpp"
#include "gfx/world_pass.hpp"
#include "main/acquire_frame.hpp"
#include "main/app.hpp"
#include "main/play_rules.hpp"
#include "main/voice_glue.hpp"
#include "voxel/block.hpp"

namespace app {

namespace er = gfx::entity_render;

namespace {

// Every camera that world_camera returns is projected with this value, so the portrait and third
// person share the lens of first person.
constexpr float WORLD_FOV = 70.0f;

// Splits the packed light byte into two levels from 0 to 1: the high four bits come first, the low
// four second. A byte of 0xF7 gives 15/15 = 1.0 and 7/15 = 0.47. A point without a cell, above y
// 255 or where the world has no light value counts as fully lit by the first level alone; a point
// below y 0 is black. The height is tested before the world is asked.
er::LightPair light_at(const voxel::world::World& world, Vec3 p) {
  const std::optional<std::array<int32_t, 3>> c = cell_of(p);
  if (!c) return {1.0f, 0.0f};
  if ((*c)[1] > 255) return {1.0f, 0.0f};
  if ((*c)[1] < 0) return {0.0f, 0.0f};
  const std::optional<uint8_t> light = world.get_light((*c)[0], (*c)[1], (*c)[2]);
  if (!light) return {1.0f, 0.0f};
  return {static_cast<float>(*light >> 4) / 15.0f, static_cast<float>(*light & 15) / 15.0f};
}

Vec3 raised(Vec3 feet, float height) { return {feet[0], feet[1] + height, feet[2]}; }

// Another player swims in still water only: flowing water does not hold one up.
bool remote_swims(const voxel::world::World& world, const Pose& pose) {
  // The sample sits 0.6 above the feet, so water that only wets the feet does not count. Where the
  // world has no block, the empty result differs from WATER and the player is not swimming.
  const std::optional<std::array<int32_t, 3>> c = cell_of({pose.x, pose.y + 0.6f, pose.z});
  if (!c) return false;
  return world.get_block((*c)[0], (*c)[1], (*c)[2]) == voxel::block::WATER;
}

// The numbers after the kind tag change meaning with it: three tiles for a block, the item's a and
// b for a tool, one icon for a flat item. The block id is checked against INFOS before it indexes
// the table, and a block item beyond the table ends up as a flat icon unless it also counts as a
// tool.
er::ItemModel item_model(game::items::Item item) {
  if (item.is_block() && item.a < voxel::block::INFOS.size()) {
    const voxel::block::BlockInfo& info = voxel::block::INFOS[item.a];
    return {er::ITEM_BLOCK, info.tile_top, info.tile_bottom, info.tile_side};
  }
  if (item.is_tool()) return {er::ITEM_TOOL, item.a, item.b, 0};
  return {er::ITEM_FLAT, item.icon(), 0, 0};
}

// An empty slot shows the bare hand, with a tile picked by skin. The remainder keeps any skin
// number inside the table: skin 7 becomes 1 and takes tile 68.
er::ItemModel hand_model(const game::inventory::Slot& slot, uint8_t skin) {
  constexpr std::array<uint8_t, 6> SKIN_TILES{94, 68, 95, 96, 97, 26};
  if (slot.item) return item_model(*slot.item);
  return {er::ITEM_SINGLE, SKIN_TILES[skin % SKIN_TILES.size()], 0, 0};
}

}  // namespace

// Does all the uploads of the frame and returns what world_pass needs to record it, so it has to
// run first. The order inside matters too: the portrait yaw moves before the camera reads it, and
// the camera's eye is known before the models are built.
WorldDraw App::render_scene(float dt) {
  // 1. Streaming around the player's column; a position that is not finite keeps the
  // last centre rather than reaching a conversion.
  if (finite(player.position)) {
    const auto [cx, cz] = stream_centre(player.position);
    streamer.update(world, *chunk_renderer, cx, cz, edits);
  }

  // 2. The appearance preview turns while not dragged.
  if (overlay == Overlay::Appearance && !preview_drag) preview_yaw += PORTRAIT_TURN * dt;

  // 3. The camera.
  const CameraPose cam = world_camera();
  const uint32_t W = gfx->config.width, H = gfx->config.height;
  const gfx::camera::Mat4 view_proj =
      gfx::world_pass::view_proj({cam.eye, cam.direction, gfx::world_pass::aspect(W, H), WORLD_FOV});

  // 4. The world uniform with up to eight red lights.
  const float rain = game::time::rain_intensity(seed, day_clock);
  // Rain takes up to 18 percent off the light in the uniform: full daylight in full rain gives
  // 0.82. The sky colour below gets the undimmed daylight with rain beside it, so the dimming is
  // not applied to it twice.
  const float daylight = game::time::DayCycle{day_clock}.daylight();
  std::vector<std::array<float, 4>> glows = interact.redstone_glows();
  // The first eight in the order redstone_glows gives them are kept; nothing here sorts them by
  // distance.
  if (glows.size() > 8) glows.resize(8);
  chunk_renderer->write_uniforms(
      gfx->queue, gfx::chunk_render::make_uniforms(view_proj, daylight * (1.0f - 0.18f * rain), frame_time, glows));

  // 5. The sky colour.
  const std::array<double, 4> sky = game::time::sky_color_for(daylight, rain);

  // 6. The block outline and the crosshair.
  if (!line_renderer) base::fatal::fatal("lines renderer");
  // The target stays empty when nothing is aimed at, and prepare still runs, since it also serves
  // the crosshair.
  std::optional<gfx::outline::Cell> target;
  if (interact.target) target = gfx::outline::Cell{interact.target->x, interact.target->y, interact.target->z};
  line_renderer->prepare(gfx->queue, view_proj, target, W, H);

  // 7. Particles.
  WorldDraw draw{view_proj, sky, std::nullopt, std::nullopt, particles.build(gfx->device, gfx->queue, world, cam.direction)};

  // 8-9. The models.
  build_scene_models(cam.eye);
  // Both lists are complete only once build_scene_models has returned. An upload may yield
  // nothing, and world_pass then hands the recorder a null pointer in its place.
  draw.models = opaque_model_renderer.upload(gfx->device, gfx->queue, opaque_models);
  draw.clouds = translucent_model_renderer.upload(gfx->device, gfx->queue, translucent_models);

  // 10. The HUD.
  draw_world_hud();
  return draw;
}

// The portrait wins over third person: while the appearance overlay is open, the third_person flag
// has no effect on the camera.
CameraPose App::world_camera() {
  const Vec3 eye = player.eye();
  const std::optional<Vec3> look = player.look_direction();
  // With no look direction the zero vector stands in. The third-person step below tests look
  // itself, so it never backs the eye away along that zero vector.
  const Vec3 forward = look.value_or(Vec3{0.0f, 0.0f, 0.0f});
  if (overlay == Overlay::Appearance) {
    // Beside a tree the level portrait looks out of the crown's leaves: lifted over them
    // as on the title screen, it shows the whole model.
    if (!finite(player.position)) return portrait_camera(player.position, preview_yaw);
    return clear_portrait_camera(world, player.position, preview_yaw, portrait_lifts);
  }
  CameraPose cam{eye, forward};
  if (third_person && finite(eye) && look) {
    // The 0.15 keeps the eye a little short of the distance found, and the floor of 0.5 is applied
    // before it, so the eye always ends at least 0.35 behind the head. A result of 4.0 gives 3.85;
    // a wall at 0.2 gives 0.35. Only the eye moves back along the view; the direction is
    // unchanged.
    const float d = std::max(game::player::tps_camera_distance(world, eye, forward, 4.0f), 0.5f) - 0.15f;
    cam.eye = {eye[0] - d * forward[0], eye[1] - d * forward[1], eye[2] - d * forward[2]};
  }
  return cam;
}

// camera_eye is the eye of the camera in use, which in third person or the portrait is not the
// player's own. The sky and the pings are built around it, while the held item below uses the
// player's eye.
void App::build_scene_models(Vec3 camera_eye) {
  const float rain = game::time::rain_intensity(seed, day_clock);
  const std::array<float, 3> moon = game::time::DayCycle{day_clock}.moon_dir();
  // The sun has no path of its own: it stands exactly opposite the moon.
  const std::array<float, 3> sun = {-moon[0], -moon[1], -moon[2]};
  // The lists are members that live from frame to frame; without clearing them, last frame's
  // models would be drawn again beside the new ones.
  opaque_models.clear();
  translucent_models.clear();
  er::build_sky(opaque_models, translucent_models, camera_eye, frame_time, sun, moon, moon_phase(seed, day_clock), rain);
  for (const Ping& p : pings) {
    if (finite(p.position)) er::build_ping(opaque_models, p.position, camera_eye, frame_time, p.seconds_left);
  }
  build_creature_models();
  build_player_models();
  for (const game::drops::DroppedItem& d : drops) {
    // The id shifts each item's phase so that items lying together do not move in step: id 3
    // starts at 2.1, and id 16 wraps round to 0.
    er::build_dropped(opaque_models, d.position, static_cast<float>(d.id % 16) * 0.7f + frame_time, item_model(d.item),
                      light_at(world, {d.position[0], d.position[1] + 0.4f, d.position[2]}));
  }
  if (interact.crack > 0.0f && interact.target) {
    const voxel::raycast::RayHit& t = *interact.target;
    // Light is read in the hit's prev cell, not inside the block being broken. Adding 0.5 takes
    // the middle of the cell, which keeps rounding at an edge from choosing a neighbour.
    er::build_crack(opaque_models, {t.x, t.y, t.z}, interact.crack,
                    light_at(world, {static_cast<float>(t.prev_x) + 0.5f, static_cast<float>(t.prev_y) + 0.5f,
                                     static_cast<float>(t.prev_z) + 0.5f}));
  }
  // This is the exact opposite of the test in build_player_models, so a frame shows either the
  // player's own body or the held item, never both. Change the two together.
  if (!third_person && overlay != Overlay::Appearance) {
    const Vec3 eye = player.eye();
    const Vec3 forward = player.look_direction().value_or(Vec3{0.0f, 0.0f, 0.0f});
    // The timer runs down while the swing runs up: 0.28 left gives 0, 0.07 left gives 0.75. A
    // timer at 0 gives 0 as well, which is the hand at rest.
    const float swing = swing_timer > 0.0f ? 1.0f - swing_timer / 0.28f : 0.0f;
    er::build_held(opaque_models, eye, forward, walk_phase, swing, swim_level,
                   hand_model(inventory.hand(), settings.look.skin),
                   light_at(world, eye));
  }
}

void App::build_creature_models() {
  for (const game::animals::Animal& a : animals.animals) {
    // Light is taken at a height that depends on the kind, above the feet, so that the block an
    // animal stands on does not darken it.
    const er::LightPair light = light_at(world, raised(a.position, game::animals::kind_info(a.kind).event_height));
    if (a.kind == game::animals::CHICKEN) {
      er::build_chicken(opaque_models, a.position, a.yaw, a.walk_phase, light);
    } else if (a.kind == game::animals::BUNNY) {
      er::build_bunny(opaque_models, a.position, a.yaw, light);
    } else {
      // Every kind not named above is drawn as a sheep, so a new kind needs a branch of its own.
      // The monsters below fall back to the goblin in the same way.
      er::build_sheep(opaque_models, a.position, a.yaw, a.walk_phase, light);
    }
  }
  for (const game::monsters::Monster& m : monsters.monsters) {
    // A hurt monster gets both light levels at full, so it flashes bright even in a dark cave
    // until its timer runs out.
    const er::LightPair light = m.hurt_timer > 0.0f
                                    ? er::LightPair{1.0f, 1.0f}
                                    : light_at(world, raised(m.position, game::monsters::kind_info(m.kind).event_height));
    if (m.kind == game::monsters::ZOMBIE) {
      er::build_zombie(opaque_models, m.position, m.yaw, m.walk_phase, light);
    } else if (m.kind == game::monsters::SPIDER) {
      er::build_spider(opaque_models, m.position, m.yaw, m.walk_phase, light);
    } else {
      er::build_goblin(opaque_models, m.position, m.yaw, m.walk_phase, light);
    }
  }
  for (const game::carts::Cart& c : carts.carts) {
    er::build_cart(opaque_models, c.position, c.yaw, light_at(world, {c.position[0], c.position[1] + 0.3f, c.position[2]}));
  }
}

void App::build_player_models() {
  // The portrait needs the body as well, even when play is in first person.
  if (third_person || overlay == Overlay::Appearance) {
    er::build_player(opaque_models, player.position, player.yaw, walk_phase, settings.look.choices(),
                     inventory.armor_tiles(), light_at(world, player.eye()), swim_level);
  }
  for (const RemotePlayerView& r : remote_players()) {
    const bool swimming = remote_swims(world, r.pose);
    // The pose gives no walk phase, so a swimmer's limbs run on the frame clock and anyone else
    // stands at phase 0. The swim level jumps between 0 and 1, without the easing that
    // update_swim_level gives the local player.
    er::build_player(opaque_models, {r.pose.x, r.pose.y, r.pose.z}, r.pose.yaw, swimming ? 3.0f * frame_time : 0.0f,
                     game::look::Look::unpack(r.look).choices(), game::inventory::armor_tiles_of(r.armour),
                     light_at(world, {r.pose.x, r.pose.y + 1.0f, r.pose.z}), swimming ? 1.0f : 0.0f);
  }
}

// Collects the whole HUD in ui->verts, from the clear to the flush at the end. Anything drawn
// after the flush would miss this frame.
void App::draw_world_hud() {
  if (!ui) base::fatal::fatal("ui renderer");
  const uint32_t W = gfx->config.width, H = gfx->config.height;
  const float fw = static_cast<float>(W), fh = static_cast<float>(H);
  const auto [cx, cy] = cursor;
  const float rain = game::time::rain_intensity(seed, day_clock);
  const game::time::DayCycle day{day_clock};
  ui->verts.clear();
  // The appearance overlay replaces the bars, goals and clock, but banners, toast, voice rows,
  // chat and the home charge further down are still drawn with it.
  if (overlay == Overlay::Appearance) {
    game::hud::draw_look(*ui, fw, fh, settings.look, cx, cy);
  } else {
    if (overlay != Overlay::Bag) {
      game::hud::draw_hud(*ui, fw, fh, inventory, player.food, adventure, player.health, interact.crack);
      game::hud::draw_goals(*ui, mode);
    }
    game::hud::draw_clock(*ui, fw, fh, day, rain > 0.05f, moon_phase(seed, day_clock));
    switch (overlay) {
      case Overlay::Bag: game::hud::draw_inventory(*ui, fw, fh, inventory, settings.look, cx, cy); break;
      case Overlay::Chest: {
        // Stays empty when no chest is open or the open one has no entry yet. Looking it up with
        // find keeps drawing from adding an entry to chests.
        ChestSlots shown{};
        if (open_chest) {
          if (const auto it = chests.find(*open_chest); it != chests.end()) shown = it->second;
        }
        game::hud::draw_chest(*ui, fw, fh, shown, inventory, cx, cy);
        break;
      }
      case Overlay::Workbench:
        game::hud::draw_recipes(*ui, fw, fh, inventory, game::crafting::CRAFT_RECIPES, cx, cy, {29, "BARKÁCSOLÁS"},
                                std::nullopt, book_line);
        break;
      case Overlay::Furnace: {
        std::optional<game::hud::RecipeJob> job;
        // The 3 is SMELT_SECONDS of the simulation, and both must change together. A job 1.5
        // seconds old shows half a bar; the clamp holds the bar at full if t runs past the end.
        if (furnace_job) job = game::hud::RecipeJob{furnace_job->recipe, std::clamp(furnace_job->t / 3.0f, 0.0f, 1.0f)};
        game::hud::draw_recipes(*ui, fw, fh, inventory, game::crafting::SMELT_RECIPES, cx, cy, {30, "KEMENCE"}, job,
                                book_line);
        break;
      }
      case Overlay::Pause: game::hud::draw_pause(*ui, fw, fh, cx, cy); break;
      case Overlay::Settings: game::hud::draw_settings(*ui, fw, fh, settings, cx, cy); break;
      case Overlay::GoalPicker:
        game::hud::draw_goal_picker(*ui, fw, fh, goal_choice[0], goal_choice[1], goal_choice[2], goal_choice[3], cx, cy);
        break;
      case Overlay::QuickWheel: game::hud::draw_quick_wheel(*ui, fw, fh, cx, cy); break;
      case Overlay::None: break;
      case Overlay::Appearance: break;  // drawn alone, above
    }
  }
  {
    std::vector<game::hud::QuickBanner> banners;
    for (const QuickBanner& b : quick_banners) banners.push_back({b.icon, b.message, b.seconds_left});
    game::hud::draw_quick_banners(*ui, fw, fh, banners);
  }
  if (toast) game::hud::draw_toast(*ui, fw, fh, toast->text, toast->seconds_left);
  if (win_banner) game::hud::draw_win_banner(*ui, fw, fh, win_banner->icon, win_banner->text, win_banner->seconds_left);
  if (voice && settings.voice_chat) {
    const std::vector<game::hud::VoiceRow> rows =
        voice_rows(voice->mic_active(0.5f), voice->speaking_ids(0.5f), voice->speaking_ids(0.3f));
    if (!rows.empty()) game::hud::draw_voice_rows(*ui, fw, fh, rows);
  }
  // Lines that have not yet expired stay visible after the chat is closed.
  if (chat_open || !chat_lines.empty()) {
    std::vector<game::hud::ChatLine> lines;
    for (const ChatLine& l : chat_lines) lines.push_back({l.icon, l.text, l.seconds_left});
    // The caret changes every 0.4 seconds: at 0.3 the floor is 0 and it shows, at 0.5 it is 1 and
    // it hides, at 0.9 it is 2 and it shows again.
    const bool caret = static_cast<int64_t>(std::floor(frame_time * 2.5f)) % 2 == 0;
    game::hud::draw_chat(*ui, fw, fh, chat_open, chat_input, lines, caret);
  }
  // The 5 matches HOME_CHARGE_SECONDS in the simulation. The charge can pass it by part of a step
  // before charge_home acts, hence the cap.
  if (home_charge) game::hud::draw_home_charge(*ui, fw, fh, std::min(*home_charge / 5.0f, 1.0f));
  ui->flush(gfx->device, gfx->queue, fw, fh);
}

// The recorder receives pointers into draw, so draw has to stay alive until recording is done.
void App::world_pass(const WorldDraw& draw) {
  // 11-12. The surface and the pass.
  const std::optional<gfx::gpu::SurfaceTexture> surface = acquire_frame(*gfx);
  // No surface this time means the frame is skipped: nothing is recorded, submitted or presented.
  if (!surface) return;
  gfx::gpu::CommandEncoder encoder = gfx->device.create_command_encoder("frame");
  gfx::world_pass::record(encoder, {"main pass", surface->texture.create_view(), gfx->depth_view, draw.sky, draw.view_proj},
                          *chunk_renderer,
                          {draw.models ? &*draw.models : nullptr, draw.clouds ? &*draw.clouds : nullptr,
                           draw.particles ? &*draw.particles : nullptr},
                          {&*line_renderer, overlay == Overlay::None && cursor_grabbed}, *ui);
  // The commands must be submitted before present_frame, or the picture shown would lack them.
  gfx->queue.submit({encoder.finish()});
  present_frame();
}

}  // namespace app
