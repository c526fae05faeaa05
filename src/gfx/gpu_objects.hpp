// Inside the GPU layer: the GL objects behind gfx::gpu's handles and the recorded
// commands. Shared by gpu.cpp (creation, queue, surface) and gpu_submit.cpp (replay).
#pragma once
#include <epoxy/gl.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/fatal.hpp"
#include "gfx/gl_context.hpp"
#include "gfx/gpu.hpp"
#include "gfx/wgsl.hpp"

namespace gfx::gpu::detail {

// Misuse of the GPU layer and a lost context end the program with what went wrong.
using base::fatal::fatal;

// A map request waiting for the GPU. It shares ownership of the buffer, so a caller may drop its
// handle before `done` runs; as the buffer also owns its context, the two keep each other alive
// while the entry is in `pending_maps`.
struct PendingMap {
  std::shared_ptr<BufferObj> buffer;
  uint64_t offset, size;
  std::function<void(bool)> done;
};

struct Context {
  std::unique_ptr<gl_context::Context> gl;
  bool from_window = false;
  bool clip_control = false;   // glClipControl selected 0..1 depth
  // Clip depth 0.25 then leaves the shader as 0.25 * 2 - 1 = -0.5, which GL's default -1..1 range
  // turns back into 0.25. Together with clip_control the conversion would apply twice.
  bool remap_depth = false;    // the vertex code remaps depth instead
  std::string renderer;
  // A core profile context refuses draws without a bound vertex array object.
  GLuint vao = 0;
  GLuint copy_fbo = 0;
  std::vector<PendingMap> pending_maps;

  Context() = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context();
  void make_current() const;
};

// Members are destroyed after the destructor body, so `ctx` still holds the context while
// ~BufferObj runs.
struct BufferObj {
  std::shared_ptr<Context> ctx;
  GLuint id = 0;
  uint64_t size = 0;
  uint32_t usage = 0;
  std::string label;
  enum class Map : uint8_t { Unmapped, Pending, Mapped } map = Map::Unmapped;
  const std::byte* mapped = nullptr;
  uint64_t map_offset = 0, map_size = 0;
  ~BufferObj();
};

struct TextureObj {
  std::shared_ptr<Context> ctx;
  GLuint id = 0;
  Extent3d size;
  TextureFormat format = TextureFormat::Rgba8UnormSrgb;
  uint32_t usage = 0;
  uint32_t mip_levels = 1;
  std::string label;
  ~TextureObj();
};

struct SamplerObj {
  std::shared_ptr<Context> ctx;
  GLuint id = 0;
  ~SamplerObj();
};

struct BindGroupLayoutObj {
  std::string label;
  std::vector<BindGroupLayoutEntry> entries;
  // Null when the binding is absent; the first entry wins among duplicates. The pointer is valid
  // only while `entries` is unchanged.
  const BindGroupLayoutEntry* find(uint32_t binding) const {
    for (const auto& e : entries)
      if (e.binding == binding) return &e;
    return nullptr;
  }
};

// The size is resolved here, unlike in BufferBinding: a 1024-byte buffer bound at offset 256
// without a size covers 768 bytes.
struct BoundBuffer {
  Buffer buffer;
  uint64_t offset, size;
};
struct BindGroupObj {
  std::string label;
  BindGroupLayout layout;
  struct Entry {
    uint32_t binding;
    std::variant<BoundBuffer, TextureView, Sampler> resource;
  };
  std::vector<Entry> entries;
  const Entry* find(uint32_t binding) const {
    for (const auto& e : entries)
      if (e.binding == binding) return &e;
    return nullptr;
  }
};

struct PipelineLayoutObj {
  std::string label;
  std::vector<BindGroupLayout> groups;
};

struct ShaderModuleObj {
  std::shared_ptr<Context> ctx;
  std::string label;
  std::optional<std::string> error;
  struct Entry {
    wgsl::EntryPoint info;
    GLuint shader = 0;
  };
  std::vector<Entry> entries;
  ~ShaderModuleObj();
};

struct RenderPipelineObj {
  std::shared_ptr<Context> ctx;
  std::string label;
  GLuint program = 0;
  PipelineLayout layout;
  std::vector<VertexBufferLayout> buffers;
  PrimitiveState primitive;
  std::optional<DepthStencilState> depth;
  std::optional<BlendState> blend;
  uint32_t write_mask = ColorWrite::All;
  bool has_color_target = false;
  // GL pairs a texture and a sampler per unit, while WGSL names them separately, so one texture
  // read through two samplers takes two units. The position in `units` is the unit number.
  struct Unit {  // texture unit k samples this texture with this sampler
    uint32_t texture_group, texture_binding, sampler_group, sampler_binding;
  };
  std::vector<Unit> units;
  struct UniformUse {
    uint32_t group, binding, size;
  };
  std::vector<UniformUse> uniforms;
  ~RenderPipelineObj();
};

struct SurfaceObj {
  std::shared_ptr<Context> ctx;
  std::optional<SurfaceConfiguration> config;
  Texture frame;
};

// --- Recorded commands

struct BeginPass {
  RenderPassDescriptor desc;
};
struct EndPass {};
// Commands hold handles by value, so objects released between recording and submit live as long as
// the list.
struct SetPipeline {
  RenderPipeline pipeline;
};
struct SetBindGroup {
  uint32_t index;
  BindGroup group;
};
struct SetVertexBuffer {
  uint32_t slot;
  Buffer buffer;
  uint64_t offset;
};
struct SetIndexBuffer {
  Buffer buffer;
  IndexFormat format;
  uint64_t offset;
};
struct Draw {
  uint32_t vertex_count, instance_count, first_vertex;
};
// first_index counts indices, not bytes: with Uint16 indices bound at offset 64, first_index 6
// starts at byte 64 + 6 * 2 = 76.
struct DrawIndexed {
  uint32_t index_count, instance_count, first_index;
  int32_t base_vertex;
};
struct CopyTextureToBuffer {
  ImageCopyTexture source;
  ImageCopyBuffer destination;
  Extent3d size;
};
using Command = std::variant<BeginPass, EndPass, SetPipeline, SetBindGroup, SetVertexBuffer, SetIndexBuffer, Draw,
                             DrawIndexed, CopyTextureToBuffer>;

constexpr uint32_t MAX_VERTEX_BUFFERS = 8;

struct CommandList {
  std::shared_ptr<Context> ctx;
  std::vector<Command> commands;
  bool finished = false;
  // What the open pass has bound, for checking draws as they are recorded.
  struct PassState {
    bool open = false;
    bool has_depth = false;
    std::optional<TextureFormat> color_format;
    // Not owning: the SetPipeline or SetBindGroup command in `commands` keeps the object behind
    // such a pointer alive.
    const RenderPipelineObj* pipeline = nullptr;
    const BindGroupObj* groups[wgsl::MAX_GROUPS] = {};
    // A 1000-byte buffer bound at offset 200 leaves 800, enough for 25 vertices of stride 32.
    uint64_t vertex_bytes[MAX_VERTEX_BUFFERS] = {};  // bytes from the bound offset to the end
    bool vertex_bound[MAX_VERTEX_BUFFERS] = {};
    uint64_t index_bytes = 0;
    std::optional<IndexFormat> index_format;
  } pass;
};

void execute(Context& ctx, const CommandList& list);

}  // namespace gfx::gpu::detail
