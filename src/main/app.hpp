// The one application value: everything the game keeps between frames, and the window
// callbacks the event loop calls. Threads never touch it. Its member functions are
// defined one source per concern: startup (the initial values and the event loop),
// window_events (resumed, window_event, device_event, cursor capture, fullscreen), keys
// (bindings, the chat line editor, toasts), frame (redraw as its steps), title_frame,
// overlays, lifecycle (opening, saving and leaving worlds, chests and thrown items),
// remote_edits (the shared world's edits, chests and thrown stacks), host_guest (the LAN
// exchange of a frame), lan_session (hosting, joining and sending to the other players),
// poses (the other players' poses and looks, and the own state sent to them), voice_glue,
// simulate, attack_use, render_frame and sleep_goals (the steps of a world frame), and
// data_folder (the folder held for the run, or another copy's).
//
// Index of the fields: owned resources (window .. ui, released in that order by the
// destructor), then plain state by concern (world, input, timers, flags). Every field
// says its scope: "run" fields live for the whole run, "world" fields are replaced when
// a world is reset (reset_world, lifecycle.cpp, which the lifecycle test checks field by
// field). Three concerns are spread over those groups:
// - the goal race: mode, win_banner, fireworks, race, chosen_prize, goal_choice,
//   fireworks_left, next_firework. Written by overlays (start_goal and the goal picker),
//   host_guest (guest_goal_start; the host's answer to a guest's GoalDone), sleep_goals
//   (goal_win: the banner, the prize, the fireworks) and frame (the fireworks' step).
// - sleep: sleeping, sleepers. Written by sleep_goals (set_sleeping, host_check_sleep),
//   simulate (wake_on_move) and host_guest (a guest's Sleep on the host, the host's
//   SleepState on a guest).
// - LAN: net_options, listener, joining, own_port, host, guest, voice, remote_poses,
//   animal_snapshot, monster_snapshot, pose_timer, snapshot_timer, and sleepers above.
//   Written by lan_session (host_world: host, own_port; join_game, join_step and
//   enter_joined_world: joining, guest), frame and lifecycle (the listener's tick),
//   host_guest (the snapshots and snapshot_timer), poses (remote_poses, pose_timer) and
//   voice_glue (voice); startup sets net_options and the listener once.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/engine.hpp"
#include "base/folder_lock.hpp"
#include "game/animals.hpp"
#include "game/carts.hpp"
#include "game/config.hpp"
#include "game/crafting.hpp"
#include "game/drops.hpp"
#include "game/interact.hpp"
#include "game/inventory.hpp"
#include "game/loader.hpp"
#include "game/modes.hpp"
#include "game/monsters.hpp"
#include "game/player.hpp"
#include "game/hud/lan_row.hpp"
#include "game/hud/settings.hpp"
#include "game/save.hpp"
#include "game/saver.hpp"
#include "gfx/chunk_render.hpp"
#include "gfx/entity_render.hpp"
#include "gfx/mod.hpp"
#include "gfx/outline.hpp"
#include "gfx/particles.hpp"
#include "gfx/ui.hpp"
#include "gfx/view_clearance.hpp"
#include "main/frame_steps.hpp"
#include "main/platform.hpp"
#include "net/discovery.hpp"
#include "net/guest.hpp"
#include "net/host.hpp"
#include "net/join.hpp"
#include "net/protocol.hpp"
#include "net/voice.hpp"
#include "update/controller.hpp"
#include "voxel/stream.hpp"
#include "voxel/water.hpp"
#include "voxel/world.hpp"
#include "voxel/worldgen.hpp"

namespace app {

using voxel::worldgen::TITLE_SEED;
inline constexpr int WINDOW_WIDTH = 1280, WINDOW_HEIGHT = 720;
inline constexpr const char* WINDOW_TITLE = "Quarvelle";

// What a callback tells the event loop.
struct Loop {
  bool exit = false;  // leave the loop after this callback
  bool wait = false;  // wait for events instead of polling (the window is hidden)
  bool redraw = false;  // a redraw is requested: it comes once the pending events are handled
};

// How a run ended, for the program's exit.
struct RunEnd {
  std::optional<std::filesystem::path> relaunch;  // the executable of an installed update
  bool save_lost = false;  // a world's last save failed: play since its last good save is gone
};

// What the title scene hands to its render pass.
struct TitleDraw {
  gfx::camera::Mat4 view_proj{};
  std::array<double, 4> sky{};  // the clear colour
  std::optional<gfx::entity_render::MeshBuffers> models, clouds;
};

// How the App meets the LAN: the discovery listener's port and clock, the host's and the
// guest link's time-outs and beacon. The game uses the defaults; tests bind free ports and
// keep their beacons off the network.
struct NetOptions {
  net::discovery::ListenerOptions listener;
  net::session::HostOptions host;
  net::session::GuestOptions guest;
};

// Another player as the frame draws it: the packed look, the pose to show now and the
// armour bytes (one per piece, 0 none, else the material + 1).
struct RemotePlayerView {
  uint8_t id = 0;
  uint32_t look = 0;
  Pose pose;
  uint32_t armour = 0;
};

// What the world scene hands to its render pass.
struct WorldDraw {
  gfx::camera::Mat4 view_proj{};
  std::array<double, 4> sky{};  // the clear colour
  std::optional<gfx::entity_render::MeshBuffers> models, clouds, particles;
};

// The in-world screen that has the mouse, one at a time. The numbers are the ones the
// game has always stored: tests and tools that read the byte see the same values.
enum class Overlay : uint8_t {
  None = 0,        // play
  Bag = 1,         // the bag with its 2 x 2 crafting grid and gear crafting
  Chest = 2,
  Workbench = 3,   // the crafting book
  Furnace = 4,     // the smelting book
  Pause = 5,
  Settings = 6,
  Appearance = 7,
  GoalPicker = 8,
  QuickWheel = 9,  // the quick-message wheel
};

using ChestKey = std::array<int32_t, 3>;

// A world clicked on the title screen, on its way in: its file is read and decoded on a
// thread of its own once every save of the world left before it has ended (so it opens
// what that world saved last), while the title screen goes on.
struct Opening {
  game::config::WorldEntry entry;
  std::optional<game::loader::Loader> load;  // none while the saves of the world before run
};

struct HandFrame;  // what attack_use's steps share (attack_use.cpp)
using ChestSlots = std::array<game::inventory::Slot, 27>;

struct App {
  platform::Platform& platform;  // run: outlives the App; not owned
  // The data folder, held for the whole run (run_game takes it): declared first, so it is
  // let go last, after every owned resource that may still write there. Unheld by default,
  // which keeps nothing from being played (an App of a test).
  base::folder_lock::FolderLock data_folder;  // run

  // --- Owned resources, released in this order
  std::optional<platform::Window> window;                           // 1, run
  std::optional<gfx::Gfx> gfx;                                      // 2, run
  std::optional<gfx::chunk_render::ChunkRenderer> chunk_renderer;   // 3, run
  std::optional<gfx::outline::LineRenderer> line_renderer;          // 4, run
  std::vector<game::config::WorldEntry> worlds;                     // 5, run
  audio::Audio audio;                                               // 6, run
  voxel::world::EditMap edits;                                      // 7, world
  game::modes::GameMode mode;                                       // 8, world
  std::optional<WinBanner> win_banner;                              // 9, world
  std::vector<Rocket> fireworks;                                    // 10, world
  std::optional<net::session::Host> host;                           // 11, world
  std::optional<net::session::Guest2Host> guest;                    // 12, world
  net::discovery::Listener listener;                                // 13, run
  std::map<uint8_t, RemotePose> remote_poses;                       // 14, world
  std::vector<net::protocol::EntityState> animal_snapshot;          // 15, world
  std::vector<net::protocol::EntityState> monster_snapshot;         // 16, world
  std::optional<net::voice::VoiceLink> voice;                       // 17, world
  std::vector<game::drops::DroppedItem> drops;                      // 18, world
  std::map<ChestKey, ChestSlots> chests;                            // 19, world
  std::optional<Toast> toast;                                       // 20, world
  std::map<uint8_t, bool> sleepers;                                 // 21, world
  std::vector<QuickBanner> quick_banners;                           // 22, world
  std::string chat_input;                                           // 23, world
  std::vector<ChatLine> chat_lines;                                 // 24, world
  voxel::world::World world;                                        // 25, world
  voxel::stream::ChunkStreamer streamer;                            // 26, world
  voxel::water::WaterSim water;                                     // 27, world
  std::vector<Ping> pings;                                          // 28, world
  game::interact::Interact interact;                                // 29, world
  gfx::particles::Particles particles;                              // 30, world
  game::animals::Animals animals;                                   // 31, world
  game::carts::Carts carts;                                         // 32, world
  update::Updater updater;                                          // 33, run
  game::monsters::Monsters monsters;                                // 34, world
  gfx::entity_render::EntityMeshBuilder opaque_models;              // 35, run
  gfx::entity_render::EntityRenderer opaque_model_renderer;         // 36, run
  gfx::entity_render::EntityMeshBuilder translucent_models;         // 37, run
  gfx::entity_render::EntityRenderer translucent_model_renderer;    // 38, run
  std::optional<gfx::ui::UiRenderer> ui;                            // 39, run

  // --- Plain state: the world and the player
  game::config::Settings settings;  // run
  // The settings as this run read them: what it changed since, while another copy held the
  // folder, is told from what that copy wrote once the folder is this run's.
  game::config::Settings settings_read;  // run
  NetOptions net_options;  // run
  uint64_t seed = TITLE_SEED;  // world
  bool adventure = false;  // world
  game::player::MoveInput input;  // run: forward, back, left, right, jump, down, sprint, crouch
  game::player::Player player;  // world
  game::inventory::Inventory inventory;  // world
  std::optional<game::crafting::FurnaceJob> furnace_job;  // world
  std::optional<float> home_charge;  // world
  std::optional<ChestKey> open_chest;  // world
  std::optional<uint16_t> own_port;  // run: set by every world's host_world
  // The world file of this seed could not be read and is still in its place (it could
  // not be moved aside): the fresh world is never saved over it.
  bool save_blocked = false;  // world
  // Loaded columns that took edits of the world a guest entered (the Welcome's follow-up)
  // as raw writes: each is relit once, however many it took, a few columns a frame.
  voxel::chunk::ChunkSet relight_due;  // world
  // When the player was last told that a save failed; the banner repeats at most once a
  // minute while saves keep failing.
  std::optional<std::chrono::nanoseconds> save_failure_shown;  // world
  // Writes the world file on a thread of its own, one save at a time; a world is opened
  // once the saves of the world before have ended.
  game::saver::Saver saver;  // run
  // The world left for the title screen still has saves being written: the title's frames
  // take their outcomes, and a failure among them is the loss of that world's last save.
  bool left_saves = false;  // run
  // A world being opened from the title screen (open_world), until it is entered.
  std::optional<Opening> opening;  // run

  // --- Input
  std::optional<float> preview_drag;  // run: last cursor x while the appearance preview is dragged
  std::pair<float, float> cursor{0.0f, 0.0f};  // run
  float mouse_factor = 0.0f;  // run: radians per pixel of mouse motion
  float preview_yaw = 0.7f;  // run
  // The settings slider the left press landed on: while that button stays down the
  // slider follows the cursor's x, wherever the cursor goes.
  std::optional<game::hud::SliderRow> held_slider;  // run
  gfx::view_clearance::PortraitLifts portrait_lifts;  // run: the portrait's climb round its turn, title or world

  // --- Clocks and timers
  std::chrono::nanoseconds frame_clock{0};  // run
  std::chrono::nanoseconds last_present{0};  // run: when the last frame was shown, for pacing
  float ambient_timer = 18.0f, rain_loop_timer = 0.0f, monster_call_timer = 16.0f;  // run
  float autosave_timer = autosave_period();  // world
  float fireworks_left = 0.0f, next_firework = 0.0f, pose_timer = 0.0f, snapshot_timer = 0.0f;  // world
  uint32_t next_drop_id = 1;  // world
  float portal_cooldown = 0.0f, swim_level = 0.0f;  // world
  float frame_time = 0.0f;  // run
  float day_clock = 0.0f;  // world
  float walk_phase = 0.0f;  // world
  float swing_timer = 0.0f, use_cooldown = 0.0f;  // run
  uint64_t random = 0x2545F4914F6CDD1DULL;  // run

  // --- Screens
  size_t title_page = 0;  // run
  // A join of a LAN game under way, its hand-shake on a thread of its own; the title
  // screen goes on meanwhile. Escape, opening a world or leaving the game gives it up.
  std::optional<net::session::PendingJoin> joining;  // run
  std::array<size_t, 4> goal_choice{0, 1, 0, 0};  // run: target block, amount, time limit, prize
  uint8_t chosen_prize = 0;  // world
  Overlay overlay = Overlay::None;  // run: changed only by set_overlay
  size_t book_line = 0;  // run: the line the open recipe book shows first, when it must scroll

  // --- Flags
  bool in_world = false, overlay_drag = false;  // run
  bool race = false, sleeping = false, chat_open = false;  // world
  bool look_screen = false, quit = false, attack = false, use_held = false, attack_prev = false;  // run
  bool use_prev = false;  // run
  bool third_person = false;  // world
  bool cursor_grabbed = false, occluded = false;  // run
  // A press of the attack or use button since the last frame: a click shorter than one
  // frame still counts once, however slow the frames come.
  bool attack_clicked = false, use_clicked = false;  // run
  bool relaunch_update = false;  // run: an update was installed: start it once the App is released
  // A world was left with its last save failed: the run ends with a line and a failing status.
  bool save_lost = false;  // run
  // While the window stays a moment on the banner of a last save that failed: when it goes.
  std::optional<std::chrono::nanoseconds> closing_at;  // run
  uint32_t closing_frames = 0;  // run: the frames drawn meanwhile

  // Tests read the release order here: each owned field's name as it goes.
  std::vector<std::string_view>* release_log = nullptr;  // run

  // startup.cpp: the initial values of a game run, with the title world of TITLE_SEED. The
  // update check starts with update_config; the default one checks nothing. The listener
  // is bound here, with net_options.
  App(platform::Platform& platform, game::config::Settings settings, std::vector<game::config::WorldEntry> worlds,
      update::Config update_config = {}, NetOptions net_options = {});
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // window_events.cpp
  void resumed(Loop& loop);
  void window_event(Loop& loop, const platform::WindowEvent& event);
  void device_event(Loop& loop, const platform::DeviceEvent& event);
  // The way out of the game (the window closed, or Quit): the open world saved and waited
  // for, then the loop left; a last save that failed keeps the window a moment on its
  // banner first (closing_at), nothing else done meanwhile.
  void end_run(Loop& loop);
  void closing_event(Loop& loop, const platform::WindowEvent& event);
  void set_cursor_grab(bool grab);
  void apply_fullscreen(bool on);

  // keys.cpp
  void handle_key(SDL_Scancode key, bool pressed);
  void chat_key(SDL_Scancode key, std::string_view text);
  void push_chat_line(uint8_t icon, std::string text);
  void show_toast(std::string_view text);
  uint8_t own_icon() const;  // the local player's face tile

  // frame.cpp
  void redraw();
  // Everything of a world frame up to its pass; none, with no goal messages to handle,
  // when the frame ends early (the host link was lost, or there is no GPU).
  std::optional<WorldDraw> world_scene(std::vector<game::modes::ModeMessage>& messages);
  void present_frame();  // presents and paces to the display's refresh

  // title_frame.cpp
  void title_frame();
  std::optional<TitleDraw> title_scene();  // everything up to the pass; none when nothing is drawn
  void title_pass(const TitleDraw& draw);   // the pass, submitted and presented
  void title_click();

  // overlays.cpp
  void set_overlay(Overlay next);
  void overlay_click();
  // overlay_click's one step per screen, with the surface size and the cursor.
  void bag_click(float W, float H, float cx, float cy);
  void chest_click(float W, float H, float cx, float cy);
  void workbench_click(float W, float H, float cx, float cy);
  void furnace_click(float W, float H, float cx, float cy);
  void pause_click(float W, float H, float cx, float cy);
  void settings_click(float W, float H, float cx, float cy);
  void appearance_click(float W, float H, float cx, float cy);
  void goal_picker_click(float W, float H, float cx, float cy);
  void quick_wheel_click(float W, float H, float cx, float cy);
  void apply_settings_action(const game::hud::SettingsAction& action);
  // The volumes, the mouse speed and the view radius set to what the sliders stored.
  void follow_slider_settings();
  // One wheel step over the open recipe book; false when no book is open or it fits
  // the window (the wheel then picks the hotbar slot).
  bool scroll_book(float amount);
  void craft_book_row(size_t row);
  void start_goal();
  void send_quick_message(uint8_t k);

  // lifecycle.cpp: the world's life from the title screen to leaving it.
  // Opens a listed world at once: waits for the saves of the world before and reads its
  // file on this thread. Tests and tools open worlds so; the title screen's click goes
  // through open_world.
  void start_world(size_t index);
  // The title screen's click on a listed world: it opens on a later frame (open_step),
  // the title going on meanwhile. Nothing while another world is on its way in.
  void open_world(size_t index);
  // A title frame's step of the world on its way in, and of the saves of the world left:
  // their outcomes taken, the file's load started once they all ended, the world entered
  // once it is loaded.
  void open_step();
  // The world of `entry` entered with what its file held: the world before reset, the
  // save taken in, the world hosted.
  void enter_world(const game::config::WorldEntry& entry, game::save::Loaded loaded);
  // The outcomes of the saves that ended since the last frame, or of every save handed
  // over when `wait`: one of the world left that failed is shown, and said again at the
  // run's end. Once none runs, what they held goes back.
  void take_left_saves(bool wait = false);
  void reset_world(uint64_t new_seed, bool new_adventure);
  void new_world();
  void toggle_world_mode(size_t index);
  void shift_world_page(int32_t delta);
  // Hands a snapshot of the open world to the saver; the file is written meanwhile. False
  // when the world may not be saved at all (its banner shown).
  bool save_current();
  // The banner of a failed save, at most once a minute.
  void show_save_failure();
  // The outcomes of the saves that ended since the last frame, without waiting.
  void take_save_outcomes();
  // Waits until every save handed over has ended (the world must not go before); false
  // when one failed (its banner shown).
  bool finish_saves();
  // The open world saved on the spot and waited for: false when that or an earlier save
  // still running failed. The way out of the game goes through here.
  bool save_and_wait();
  game::save::SaveData save_data() const;
  void apply_save(game::save::SaveData data);
  // Back to the title screen: the last save is handed to the saver and not waited for (the
  // title's frames take its outcome, and opening a world waits for it).
  void leave_world();
  // Back to the title from a guest's lost link: a join that never completed says so.
  void leave_lost_game();
  // A leaf block gone to air lets an apple fall from its centre (the caller decides when).
  void drop_apple(Vec3 centre);
  void drop_items(game::items::Item item, uint32_t count);
  // Adds to the inventory and throws what does not fit, with the full-bag toast.
  void give_items(game::items::Item item, uint32_t count);
  void open_chest_at(int32_t x, int32_t y, int32_t z);
  void spill_chest(int32_t x, int32_t y, int32_t z);

  // data_folder.cpp: the data folder of this run, or another copy's.
  // Keeps the lock; when another copy holds the folder, says so on the title screen.
  void hold_data_folder(base::folder_lock::FolderLock lock);
  // Whether a title action that writes into the data folder may go on: true while this
  // run holds it (or no lock could be had). While another copy holds it, the folder is
  // tried again: still held, it says so (toast and sound) and gives false; free, this run
  // takes it and reads the settings and the world list again, giving false when the list
  // changed meanwhile.
  bool data_folder_free();
  // The settings as another copy left them, with what this run changed meanwhile; put to
  // use and written.
  void take_settings_of_the_folder();
  // config.txt written, unless another copy holds the folder: its own file stays.
  void save_settings();

  // lan_session.cpp: hosting a world, the LAN row of the title screen, joining a game.
  void host_world(uint8_t icon);
  // A click in the LAN band of the title screen; false when it hit no tile (the click
  // then belongs to the world list).
  bool lan_click(float W, float H, float cx, float cy);
  // Starts the hand-shake with that game; join_step, once a frame, takes its outcome.
  void join_game(const net::discovery::FoundGame& game);
  void join_step();
  void join_failed(const net::session::JoinError& error);
  void enter_joined_world(net::session::Joined joined);
  // To every guest when hosting, to the host when a guest; nothing in single play. Only
  // kinds both sides send build.
  template <typename T>
    requires net::protocol::GuestKind<T> && net::protocol::BroadcastKind<T>
  void send_to_peers(T kind) {
    send_to_peers(net::protocol::Msg{std::move(kind)});
  }
  void send_to_peers(const net::protocol::Msg& msg);

  // poses.cpp: the other players, and the own state they are sent.
  uint8_t remote_icon(uint8_t id) const;
  std::vector<RemotePlayerView> remote_players() const;

  // remote_edits.cpp: edits, chests and thrown stacks of the shared world.
  void apply_remote_edit(int32_t x, int32_t y, int32_t z, uint8_t block);
  // Edits of the world as it was when this guest joined, taken as the Welcome's own are:
  // recorded, written into loaded columns without light, nothing played. relight_step
  // then relights the columns they touched, spending at most `budget` past the first.
  void take_world_edits(std::span<const voxel::world::WorldEdit> arrived);
  void relight_step(std::chrono::nanoseconds budget);
  void send_edit(int32_t x, int32_t y, int32_t z, uint8_t block);  // a local edit to the others
  void broadcast_chest(int32_t x, int32_t y, int32_t z);
  void sync_chest_slot(int32_t x, int32_t y, int32_t z, uint8_t slot);
  // Whether the cell holds a chest as the host knows it: the loaded world, else the
  // recorded edit, else the generated terrain (spending one of generations_left).
  bool chest_cell(int32_t x, int32_t y, int32_t z, int& generations_left) const;
  void host_chest_slot(const net::session::HostEvent::ChestSlot& e, int& generations_left);
  void give_to_guest(uint8_t id, game::items::Item item, uint32_t count);  // a guest's pickup
  void send_drop(game::items::Item item, uint32_t count, Vec3 position, Vec3 velocity);

  // The in-world steps of the frame. host_guest.cpp: host_tick, guest_tick, send_snapshots.
  void host_tick(float dt);
  void guest_tick(float dt);
  // A guest's frame while its window is hidden: the link is served, nothing is drawn.
  void hidden_frame(Loop& loop);
  void exchange_poses(float dt);
  void voice_glue(float dt);  // voice_glue.cpp
  // Opens the voice link for the current role: the host's with own_port, a guest's
  // toward its host; none in single play.
  void open_voice_link();
  void send_player_state(float dt);
  void send_snapshots(float dt);
  void receive_quick(uint8_t id, uint8_t message);
  void receive_ping(float x, float y, float z);
  void receive_chat(uint8_t id, std::string text);
  void receive_gift(uint16_t item_id, uint8_t count);
  void take_snapshot(net::protocol::Msg::Entities snapshot);
  // The host's sleep count and goal race, as a guest hears them.
  void guest_sleep_state(const net::protocol::Msg::SleepState& state);
  void guest_goal_start(const net::protocol::Msg::GoalStart& start);
  void simulate(float dt, std::vector<game::modes::ModeMessage>& messages);
  // simulate's steps (simulate.cpp), in frame order.
  void move_player(float dt, bool riding);  // or the cart it rides
  void travel_portals(float dt, bool riding);
  void wake_on_move();
  float update_swim_level(float dt);  // gives the horizontal speed, for the walk phase
  void collect_drops(float dt, std::vector<game::modes::ModeMessage>& messages);
  void charge_home(float dt, bool riding);
  void monster_blows(float dt);
  void respawn();
  void tick_furnace(float dt, std::vector<game::modes::ModeMessage>& messages);
  void attack_use(float dt, std::vector<game::modes::ModeMessage>& messages);
  // attack_use's steps (attack_use.cpp), in frame order.
  HandFrame hand_frame();  // the creature picks and the buttons of this frame
  void strike(const HandFrame& hand);
  bool use(const HandFrame& hand);  // false when a cart was taken or set down: nothing is placed
  void touch_animal(game::animals::Animal& animal, const HandFrame& hand);
  void use_block(const voxel::raycast::RayHit& hit);
  void eat(const HandFrame& hand, bool enabled);
  void dig_and_place(float dt, const HandFrame& hand, bool enabled, bool may_place,
                     std::vector<game::modes::ModeMessage>& messages);
  void apply_interact_event(const game::interact::InteractEvent& e, std::vector<game::modes::ModeMessage>& messages);
  void flow_water(float dt);
  float rain_and_particles(float dt, const HandFrame& hand);  // gives the rain intensity
  void play_ambience(float rain);
  void creature_calls(float dt);
  // render_frame.cpp: the scene (streaming, camera, uniforms, meshes, HUD) and its pass,
  // submitted and presented.
  WorldDraw render_scene(float dt);
  // render_scene's steps: the camera (first person, third person or the portrait), the
  // models of the frame (sky, pings, creatures, players, drops, crack, held item) and the HUD.
  CameraPose world_camera();
  void build_scene_models(Vec3 camera_eye);
  void build_creature_models();
  void build_player_models();
  void draw_world_hud();
  void world_pass(const WorldDraw& draw);
  void handle_mode_msgs(const std::vector<game::modes::ModeMessage>& messages);
  // sleep_goals.cpp
  void set_sleeping();
  void host_check_sleep();
  void goal_win(uint8_t winner);
  void apply_held_slider();
  // The left button let go over an in-world screen: the held slider takes the cursor's
  // value at the release, then is dropped.
  void release_held_slider();

 private:
  void release();
};

// Whether a held slider at v would change the settings (only then is config.txt written).
bool slider_changes(const game::config::Settings& settings, game::hud::SliderRow row, float v);

// attack_use.cpp: the cart the use button mounts: its middle (0.35 above its position)
// within 0.7 of the look ray at a distance 0..3.5 along it, the nearest (a later cart on a tie).
std::optional<size_t> mount_pick(const std::vector<game::carts::Cart>& carts, Vec3 eye, Vec3 forward);

// The title screen's LAN tiles, one per game heard, in the listener's order.
std::vector<game::hud::LanRow> lan_rows(std::span<const net::discovery::FoundGame> found);

// Runs the game: start-up, the event loop on the platform, the release of the App.
// Returns how the run ended (see run_until_released).
RunEnd run_game(platform::Platform& platform, update::Config update_config);

// The data folder's lock for a run (data_folder.cpp). When it is held, what a crash or a
// kill left half-written there is cleared: only the folder's one writer may do that.
base::folder_lock::FolderLock take_data_folder();

// The event loop: resumes once, then hands every event to the App and asks for a redraw
// after each batch, until a callback asks it to exit.
void run_loop(App& app, platform::Platform& platform);

}  // namespace app
