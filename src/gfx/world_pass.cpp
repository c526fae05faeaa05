/*
 * Computes a frame's camera matrix and encodes its world draws between one begin_render_pass and
 * its end. Meshes that are not chunks also go through the chunk renderer and borrow its pipelines,
 * while the lines and the HUD have renderers of their own.
 */
#include "gfx/world_pass.hpp"

#include "gfx/chunk_render.hpp"
#include "gfx/frustum.hpp"
#include "gfx/outline.hpp"
#include "gfx/ui.hpp"

namespace gfx::world_pass {

float aspect(uint32_t width, uint32_t height) {
  // Both sides are floats before the division: 1280 by 720 gives about 1.78, where integer
  // division would give 1.
  return static_cast<float>(width) / static_cast<float>(height == 0 ? 1 : height);
}

camera::Mat4 view_proj(const View& view) {
  return camera::mul(camera::proj_matrix(view.aspect, view.fov_deg), camera::view_matrix(view.eye, view.forward));
}

void record(gpu::CommandEncoder& encoder, const Pass& pass, const chunk_render::ChunkRenderer& chunks,
            const Meshes& meshes, const Lines& lines, const ui::UiRenderer& ui) {
  gpu::RenderPassDescriptor desc;
  desc.label = pass.label;
  desc.color_attachments.push_back(
      {pass.color,
       gpu::LoadOp::Clear,
       {pass.clear_color[0], pass.clear_color[1], pass.clear_color[2], pass.clear_color[3]},
       gpu::StoreOp::Store});
  desc.depth_stencil_attachment = gpu::RenderPassDepthAttachment{pass.depth, gpu::LoadOp::Clear, 1.0f, gpu::StoreOp::Store};
  gpu::RenderPass render = encoder.begin_render_pass(desc);
  chunks.draw(render, frustum::Frustum::from_view_proj(pass.view_proj));
  const auto draw_mesh = [&](const gpu::RenderPipeline& pipeline, const entity_render::MeshBuffers* mesh) {
    if (mesh) chunks.draw_extra(render, pipeline, mesh->vertex_buffer, mesh->index_buffer, mesh->index_count);
  };
  draw_mesh(chunks.cutout_pipeline, meshes.models);
  draw_mesh(chunks.cloud_pipeline, meshes.clouds);
  // Same pipeline as the models, but recorded after the clouds, so merging the two draws would
  // change the order.
  draw_mesh(chunks.cutout_pipeline, meshes.particles);
  if (lines.renderer) lines.renderer->draw(render, lines.show_crosshair);
  ui.draw(render);
  render.end();
}

}  // namespace gfx::world_pass
