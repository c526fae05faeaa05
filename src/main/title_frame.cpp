// The title screen's frame: the update offer, the LAN games heard, the world the App
// holds streamed around column (0, 0) under a slowly circling camera (or the portrait
// camera of the appearance screen), the title or appearance screen over it, and one
// render pass, "title pass". Also what a click on the title screens does.
#include <cmath>
#include <type_traits>

#include "base/fatal.hpp"
#include "base/variant.hpp"
#include "game/hud/inworld.hpp"
#include "game/hud/lan_row.hpp"
#include "game/hud/look.hpp"
#include "game/hud/title.hpp"
#include "game/hud/update_banner.hpp"
#include "game/time.hpp"
#include "gfx/models.hpp"
#include "gfx/sky.hpp"
#include "gfx/world_pass.hpp"
#include "main/acquire_frame.hpp"
#include "main/app.hpp"
#include "main/update_glue.hpp"
#include "voxel/structures.hpp"

namespace app {

namespace {

// Used on the plain title screen only: the appearance screen passes yaw 0 and moves the camera
// around the figure instead.
constexpr float TITLE_MODEL_YAW = 2.4f;

}  // namespace

// When title_scene returns nothing, there is no GPU or chunk renderer to draw with, so no pass is
// recorded.
void App::title_frame() {
  if (const std::optional<TitleDraw> draw = title_scene()) title_pass(*draw);
}

// Advances the clocks and the world, then uploads models and HUD vertices. It acquires no surface
// image; that is left to title_pass, so a frame without an image still moves time on.
std::optional<TitleDraw> App::title_scene() {
  if (updater.poll() == update::PollResult::Installed) {
    // The new executable starts once the App is released, so it finds the LAN port free.
    relaunch_update = true;
    // Only a flag: the rest of this frame still runs, and window_event calls end_run once it sees
    // quit.
    quit = true;
  }
  title_page = clamp_title_page(title_page, worlds.size());

  const std::vector<game::hud::LanRow> lan = lan_rows(listener.found);

  // The step is measured from frame_clock, which window_event resets when a hidden window shows
  // again, so hidden time does not count as one long frame.
  const std::chrono::nanoseconds now = platform.now();
  const float dt = frame_dt(now - frame_clock);
  frame_clock = now;
  frame_time += dt;
  const float t = frame_time;
  day_clock = advance_day_clock(day_clock, dt);
  age_timed(toast, dt);

  // Everything above works without a GPU and goes on regardless; everything below dereferences
  // these two.
  if (!gfx || !chunk_renderer) return std::nullopt;

  const int32_t ground = voxel::structures::home_ground(world.seed);
  streamer.update(world, *chunk_renderer, 0, 0, edits);
  // The slow turn pauses during a drag, when window_event sets the yaw itself: 100 pixels to the
  // right lower it by 1.2.
  if (look_screen && !preview_drag) preview_yaw += PORTRAIT_TURN * dt;

  const Vec3 model = title_model_position(ground);
  const CameraPose cam =
      look_screen ? clear_portrait_camera(world, model, preview_yaw, portrait_lifts) : clear_orbit_camera(world, ground, t);
  const uint32_t W = gfx->config.width, H = gfx->config.height;
  const gfx::camera::Mat4 view_proj =
      gfx::world_pass::view_proj({cam.eye, cam.direction, gfx::world_pass::aspect(W, H), TITLE_FOV});

  const float rain = game::time::rain_intensity(seed, day_clock);
  const game::time::DayCycle day{day_clock};
  const float daylight = day.daylight();
  const std::array<float, 3> moon = day.moon_dir();
  // The sun stands exactly opposite the moon: a moon at (0, 0.6, 0.8) gives a sun at (0, -0.6,
  // -0.8).
  const std::array<float, 3> sun = {-moon[0], -moon[1], -moon[2]};
  const std::array<double, 4> sky = game::time::sky_color_for(daylight, rain);
  // Rain takes up to 18% off the terrain's light: daylight 1 with rain 0.5 gives 0.91, with rain 1
  // gives 0.82. The sky colour gets the undimmed daylight because sky_color_for is handed the rain
  // itself.
  chunk_renderer->write_uniforms(gfx->queue,
                                 gfx::chunk_render::make_uniforms(view_proj, daylight * (1.0f - 0.18f * rain), t, {}));

  namespace er = gfx::entity_render;
  // The lists are members reused each frame; without clearing, the last frame's models would be
  // drawn again.
  opaque_models.clear();
  translucent_models.clear();
  er::build_sky(opaque_models, translucent_models, cam.eye, t, sun, moon, moon_phase(seed, day_clock), rain);
  const er::LightPair daylit{1.0f, 0.0f};
  for (const game::animals::Animal& a : animals.animals) {
    if (a.kind == game::animals::CHICKEN) {
      er::build_chicken(opaque_models, a.position, a.yaw, a.walk_phase, daylit);
    } else if (a.kind == game::animals::BUNNY) {
      er::build_bunny(opaque_models, a.position, a.yaw, daylit);
    } else {
      // Any kind that is neither chicken nor bunny ends up here, so a new kind needs its own
      // branch or it shows as a sheep.
      er::build_sheep(opaque_models, a.position, a.yaw, a.walk_phase, daylit);
    }
  }
  er::build_player(opaque_models, model, look_screen ? 0.0f : TITLE_MODEL_YAW, look_screen ? 0.0f : 0.5f * t,
                   settings.look.choices(), 0, daylit, 0.0f);
  // Uploaded only after the last build call, since models added later would miss this frame.
  TitleDraw draw{view_proj, sky, opaque_model_renderer.upload(gfx->device, gfx->queue, opaque_models),
                 translucent_model_renderer.upload(gfx->device, gfx->queue, translucent_models)};

  // resumed makes ui together with gfx, so its absence here means broken start-up, not a machine
  // without a GPU.
  if (!ui) base::fatal::fatal("ui renderer");
  const float fw = static_cast<float>(W), fh = static_cast<float>(H);
  ui->verts.clear();
  if (look_screen) {
    game::hud::draw_look(*ui, fw, fh, settings.look, cursor.first, cursor.second);
  } else {
    game::hud::draw_title(*ui, fw, fh, worlds, title_page, cursor.first, cursor.second);
    game::hud::draw_lan_row(*ui, fw, fh, lan, cursor.first, cursor.second);
    game::hud::draw_update(*ui, fw, fh, update_banner(updater.state), update::VERSION, cursor.first, cursor.second);
  }
  // A failed join tells why here, over whichever screen is shown.
  if (toast) game::hud::draw_toast(*ui, fw, fh, toast->text, toast->seconds_left);
  ui->flush(gfx->device, gfx->queue, fw, fh);
  return draw;
}

void App::title_pass(const TitleDraw& draw) {
  const std::optional<gfx::gpu::SurfaceTexture> target = acquire_frame(*gfx);
  // No image this time: the frame is dropped, and the next one builds its scene afresh.
  if (!target) return;
  gfx::gpu::CommandEncoder encoder = gfx->device.create_command_encoder("title frame");
  gfx::world_pass::record(encoder, {"title pass", target->texture.create_view(), gfx->depth_view, draw.sky, draw.view_proj},
                          *chunk_renderer,
                          {draw.models ? &*draw.models : nullptr, draw.clouds ? &*draw.clouds : nullptr, nullptr}, {},
                          *ui);
  gfx->queue.submit({encoder.finish()});
  present_frame();
}

// Tests the click in a fixed order: appearance screen, update banner, LAN rows, title buttons. The
// first that takes it ends the search.
void App::title_click() {
  if (!gfx) return;
  // The same surface size title_scene lays the screen out with, so hit areas match what is drawn.
  const float W = static_cast<float>(gfx->config.width), H = static_cast<float>(gfx->config.height);
  const auto [cx, cy] = cursor;
  if (look_screen) {
    const game::hud::LookAction hit = game::hud::look_hit(H, cx, cy);
    if (const auto* cycle = std::get_if<game::hud::LookAction::Cycle>(&hit.value)) {
      settings.look.cycle(cycle->part, cycle->delta);
      save_settings();
      audio.play(audio::sound::CLICK);
    } else if (std::holds_alternative<game::hud::LookAction::Done>(hit.value)) {
      look_screen = false;
      preview_drag.reset();
      audio.play(audio::sound::CLICK);
    }
    // Even a miss stops here, so the title's hidden buttons cannot be pressed through the
    // appearance screen.
    return;
  }
  if (game::hud::update_hit(W, H, update_banner(updater.state), cx, cy)) {
    audio.play(audio::sound::CLICK);
    updater.begin_download();
    return;
  }
  // Worked out before the LAN rows are tried, because the check below must know whether Quit was
  // hit; that check also keeps LAN clicks out while a world opens.
  const game::hud::TitleAction hit = game::hud::title_hit(W, H, worlds.size(), title_page, cx, cy);
  // While a world is on its way in, the title takes no other choice but Quit.
  if (opening && !std::holds_alternative<game::hud::TitleAction::Quit>(hit.value)) return;
  if (lan_click(W, H, cx, cy)) return;
  std::visit(
      [&](const auto& action) {
        using A = std::decay_t<decltype(action)>;
        if constexpr (std::is_same_v<A, game::hud::TitleAction::Quit>) {
          quit = true;
        } else if constexpr (std::is_same_v<A, game::hud::TitleAction::Look>) {
          look_screen = true;
          preview_yaw = 0.7f;
          audio.play(audio::sound::CLICK);
        } else if constexpr (std::is_same_v<A, game::hud::TitleAction::Page>) {
          shift_world_page(action.delta);
          audio.play(audio::sound::CLICK);
        } else if constexpr (std::is_same_v<A, game::hud::TitleAction::Open>) {
          // Leaves only the lambda, before the sound, so a refused click opens nothing.
          if (!data_folder_free()) return;
          audio.play(audio::sound::DING);
          open_world(action.world);
        } else if constexpr (std::is_same_v<A, game::hud::TitleAction::ToggleMode>) {
          if (data_folder_free()) toggle_world_mode(action.world);
        } else if constexpr (std::is_same_v<A, game::hud::TitleAction::NewWorld>) {
          if (data_folder_free()) new_world();
        } else if constexpr (std::is_same_v<A, game::hud::TitleAction::None>) {
          // a click on no button
        } else {
          // Fails the build when a new action has no branch above.
          static_assert(base::variant::unhandled<A>, "every title screen button is handled");
        }
      },
      hit.value);
}

}  // namespace app
