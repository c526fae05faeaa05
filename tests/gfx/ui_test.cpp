// The UI renderer: the quads its shapes append and the buffer growth without a GPU, then
// headless frames through the ui pipeline: exact colours, blending, atlas pictures and
// text, and a sample line of Hungarian capitals written as a PNG.
#include "gfx/ui.hpp"

#include <gtest/gtest.h>

#include <string>

#include "assets/paint.hpp"
#include "assets/png.hpp"
#include "base/num.hpp"
#include "gfx/font.hpp"
#include "gfx/gpu_objects.hpp"
#include "gpu_fixture.hpp"

namespace {

using namespace gfx_test;
using gfx::ui::QuadList;
using gfx::ui::UiRenderer;
using gfx::ui::UiVertex;
using Pos = std::array<float, 2>;

// As a tint this must leave atlas colours alone: the icon test draws with it and expects the
// tile's own bytes back.
constexpr gfx::ui::Color WHITE{1, 1, 1, 1};

// Positions of one quad's four vertices in stored order, so comparing them with rect() also pins
// the winding: top left, top right, bottom right, bottom left. Quad 2 starts at vertex 8. The
// index is unchecked, so the quad must already be queued.
std::array<Pos, 4> corners(const QuadList& ui, size_t quad) {
  const UiVertex* v = &ui.verts[quad * 4];
  return {v[0].pos, v[1].pos, v[2].pos, v[3].pos};
}
// Takes edges, not a size: solid(10, 20, 30, 40) covers rect(10, 20, 40, 60). y grows downwards,
// as in the UI's pixel space.
std::array<Pos, 4> rect(float x0, float y0, float x1, float y1) { return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}; }

// The capacity doubles until the quads fit: 2049 quads need 1024 -> 2048 -> 4096. An exact fit
// stays as it is, and a small frame after a large one keeps the larger value.
TEST(UiCapacity, GrowsToThePowerOfTwoAFrameNeedsAndNeverShrinks) {
  struct Case {
    size_t capacity, quads, want;
  } cases[] = {
      {1024, 0, 1024},    {1024, 1024, 1024}, {1024, 1025, 2048}, {2048, 10, 2048},
      {1024, 2049, 4096}, {1024, 5000, 8192}, {4096, 4097, 8192}, {1024, 1u << 20, 1u << 20},
  };
  for (const Case& c : cases) EXPECT_EQ(gfx::ui::grown_capacity(c.capacity, c.quads), c.want) << c.capacity << " " << c.quads;
}

TEST(UiCapacity, IndexPatternIsTwoTrianglesPerQuad) {
  EXPECT_TRUE(gfx::ui::quad_indices(0).empty());
  std::vector<uint32_t> want = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11};
  EXPECT_EQ(gfx::ui::quad_indices(3), want);
  // The last index of the last quad shows that the pattern holds at a grown size: quad 2047 owns
  // vertices 8188 to 8191, and its sixth index, at position 12287, must be 8191.
  std::vector<uint32_t> big = gfx::ui::quad_indices(2048);
  ASSERT_EQ(big.size(), 2048u * 6);
  EXPECT_EQ(big[2047 * 6 + 5], 2047u * 4 + 3);
}

TEST(UiShapes, RectanglesFramesAndTiles) {
  QuadList ui;
  gfx::ui::Color red{1, 0, 0, 0.5f};
  ui.solid(10, 20, 30, 40, red);
  EXPECT_EQ(corners(ui, 0), rect(10, 20, 40, 60));
  // In a 16 x 16 tile grid these UVs are column 10.4 to 10.6 and row 3.4 to 3.6, the middle fifth
  // of one tile. Solid shapes sample this patch, so they can share the pipeline and atlas with
  // pictures.
  std::array<Pos, 4> white_uv = {{{0.65f, 0.2125f}, {0.6625f, 0.2125f}, {0.6625f, 0.225f}, {0.65f, 0.225f}}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ui.verts[i].uv, white_uv[i]);
    EXPECT_EQ(ui.verts[i].color, red);
  }

  // Shapes append to the list, so it is emptied to make the next shape's first quad number 0
  // again.
  ui.verts.clear();
  // The border lies inside the outer box. Top and bottom run the full width, while the sides span
  // only y 22 to 68, so no corner is covered twice; with a translucent colour an overlap would
  // show as a denser spot.
  ui.frame(10, 20, 100, 50, 2, WHITE);
  ASSERT_EQ(ui.quad_count(), 4u);
  EXPECT_EQ(corners(ui, 0), rect(10, 20, 110, 22));  // top
  EXPECT_EQ(corners(ui, 1), rect(10, 68, 110, 70));  // bottom
  EXPECT_EQ(corners(ui, 2), rect(10, 22, 12, 68));   // left
  EXPECT_EQ(corners(ui, 3), rect(108, 22, 110, 68)); // right

  // Tile ids run row by row through a 16 x 16 grid, each tile 1/16 = 0.0625 wide: 17 is column 1,
  // row 1, and 255 is the last tile, whose far edges land exactly on 1.
  struct Case {
    assets::TileId tile;
    float u0, v0, u1, v1;
  } tiles[] = {{0, 0, 0, 0.0625f, 0.0625f}, {17, 0.0625f, 0.0625f, 0.125f, 0.125f}, {255, 0.9375f, 0.9375f, 1, 1}};
  for (const Case& c : tiles) {
    ui.verts.clear();
    // icon takes one side length and tile_rect a width and a height, but both must give the same
    // UVs in the same corner order, checked below for quads 0 and 1.
    ui.icon(5, 6, 32, c.tile, WHITE);
    ui.tile_rect(0, 0, 8, 4, c.tile, WHITE);
    EXPECT_EQ(corners(ui, 0), rect(5, 6, 37, 38));
    EXPECT_EQ(corners(ui, 1), rect(0, 0, 8, 4));
    for (size_t q = 0; q < 2; ++q) {
      std::array<Pos, 4> want = {{{c.u0, c.v0}, {c.u1, c.v0}, {c.u1, c.v1}, {c.u0, c.v1}}};
      for (int i = 0; i < 4; ++i) EXPECT_EQ(ui.verts[q * 4 + i].uv, want[i]) << int(c.tile);
    }
  }
  // The white texel square lies well inside the white tile.
  gfx::ui::UvRect w = gfx::ui::tile_uv(assets::TILE_WHITE);
  // Strict comparisons on all four sides: a square touching the tile's edge would fail, because it
  // would have no margin left towards the neighbouring tiles.
  EXPECT_LT(w.u0, gfx::ui::WHITE_UV.u0);
  EXPECT_GT(w.u1, gfx::ui::WHITE_UV.u1);
  EXPECT_LT(w.v0, gfx::ui::WHITE_UV.v0);
  EXPECT_GT(w.v1, gfx::ui::WHITE_UV.v1);
}

TEST(UiShapes, NumberPixelSizeDigitsAndBacking) {
  // p is the screen size of one digit pixel: the height over five rows, rounded with halves going
  // up. So 7.5 gives 2, 7.49 gives 1 and 12.5 gives 3. lit counts the set pixels of all digits
  // together: 10 has 8 for the 1 and 12 for the 0. The largest uint32_t covers the longest number,
  // ten digits.
  struct Case {
    uint32_t value;
    float height, p;
    size_t digits, lit;
  } cases[] = {
      {0, 5, 1, 1, 12},       {0, 3, 1, 1, 12},   {7, 7.5f, 2, 1, 7},   {10, 12, 2, 2, 20},
      {88, 12.5f, 3, 2, 26},  {1, 16, 3, 1, 8},   {5, 7.49f, 1, 1, 11}, {4294967295u, 10, 2, 10, 106},
  };
  for (const Case& c : cases) {
    QuadList ui;
    gfx::ui::Color gold{1, 0.8f, 0.2f, 1};
    float advance = ui.number(100, 50, c.value, c.height, gold);
    // A digit takes four pixels, three of ink and one of gap, and the gap after the last digit
    // counts too: 10 at p = 2 advances 4 x 2 x 2 = 16.
    EXPECT_EQ(advance, 4 * c.p * c.digits) << c.value;
    ASSERT_EQ(ui.quad_count(), 1 + c.lit) << c.value;
    // The backing is quad 0, so that it lies under the digits. It reaches half a pixel beyond the
    // ink at the left, top and bottom, and to the full advance at the right. For 7 at p = 2 that
    // is x 99 to 108 and y 49 to 61.
    EXPECT_EQ(corners(ui, 0), rect(100 - c.p / 2, 50 - c.p / 2, 100 + 4 * c.p * c.digits, 50 + 5.5f * c.p)) << c.value;
    EXPECT_EQ(ui.verts[0].color, gfx::ui::NUMBER_BACKING);
    for (size_t v = 4; v < ui.verts.size(); ++v) EXPECT_EQ(ui.verts[v].color, gold);
  }

  // Zero's pixels: rows 7, 5, 5, 5, 7 at p = 2, row by row, left to right.
  QuadList ui;
  ui.number(0, 0, 0, 10, WHITE);
  std::vector<std::array<Pos, 4>> want;
  for (auto [c, r] : {std::pair{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {2, 2}, {0, 3}, {2, 3}, {0, 4}, {1, 4}, {2, 4}})
    want.push_back(rect(2.0f * c, 2.0f * r, 2.0f * c + 2, 2.0f * r + 2));
  // Offset by one to step over the backing quad.
  for (size_t q = 0; q < want.size(); ++q) EXPECT_EQ(corners(ui, q + 1), want[q]) << q;

  // The second digit of 42 starts 4p to the right; 2 is rows 7, 1, 7, 4, 7.
  QuadList two;
  // Height 5 makes p = 1, so the second digit's offset of 4p is simply x = 4.
  two.number(0, 0, 42, 5, WHITE);
  // 4 is rows 5, 5, 7, 1, 1: 2 + 2 + 3 + 1 + 1 = 9 pixels, then the 2's first pixel.
  EXPECT_EQ(corners(two, 1 + 9), rect(4, 0, 5, 1));
}

// --- Headless GPU

UiRenderer& renderer(gpu::TextureFormat format) {
  // Both renderers are built on the first call, whichever format is asked for, and then live on
  // across tests. Their quad lists live on too, so a test has to clear verts before queueing its
  // own shapes.
  HeadlessGpu& g = headless();
  static UiRenderer srgb(g.device, g.queue, gpu::TextureFormat::Rgba8UnormSrgb);
  static UiRenderer plain(g.device, g.queue, gpu::TextureFormat::Rgba8Unorm);
  return format == gpu::TextureFormat::Rgba8Unorm ? plain : srgb;
}

// Draws the renderer's quads over a cleared target and reads the frame back.
std::vector<uint8_t> render(UiRenderer& ui, const Target& t, gpu::Color clear) {
  HeadlessGpu& g = headless();
  // flush comes before the pass is recorded: it may replace the buffers by larger ones, and draw
  // has to use those that hold this frame's quads. The target's size goes along because quads are
  // given in pixels. The quads stay in verts afterwards, which the sample line test relies on.
  ui.flush(g.device, g.queue, static_cast<float>(t.width), static_cast<float>(t.height));
  gpu::CommandEncoder encoder = g.device.create_command_encoder();
  {
    // The inner block ends the pass before read_back goes on with the same encoder.
    gpu::RenderPass pass = encoder.begin_render_pass(pass_desc(t, clear));
    ui.draw(pass);
  }
  return read_back(g, t, encoder);
}

// Non-fatal checks, so one failure still reports the other channels. A tolerance of 0 demands the
// exact byte.
void expect_near(Rgba got, Rgba want, int tolerance, const std::string& where) {
  EXPECT_NEAR(got.r, want.r, tolerance) << where;
  EXPECT_NEAR(got.g, want.g, tolerance) << where;
  EXPECT_NEAR(got.b, want.b, tolerance) << where;
  EXPECT_NEAR(got.a, want.a, tolerance) << where;
}

TEST(UiRendererGpu, StartsWithRoomForAThousandQuadsAndGrowsByPowersOfTwo) {
  HeadlessGpu& g = headless();
  // A renderer of its own: the shared ones may already have grown in another test, and the initial
  // capacity could not be checked on them.
  UiRenderer ui(g.device, g.queue, gpu::TextureFormat::Rgba8UnormSrgb);
  EXPECT_EQ(ui.capacity, 1024u);
  // A vertex is eight floats, two each for position and UV and four for the colour, so a quad
  // takes 4 x 32 = 128 bytes. Its six 32-bit indices take 24.
  EXPECT_EQ(ui.vb.size(), 1024u * 128);
  EXPECT_EQ(ui.ib.size(), 1024u * 24);
  EXPECT_EQ(ui.uniforms.size(), 16u);
  EXPECT_TRUE(ui.verts.empty());

  auto queue_quads = [&](size_t n) {
    ui.verts.clear();
    for (size_t i = 0; i < n; ++i) ui.solid(static_cast<float>(i % 64), 0, 1, 1, WHITE);
  };
  queue_quads(1024);
  // These handles are kept to compare identity: equality after a flush means that the buffer was
  // reused, not merely that the sizes agree.
  gpu::Buffer vb = ui.vb, ib = ui.ib;
  ui.flush(g.device, g.queue, 64, 64);
  EXPECT_EQ(ui.capacity, 1024u);
  EXPECT_TRUE(ui.vb == vb && ui.ib == ib);

  // One quad past the limit forces new buffers. The handles are then fetched again, so that the
  // three-quad frame is compared with the grown pair.
  queue_quads(1025);
  ui.flush(g.device, g.queue, 64, 64);
  EXPECT_EQ(ui.capacity, 2048u);
  EXPECT_EQ(ui.vb.size(), 2048u * 128);
  EXPECT_EQ(ui.ib.size(), 2048u * 24);
  EXPECT_FALSE(ui.vb == vb);
  vb = ui.vb, ib = ui.ib;

  queue_quads(3);
  ui.flush(g.device, g.queue, 64, 64);
  EXPECT_EQ(ui.capacity, 2048u);
  EXPECT_TRUE(ui.vb == vb && ui.ib == ib);

  // The grown index buffer still draws every quad: the last of 1025 shows up.
  ui.verts.clear();
  for (int i = 0; i < 1024; ++i) ui.solid(0, 0, 1, 1, {0, 0, 0, 0});  // discarded
  // This is quad index 1024, the first one whose indices lie beyond the initial buffer, and it
  // covers pixels 10 to 13. If growth had kept the old indices, the pixel at (12, 12) would stay
  // black.
  ui.solid(10, 10, 4, 4, WHITE);
  Target t = make_target(g, 16, 16);
  auto img = render(ui, t, {0, 0, 0, 1});
  expect_near(pixel(img, 16, 12, 12), {255, 255, 255, 255}, 0, "last quad");
  expect_near(pixel(img, 16, 0, 0), {0, 0, 0, 255}, 0, "discarded quads");
}

TEST(UiRendererGpu, EmptyListRecordsNothing) {
  HeadlessGpu& g = headless();
  UiRenderer& ui = renderer(gpu::TextureFormat::Rgba8UnormSrgb);
  ui.verts.clear();
  Target t = make_target(g, 8, 8);
  ui.flush(g.device, g.queue, 8, 8);
  gpu::CommandEncoder encoder = g.device.create_command_encoder();
  {
    gpu::RenderPass pass = encoder.begin_render_pass(pass_desc(t, {0.5, 0.25, 0.125, 1}));
    // Beginning the pass may record commands itself, so the count is compared with this value and
    // not with zero.
    size_t before = pass.list->commands.size();
    ui.draw(pass);
    EXPECT_EQ(pass.list->commands.size(), before);
  }
  auto img = read_back(g, t, encoder);
  // The clear still has to reach the target although nothing was drawn. Clear values are linear
  // and the target stores sRGB, hence srgb_byte; one step is allowed for rounding.
  expect_near(pixel(img, 8, 4, 4), {srgb_byte(0.5), srgb_byte(0.25), srgb_byte(0.125), 255}, 1, "clear");
}

TEST(UiRendererGpu, SolidQuadReadsBackItsExactColour) {
  HeadlessGpu& g = headless();
  struct Case {
    gpu::TextureFormat format;
    gfx::ui::Color colour;
  } cases[] = {
      {gpu::TextureFormat::Rgba8UnormSrgb, {0.2f, 0.6f, 0.4f, 1}},
      {gpu::TextureFormat::Rgba8UnormSrgb, {1, 0.85f, 0.1f, 1}},
      {gpu::TextureFormat::Rgba8Unorm, {0.2f, 0.6f, 0.4f, 1}},
      {gpu::TextureFormat::Rgba8Unorm, {0, 1, 0.5f, 1}},
  };
  for (const Case& c : cases) {
    UiRenderer& ui = renderer(c.format);
    ui.verts.clear();
    ui.solid(8, 4, 16, 8, c.colour);
    // The target takes the renderer's format, because a pipeline can only draw into attachments of
    // the format it was built for.
    Target t = make_target(g, 32, 16, c.format);
    auto img = render(ui, t, {0, 0, 0, 1});
    bool srgb = c.format == gpu::TextureFormat::Rgba8UnormSrgb;
    // An sRGB target encodes on write, a plain one just scales: 0.6 is stored as 203 in the first
    // and 153 in the second. A value such as 0.5 falls on 127.5, which may round either way, so
    // the check below allows one step.
    auto byte = [&](float v) { return srgb ? srgb_byte(v) : static_cast<int>(std::lround(v * 255.0f)); };
    Rgba want{byte(c.colour[0]), byte(c.colour[1]), byte(c.colour[2]), 255};
    for (uint32_t y = 0; y < t.height; ++y)
      for (uint32_t x = 0; x < t.width; ++x) {
        // Half-open ranges: a pixel is covered when its centre lies inside, so the quad from 8 to
        // 24 lights columns 8 to 23. Checking the whole target also catches quads that spill over.
        bool inside = x >= 8 && x < 24 && y >= 4 && y < 12;
        Rgba p = pixel(img, t.width, x, y);
        Rgba expected = inside ? want : Rgba{0, 0, 0, 255};
        ASSERT_TRUE(std::abs(p.r - expected.r) <= 1 && std::abs(p.g - expected.g) <= 1 &&
                    std::abs(p.b - expected.b) <= 1 && p.a == expected.a)
            << "x=" << x << " y=" << y << " srgb=" << srgb << " got " << p.r << "," << p.g << "," << p.b << "," << p.a;
      }
  }
}

TEST(UiRendererGpu, BlendsOverWhatLiesBelowInQueueOrder) {
  HeadlessGpu& g = headless();
  UiRenderer& ui = renderer(gpu::TextureFormat::Rgba8UnormSrgb);
  ui.verts.clear();
  ui.solid(0, 0, 8, 8, {1, 0, 0, 0.5f});       // half red over the blue clear
  ui.solid(8, 0, 8, 8, {0, 1, 0, 1});          // opaque green ...
  ui.solid(8, 0, 8, 8, {1, 1, 1, 0.25f});      // ... under a quarter white
  ui.solid(16, 0, 8, 8, {1, 1, 1, 0.005f});    // below the alpha cut: nothing
  Target t = make_target(g, 24, 8);
  auto img = render(ui, t, {0, 0, 1, 1});
  // Blending happens in linear light and is encoded afterwards: half red over blue leaves 0.5 in
  // both channels, stored as 188 rather than 128. For the next pixel green stays at 0.25 + 0.75 =
  // 1, while red and blue reach 0.25.
  expect_near(pixel(img, 24, 4, 4), {srgb_byte(0.5), 0, srgb_byte(0.5), 255}, 1, "red over blue");
  expect_near(pixel(img, 24, 12, 4), {srgb_byte(0.25), 255, srgb_byte(0.25), 255}, 1, "white over green");
  // No tolerance here: blended instead of discarded, an alpha of 0.005 would lift red from 0 to
  // about 16 after sRGB encoding.
  expect_near(pixel(img, 24, 20, 4), {0, 0, 255, 255}, 0, "discarded");

  // Over a transparent target the alpha channel adds up: 0.5 + 0 x 0.5.
  ui.verts.clear();
  ui.solid(0, 0, 24, 8, {1, 1, 1, 0.5f});
  auto half = render(ui, t, {0, 0, 0, 0});
  EXPECT_NEAR(pixel(half, 24, 4, 4).a, 128, 1);
}

TEST(UiRendererGpu, IconShowsItsAtlasTile) {
  HeadlessGpu& g = headless();
  assets::Atlas atlas = assets::build_atlas();
  constexpr assets::TileId tile = 3;  // stone: opaque everywhere
  // The comparison below needs an opaque tile; a translucent texel would mix with the black clear
  // and no longer match the atlas.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(assets::alpha_of(atlas.get_at(tile, x, y)), 255u);
  UiRenderer& ui = renderer(gpu::TextureFormat::Rgba8UnormSrgb);
  ui.verts.clear();
  ui.icon(4, 2, 32, tile, WHITE);  // two screen pixels a texel
  Target t = make_target(g, 40, 36);
  auto img = render(ui, t, {0, 0, 0, 1});
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // Halving maps each 2 x 2 block of pixels to one texel, for example x = 5 to texel 2. The
      // exact match also rules out filtering, which would mix neighbouring texels at block edges.
      uint32_t texel = atlas.get_at(tile, x / 2, y / 2);
      Rgba want{int(assets::red_of(texel)), int(assets::green_of(texel)), int(assets::blue_of(texel)), 255};
      Rgba got = pixel(img, 40, 4 + x, 2 + y);
      ASSERT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b) << x << "," << y;
    }
  expect_near(pixel(img, 40, 2, 1), {0, 0, 0, 255}, 0, "outside the icon");
}

// Lit pixels of a CPU rasterisation of the quads (whole-pixel edges only).
std::vector<bool> coverage(const QuadList& ui, uint32_t width, uint32_t height) {
  std::vector<bool> lit(size_t{width} * height, false);
  for (size_t q = 0; q < ui.quad_count(); ++q) {
    const UiVertex* v = &ui.verts[q * 4];
    // Vertex 0 is the top left and vertex 2 the bottom right corner, and the far edges are
    // excluded as on the GPU. Parts outside the image are clipped pixel by pixel.
    for (int y = base::num::trunc_i32(v[0].pos[1]); y < base::num::trunc_i32(v[2].pos[1]); ++y)
      for (int x = base::num::trunc_i32(v[0].pos[0]); x < base::num::trunc_i32(v[2].pos[0]); ++x)
        if (x >= 0 && y >= 0 && x < int(width) && y < int(height)) lit[size_t(y) * width + size_t(x)] = true;
  }
  return lit;
}

TEST(UiRendererGpu, TextLightsExactlyItsGlyphPixels) {
  HeadlessGpu& g = headless();
  UiRenderer& ui = renderer(gpu::TextureFormat::Rgba8UnormSrgb);
  ui.verts.clear();
  gfx::font::text(ui, 3, 5, 2, "Á", WHITE);
  Target t = make_target(g, 16, 20);
  auto img = render(ui, t, {0, 0, 0, 1});
  // A's rows and the acute, one glyph pixel = 2 x 2 screen pixels from (3, 5); the
  // acute's row -2 starts at y 1.
  std::array<uint8_t, 9> rows = {0x02, 0x04, 0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11};
  int lit_count = 0;
  for (uint32_t y = 0; y < t.height; ++y)
    for (uint32_t x = 0; x < t.width; ++x) {
      // Integer division rounds towards zero, so x = 2 would also give gx = 0; the separate tests
      // x >= 3 and y >= 1 keep such pixels out. The limits on gx and gy come before the table
      // access and guard it. 0x10 is the leftmost of five columns.
      int gx = (int(x) - 3) / 2, gy = (int(y) - 1) / 2;
      bool glyph = int(x) >= 3 && gx < 5 && int(y) >= 1 && gy < 9 && (rows[size_t(gy)] & (0x10 >> gx));
      Rgba p = pixel(img, t.width, x, y);
      lit_count += p.r == 255;
      ASSERT_EQ(p.r, glyph ? 255 : 0) << "x=" << x << " y=" << y;
    }
  EXPECT_EQ(lit_count, (2 + 18) * 4);  // the acute's 2 pixels and A's 18
}

TEST(UiRendererGpu, SampleLineOfHungarianCapitals) {
  HeadlessGpu& g = headless();
  UiRenderer& ui = renderer(gpu::TextureFormat::Rgba8UnormSrgb);
  ui.verts.clear();
  const std::string line = "ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP 0123456789";
  constexpr float scale = 3;
  float width = gfx::font::text_width(line, scale);
  // Eight pixels of margin on each side, and in height seven letter rows plus two accent rows at
  // scale 3: 21 + 6 + 16 = 43. The text's origin below is moved down by the two accent rows.
  uint32_t w = base::num::trunc_u32(width) + 16, h = 7 * 3 + 2 * 3 + 16;
  ui.solid(0, 0, static_cast<float>(w), static_cast<float>(h), {0.08f, 0.08f, 0.11f, 1});
  // Counts vertices, not quads. It marks where the glyphs begin, so that the background can be cut
  // off before coverage is computed.
  size_t backing = ui.verts.size();
  EXPECT_EQ(gfx::font::text(ui, 8, 8 + 2 * scale, scale, line, {0.92f, 0.93f, 0.96f, 1}), width);
  Target t = make_target(g, w, h);
  auto img = render(ui, t, {0, 0, 0, 1});
  // Written before the pixel checks, so the picture is there to look at when one of them fails.
  std::string path = std::string(QV_TEST_OUTPUT_DIR) + "/ui_font_sample.png";
  ASSERT_TRUE(assets::png::write(path, w, h, img)) << path;

  QuadList glyphs;
  glyphs.verts.assign(ui.verts.begin() + static_cast<std::ptrdiff_t>(backing), ui.verts.end());
  // The CPU result is exact only because the scale and the origin are whole numbers, which puts
  // every glyph edge on a pixel boundary.
  std::vector<bool> lit = coverage(glyphs, w, h);
  int text_pixels = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      Rgba p = pixel(img, w, x, y);
      Rgba want = lit[size_t(y) * w + x] ? Rgba{srgb_byte(0.92), srgb_byte(0.93), srgb_byte(0.96), 255}
                                         : Rgba{srgb_byte(0.08), srgb_byte(0.08), srgb_byte(0.11), 255};
      text_pixels += lit[size_t(y) * w + x];
      ASSERT_TRUE(std::abs(p.r - want.r) <= 1 && std::abs(p.g - want.g) <= 1 && std::abs(p.b - want.b) <= 1)
          << "x=" << x << " y=" << y;
    }
  // Without any glyph quads the loop would compare plain background with plain background and
  // pass.
  EXPECT_GT(text_pixels, 0);
}

}  // namespace
