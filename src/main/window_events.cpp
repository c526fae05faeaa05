// The window callbacks: the window and GPU objects made once, input, resizes, closing,
// occlusion and redraws, raw mouse motion, cursor capture and fullscreen.
#include <algorithm>
#include <chrono>
#include <type_traits>
#include <variant>

#include "base/fatal.hpp"
#include "base/variant.hpp"
#include "game/player.hpp"
#include "main/app.hpp"

namespace app {

namespace {

// The appearance panel on the left of the appearance screen, in surface pixels.
// How long the window stays on the banner of a last save that failed: long enough to be
// read, shorter than the banner itself.
constexpr std::chrono::seconds LAST_SAVE_FAILURE_SHOWN{3};

bool in_look_panel(float x, float y, uint32_t surface_height) {
  const float y0 = std::max((static_cast<float>(surface_height) - 422.0f) * 0.5f, 16.0f);
  return x >= 24.0f && x < 404.0f && y >= y0 && y < y0 + 422.0f;
}

}  // namespace

void App::resumed(Loop& /*loop*/) {
  if (window) return;
  std::optional<platform::Window> made = platform.create_window(WINDOW_TITLE, WINDOW_WIDTH, WINDOW_HEIGHT);
  if (!made) base::fatal::fatal("window");
  window = std::move(made);
  gfx = platform.create_gfx(*window);
  if (gfx) {
    const gfx::gpu::TextureFormat format = gfx->config.format;
    chunk_renderer.emplace(gfx->device, gfx->queue, format);
    line_renderer.emplace(gfx->device, format);
    ui.emplace(gfx->device, gfx->queue, format);
  }
  frame_clock = platform.now();
  last_present = frame_clock;
  apply_fullscreen(settings.fullscreen);
}

void App::window_event(Loop& loop, const platform::WindowEvent& event) {
  if (closing_at) {
    closing_event(loop, event);
    return;
  }
  if (quit) {
    end_run(loop);
    return;
  }
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, platform::Resized>) {
          if (gfx) gfx->resize(e.width, e.height);
        } else if constexpr (std::is_same_v<E, platform::CloseRequested>) {
          end_run(loop);
        } else if constexpr (std::is_same_v<E, platform::Key>) {
          if (chat_open) {
            if (e.pressed) chat_key(e.code, {});
          } else if (e.code != SDL_SCANCODE_UNKNOWN) {
            handle_key(e.code, e.pressed);
          }
          platform.set_text_input(chat_open);
        } else if constexpr (std::is_same_v<E, platform::TextInput>) {
          if (chat_open) chat_key(SDL_SCANCODE_UNKNOWN, e.text);
        } else if constexpr (std::is_same_v<E, platform::CursorMoved>) {
          cursor = {e.x, e.y};
          if (preview_drag) {
            preview_yaw += (e.x - *preview_drag) * -0.012f;
            preview_drag = e.x;
          }
        } else if constexpr (std::is_same_v<E, platform::MouseWheel>) {
          if (!scroll_book(e.amount)) inventory.select(wheel_slot(inventory.selected(), e.amount));
        } else if constexpr (std::is_same_v<E, platform::MouseInput>) {
          if (e.button == platform::Button::Right) {
            use_held = e.pressed;
            if (e.pressed) use_clicked = true;
            return;
          }
          if (e.button != platform::Button::Left) return;
          const bool appearance = in_world ? overlay == Overlay::Appearance : look_screen;
          if (appearance) {
            if (!e.pressed) {
              preview_drag.reset();
              overlay_drag = false;
              return;
            }
            if (!gfx) return;
            if (in_look_panel(cursor.first, cursor.second, gfx->config.height)) {
              if (in_world) {
                overlay_drag = true;
                overlay_click();
              } else {
                title_click();
              }
            } else {
              preview_drag = cursor.first;
            }
          } else if (!in_world) {
            if (e.pressed) title_click();
          } else if (overlay != Overlay::None) {
            if (e.pressed) {
              overlay_drag = true;
              overlay_click();
            } else {
              release_held_slider();
              overlay_drag = false;
            }
          } else if (!e.pressed) {
            attack = false;
          } else if (cursor_grabbed || chat_open) {
            attack = true;
            attack_clicked = true;
          } else {
            // The first click into the window only captures the cursor: it never digs.
            set_cursor_grab(true);
          }
        } else if constexpr (std::is_same_v<E, platform::Occluded>) {
          occluded = e.hidden;
          // A guest's link goes on being served while hidden (hidden_frame); anything
          // else waits for the window to show again.
          loop.wait = e.hidden && !(in_world && guest);
          if (!e.hidden) frame_clock = platform.now();
          loop.redraw = true;
        } else if constexpr (std::is_same_v<E, platform::RedrawRequested>) {
          if (occluded) {
            hidden_frame(loop);
            if (!loop.wait) loop.redraw = true;
            return;
          }
          redraw();
          if (window) loop.redraw = true;
        } else {
          static_assert(base::variant::unhandled<E>, "every window event is handled");
        }
      },
      event);
  if (quit && !closing_at && !loop.exit) end_run(loop);
}

void App::end_run(Loop& loop) {
  if (save_and_wait() || !window || occluded) {
    loop.exit = true;
    return;
  }
  // The play since the last good save is gone: a window that vanished at once would say
  // nothing of it, so the banner stays a moment (a second close ends it at once).
  save_failure_shown.reset();
  show_save_failure();
  closing_at = platform.now() + LAST_SAVE_FAILURE_SHOWN;
  // Nothing more is played meanwhile, and nothing saved: the mouse is the player's again.
  input = game::player::MoveInput{};
  attack = use_held = attack_clicked = use_clicked = false;
  autosave_timer = autosave_period();
  set_cursor_grab(false);
  loop.redraw = true;
}

void App::closing_event(Loop& loop, const platform::WindowEvent& event) {
  if (std::holds_alternative<platform::CloseRequested>(event)) loop.exit = true;
  if (const auto* resized = std::get_if<platform::Resized>(&event)) {
    if (gfx) gfx->resize(resized->width, resized->height);
  }
  if (const auto* hidden = std::get_if<platform::Occluded>(&event)) loop.exit = loop.exit || hidden->hidden;
  if (!std::holds_alternative<platform::RedrawRequested>(event) || loop.exit) return;
  // However slow the frames, the banner is drawn before the window goes.
  if (platform.now() >= *closing_at && closing_frames >= 2) {
    loop.exit = true;
    return;
  }
  redraw();
  ++closing_frames;
  loop.redraw = true;
}

void App::device_event(Loop& /*loop*/, const platform::DeviceEvent& event) {
  const auto& motion = std::get<platform::MouseMotion>(event);
  if (!cursor_grabbed) return;
  player.turn(motion.dx, motion.dy, mouse_factor);
}

void App::set_cursor_grab(bool grab) {
  if (!window) return;
  if (!grab) {
    platform.set_relative_mouse(false);
    platform.set_window_grab(*window, false);
    platform.show_cursor(true);
    cursor_grabbed = false;
    return;
  }
  // Locked (relative motion) first; confined to the window with a hidden cursor else.
  if (!platform.set_relative_mouse(true) && !platform.set_window_grab(*window, true)) return;
  platform.show_cursor(false);
  cursor_grabbed = true;
}

void App::apply_fullscreen(bool on) {
  if (!window) return;
  platform.set_fullscreen(*window, on);
}

}  // namespace app
