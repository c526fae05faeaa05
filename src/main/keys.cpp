// The key bindings of every state, the chat line editor with what Enter sends, the chat
// history and the timed message. Keys are physical scancodes, so the bindings keep their
// places on every keyboard layout; the chat line takes the text the layout produces.
#include "main/app.hpp"

namespace app {

namespace {

constexpr float PREVIEW_TURN = 0.3f;  // radians per arrow press on the appearance screen

// Returns a pointer into the caller's input so that one assignment in handle_key serves press and
// release alike; null means the key moves nothing and the other bindings get their turn.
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
  // SDL numbers the scancodes 1 to 9 consecutively with 0 after 9, so the subtraction gives the
  // slot (key 3 gives 2) and the 0 key falls outside the range.
  if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_9) return static_cast<size_t>(key - SDL_SCANCODE_1);
  return std::nullopt;
}

}  // namespace

// Works from the outermost state inwards: title screens, the appearance overlay, movement flags,
// hotbar, then single-press actions. Each stage returns once it has taken a key, so an earlier
// stage hides later bindings of the same key.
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
    if (key == SDL_SCANCODE_ESCAPE) joining.reset();  // gives up a join under way
    if (key == SDL_SCANCODE_LEFT) title_page = title_page_step(title_page, worlds.size(), -1);
    if (key == SDL_SCANCODE_RIGHT) title_page = title_page_step(title_page, worlds.size(), +1);
    return;
  }

  // Must come before the movement flags: here A, D and the arrows turn the previewed model instead
  // of walking the player.
  if (overlay == Overlay::Appearance) {
    if (!pressed) return;
    if (key == SDL_SCANCODE_A || key == SDL_SCANCODE_LEFT) preview_yaw -= PREVIEW_TURN;
    if (key == SDL_SCANCODE_D || key == SDL_SCANCODE_RIGHT) preview_yaw += PREVIEW_TURN;
    if (key == SDL_SCANCODE_ESCAPE) set_overlay(Overlay::Pause);
    return;
  }

  // Runs before the test for a press, because the release has to clear the flag again; otherwise
  // the player would keep walking.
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
      if (overlay == Overlay::None) {
        set_overlay(Overlay::Bag);
      } else if (overlay == Overlay::Bag || overlay == Overlay::Chest) {
        set_overlay(Overlay::None);
      }
      break;
    case SDL_SCANCODE_F:
      player.flying = !player.flying;
      break;
    case SDL_SCANCODE_F5:
      third_person = !third_person;
      break;
    case SDL_SCANCODE_H:
      // The charge starts only when none is running, so pressing H again does not set it back to
      // zero.
      if (overlay == Overlay::None && !home_charge) {
        home_charge = 0.0f;
        audio.play(audio::sound::CLICK);
      }
      break;
    case SDL_SCANCODE_Q: {
      if (overlay != Overlay::None) break;
      const game::inventory::Slot& held = inventory.hand();
      if (held.empty()) break;
      // Copied before the removal, since taking the last piece may empty the slot that held refers
      // to.
      const game::items::Item item = *held.item;
      // The item is thrown only if it really left the inventory, so a failed removal cannot
      // duplicate it.
      if (inventory.remove(item, 1)) drop_items(item, 1);
      break;
    }
    case SDL_SCANCODE_T:
      if (overlay == Overlay::None && settings.text_chat && !chat_open && linked) {
        chat_open = true;
        chat_input.clear();
        // Clears the flags of keys still held, so the player does not walk on while typing.
        input = game::player::MoveInput{};
        set_cursor_grab(false);
      }
      break;
    case SDL_SCANCODE_V:
      if (overlay == Overlay::QuickWheel) {
        set_overlay(Overlay::None);
      } else if (overlay == Overlay::None && settings.quick_msgs && linked) {
        set_overlay(Overlay::QuickWheel);
      }
      break;
    case SDL_SCANCODE_ESCAPE:
      // Settings and the goal picker step back to the pause menu, so leaving them for the game
      // takes two presses.
      if (overlay == Overlay::None || overlay == Overlay::Settings || overlay == Overlay::GoalPicker) {
        set_overlay(Overlay::Pause);
      } else if (overlay == Overlay::Bag || overlay == Overlay::Chest || overlay == Overlay::Workbench ||
                 overlay == Overlay::Furnace || overlay == Overlay::Pause || overlay == Overlay::QuickWheel) {
        set_overlay(Overlay::None);
      }
      break;
    default:
      break;
  }
}

void App::chat_key(SDL_Scancode key, std::string_view text) {
  // Empties chat_input, so Enter must take its text first. The cursor is grabbed again only
  // without an overlay, which needs a free pointer.
  auto close_line = [this] {
    chat_input.clear();
    chat_open = false;
    if (overlay == Overlay::None) set_cursor_grab(true);
  };
  switch (key) {
    case SDL_SCANCODE_BACKSPACE:
      chat_backspace(chat_input);
      return;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: {
      // A line of blanks trims to nothing: it closes the editor and sends nothing.
      std::string line = chat_send_text(chat_input);
      close_line();
      if (line.empty()) return;
      // Sender id 0: the host relays a guest's line under the id of its connection. A line
      // that cannot reach the host still shows here; the lost link ends the world next frame.
      send_to_peers(net::protocol::Msg::Chat{0, line});
      // Comes after the send because the move gives up the text the message is built from.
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
  // The qualifier is needed: inside the member, the plain name would find the member itself, not
  // the free function that caps the list.
  app::push_chat_line(chat_lines, icon, std::move(text));
  audio.play(audio::sound::CLICK);
}

// Replaces a toast still showing and restarts the full time.
void App::show_toast(std::string_view text) { toast = Toast{std::string(text), TOAST_SECONDS}; }

uint8_t App::own_icon() const {
  static constexpr uint8_t kFaces[3] = {64, 98, 99};
  // The remainder keeps the index inside the table: face 4 gives index 1, tile 98.
  return kFaces[settings.look.face % 3];
}

}  // namespace app
