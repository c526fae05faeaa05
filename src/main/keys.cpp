// The key bindings of every state, the chat line editor with what Enter sends, the chat
// history and the timed message. Keys are physical scancodes, so the bindings keep their
// places on every keyboard layout; the chat line takes the text the layout produces.
#include "main/app.hpp"

namespace app {

namespace {

constexpr audio::SoundId SOUND_CLICK = 19;
constexpr float PREVIEW_TURN = 0.3f;  // radians per arrow press on the appearance screen

bool* movement_flag(game::player::MoveInput& input, SDL_Scancode key) {
  switch (key) {
    case SDL_SCANCODE_W:
    case SDL_SCANCODE_UP: return &input.forward;
    case SDL_SCANCODE_S:
    case SDL_SCANCODE_DOWN: return &input.back;
    case SDL_SCANCODE_A:
    case SDL_SCANCODE_LEFT: return &input.left;
    case SDL_SCANCODE_D:
    case SDL_SCANCODE_RIGHT: return &input.right;
    case SDL_SCANCODE_SPACE: return &input.jump;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return &input.descend;
    case SDL_SCANCODE_LCTRL: return &input.sprint;
    case SDL_SCANCODE_C: return &input.crouch;
    default: return nullptr;
  }
}

// Digits 1..9 select hotbar slots 0..8.
std::optional<size_t> hotbar_key(SDL_Scancode key) {
  if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_9) return static_cast<size_t>(key - SDL_SCANCODE_1);
  return std::nullopt;
}

}  // namespace

void App::handle_key(SDL_Scancode key, bool pressed) {
  if (!in_world) {
    if (!pressed) return;
    if (look_screen) {
      if (key == SDL_SCANCODE_LEFT) preview_yaw -= PREVIEW_TURN;
      if (key == SDL_SCANCODE_RIGHT) preview_yaw += PREVIEW_TURN;
      if (key == SDL_SCANCODE_ESCAPE) {
        look_screen = false;
        preview_drag.reset();
      }
      return;
    }
    if (key == SDL_SCANCODE_LEFT) title_page = title_page_step(title_page, worlds.size(), -1);
    if (key == SDL_SCANCODE_RIGHT) title_page = title_page_step(title_page, worlds.size(), +1);
    return;
  }

  if (overlay == 7) {
    if (!pressed) return;
    if (key == SDL_SCANCODE_A || key == SDL_SCANCODE_LEFT) preview_yaw -= PREVIEW_TURN;
    if (key == SDL_SCANCODE_D || key == SDL_SCANCODE_RIGHT) preview_yaw += PREVIEW_TURN;
    if (key == SDL_SCANCODE_ESCAPE) set_overlay(5);
    return;
  }

  if (bool* flag = movement_flag(input, key)) {
    *flag = pressed;
    return;
  }
  if (!pressed) return;
  if (auto slot = hotbar_key(key)) {
    inventory.select(*slot);
    return;
  }
  const bool linked = host.has_value() || guest.has_value();
  switch (key) {
    case SDL_SCANCODE_E:
      if (overlay == 0) {
        set_overlay(1);
      } else if (overlay == 1 || overlay == 2) {
        set_overlay(0);
      }
      break;
    case SDL_SCANCODE_F:
      player.flying = !player.flying;
      break;
    case SDL_SCANCODE_F5:
      third_person = !third_person;
      break;
    case SDL_SCANCODE_H:
      if (overlay == 0 && !home_charge) {
        home_charge = 0.0f;
        audio.play(SOUND_CLICK);
      }
      break;
    case SDL_SCANCODE_Q: {
      if (overlay != 0) break;
      const game::inventory::Slot& held = inventory.hand();
      if (held.empty()) break;
      const game::items::Item item = *held.item;
      if (inventory.remove(item, 1)) drop_items(item, 1);
      break;
    }
    case SDL_SCANCODE_T:
      if (overlay == 0 && settings.text_chat && !chat_open && linked) {
        chat_open = true;
        chat_input.clear();
        input = game::player::MoveInput{};
        set_cursor_grab(false);
      }
      break;
    case SDL_SCANCODE_V:
      if (overlay == 9) {
        set_overlay(0);
      } else if (overlay == 0 && settings.quick_msgs && linked) {
        set_overlay(9);
      }
      break;
    case SDL_SCANCODE_ESCAPE:
      if (overlay == 0 || overlay == 6 || overlay == 8) {
        set_overlay(5);
      } else if ((overlay >= 1 && overlay <= 5) || overlay == 9) {
        set_overlay(0);
      }
      break;
    default:
      break;
  }
}

void App::chat_key(SDL_Scancode key, std::string_view text) {
  auto close_line = [this] {
    chat_input.clear();
    chat_open = false;
    if (overlay == 0) set_cursor_grab(true);
  };
  switch (key) {
    case SDL_SCANCODE_BACKSPACE:
      chat_backspace(chat_input);
      return;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: {
      std::string line = chat_send_text(chat_input);
      close_line();
      if (line.empty()) return;
      // Sender id 0: the host relays a guest's line under the id of its connection. A line
      // that cannot reach the host still shows here; the lost link ends the world next frame.
      send_to_peers(net::protocol::Msg{net::protocol::Msg::Chat{0, line}});
      push_chat_line(own_icon(), std::move(line));
      return;
    }
    case SDL_SCANCODE_ESCAPE:
      close_line();
      return;
    default:
      chat_append(chat_input, text);
      return;
  }
}

void App::push_chat_line(uint8_t icon, std::string text) {
  app::push_chat_line(chat_lines, icon, std::move(text));
  audio.play(SOUND_CLICK);
}

void App::show_toast(std::string_view text) { toast = Toast{std::string(text), TOAST_SECONDS}; }

uint8_t App::own_icon() const {
  static constexpr uint8_t kFaces[3] = {64, 98, 99};
  return kFaces[settings.look.face % 3];
}

}  // namespace app
