// Speed of building the busiest screen's quads: the bag with every well filled, counts
// of three digits, worn armour, a grid recipe, a tooltip and a held stack (under 50 us,
// it is rebuilt every frame while the bag is open). Reports the quad count too.
#include <benchmark/benchmark.h>

#include "game/hud/bag.hpp"
#include "game/inventory.hpp"
#include "game/items.hpp"
#include "gfx/ui_quads.hpp"

namespace {

using game::items::Item;

game::inventory::Inventory full_inventory() {
  game::inventory::Inventory inv;
  for (size_t i = 0; i < inv.bag.size(); ++i) inv.bag[i] = {Item::block(static_cast<uint8_t>(1 + i * 3 % 80)), 100 + static_cast<uint32_t>(i)};
  for (size_t k = 0; k < inv.hotbar.size(); ++k) inv.hotbar[k] = {Item::block(static_cast<uint8_t>(2 + k)), 120};
  for (uint8_t k = 0; k < 4; ++k)
    inv.armor[k] = {Item::armor(game::items::Material::Diamond, static_cast<game::items::ArmorPiece>(k)), 1};
  for (auto& cell : inv.grid) cell = {Item::block(9), 64};
  inv.extra = {Item::apple(), 99};
  inv.held = {Item::gold(), 128};
  inv.gear_material = 5;
  inv.select(4);
  return inv;
}

void BM_BagScreenQuads(benchmark::State& state) {
  const game::inventory::Inventory inv = full_inventory();
  const game::look::Look look{2, 3, 4, 1, 2, 1};
  gfx::ui::QuadList ui;
  // The cursor on bag well 10 at 1280 x 720: its tooltip is drawn.
  const float cx = 492 + 52 + 10, cy = 355 + 52 + 10;
  for (auto _ : state) {
    ui.verts.clear();
    game::hud::draw_inventory(ui, 1280, 720, inv, look, cx, cy);
    benchmark::DoNotOptimize(ui.verts.data());
  }
  state.counters["quads"] = static_cast<double>(ui.quad_count());
}
BENCHMARK(BM_BagScreenQuads)->Unit(benchmark::kMicrosecond);

}  // namespace
