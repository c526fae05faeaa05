// The GPU context's helpers: the surface format choice, the depth target and the atlas
// texture, on the headless GPU.
#include "gfx/mod.hpp"

#include <gtest/gtest.h>

#include "gpu_fixture.hpp"

namespace {

using namespace gfx_test;
using gpu::TextureFormat;

TEST(GfxContext, SurfaceTakesTheFirstSrgbFormat) {
  struct Case {
    std::vector<TextureFormat> offered;
    TextureFormat fallback, chosen;
  } cases[] = {
      {{TextureFormat::Rgba8Unorm, TextureFormat::Rgba8UnormSrgb}, TextureFormat::Rgba8Unorm, TextureFormat::Rgba8UnormSrgb},
      {{TextureFormat::Rgba8Unorm}, TextureFormat::Rgba8Unorm, TextureFormat::Rgba8Unorm},
      {{}, TextureFormat::Rgba8UnormSrgb, TextureFormat::Rgba8UnormSrgb},
  };
  for (const auto& c : cases) EXPECT_EQ(gfx::pick_surface_format(c.offered, c.fallback), c.chosen) << c.offered.size();
}

TEST(GfxContext, DepthTargetHasTheRequestedSize) {
  HeadlessGpu& g = headless();
  const gpu::TextureView view = gfx::create_depth(g.device, 800, 600);
  const gpu::Texture texture{view.texture};
  EXPECT_EQ(texture.size().width, 800u);
  EXPECT_EQ(texture.size().height, 600u);
  EXPECT_EQ(texture.format(), TextureFormat::Depth32Float);
}

TEST(GfxContext, AtlasTextureIsSrgbOfTheGivenSize) {
  HeadlessGpu& g = headless();
  const std::vector<uint8_t> pixels(4 * 4 * 4, 255);
  const gfx::AtlasTexture atlas = gfx::create_atlas_texture(g.device, g.queue, pixels, 4);
  const gpu::Texture texture{atlas.view.texture};
  EXPECT_EQ(texture.size().width, 4u);
  EXPECT_EQ(texture.size().height, 4u);
  EXPECT_EQ(texture.format(), TextureFormat::Rgba8UnormSrgb);
}

}  // namespace
