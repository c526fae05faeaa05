// libFuzzer target: a guest's handling of what a host sends. Arbitrary bytes are read as
// the host's connection; every message the guest's reader would pass on (a finite one) is
// taken as the game takes it: creature snapshots rebuild or ease the local creatures,
// thrown items, chests and gifts are decoded. The easing runs between messages at a few
// frame lengths, and every creature must stay finite through it all: one NaN would stay
// for good and reach the cell lookups of the drawing.
//
// Built and run by scripts/fuzz.sh (scripts/fuzz.sh 600 net_guest); its seeds are in
// fuzz/corpus/net_guest (fuzz/net_seed_corpus.cpp writes them).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bytes_stream.hpp"
#include "main/lan_rules.hpp"
#include "net/protocol.hpp"

namespace {

using net::protocol::EntityState;
using net::protocol::Msg;

template <class Creature>
void check_finite(const std::vector<Creature>& list) {
  for (const Creature& c : list) {
    for (float p : c.position) {
      if (!std::isfinite(p)) std::abort();
    }
    if (!std::isfinite(c.yaw) || !std::isfinite(c.walk_phase)) std::abort();
  }
}

struct Guest {
  std::vector<game::animals::Animal> animals;
  std::vector<game::monsters::Monster> monsters;
  std::vector<EntityState> animal_snapshot, monster_snapshot;

  void take(const Msg::Entities& m) {
    if (app::needs_rebuild(animals, m.animals)) {
      animals.clear();
      for (const EntityState& e : m.animals) animals.push_back(app::animal_from(e));
    }
    if (app::needs_rebuild(monsters, m.monsters)) {
      monsters.clear();
      for (const EntityState& e : m.monsters) monsters.push_back(app::monster_from(e));
    }
    animal_snapshot = m.animals;
    monster_snapshot = m.monsters;
  }
  void ease(float dt) {
    const float f = app::ease_factor(dt);
    app::ease_animals(animals, animal_snapshot, f);
    app::ease_monsters(monsters, monster_snapshot, f);
    check_finite(animals);
    check_finite(monsters);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::BytesStream input({data, size});
  Guest guest;
  for (int frame = 0; frame < 64; ++frame) {
    net::protocol::ReadResult result = Msg::read_from(input);
    auto* msg = std::get_if<Msg>(&result);
    if (msg == nullptr) break;
    if (!net::protocol::floats_finite(*msg)) continue;  // the reader drops these
    if (const auto* m = std::get_if<Msg::Entities>(&msg->kind)) guest.take(*m);
    if (const auto* m = std::get_if<Msg::Drops>(&msg->kind)) {
      for (const net::protocol::DropState& d : m->drops) {
        if (auto drop = app::drop_from(d)) {
          for (float p : drop->position) {
            if (!std::isfinite(p)) std::abort();
          }
        }
      }
    }
    if (const auto* m = std::get_if<Msg::Chest>(&msg->kind)) (void)app::chest_from_wire(m->slots);
    if (const auto* m = std::get_if<Msg::Give>(&msg->kind)) (void)app::wire_item(m->item);
    for (float dt : {1.0f / 60.0f, 1.0f / 30.0f, 0.25f}) guest.ease(dt);
  }
  return 0;
}
