/*
 * Offers a WebGPU-shaped interface on top of OpenGL 3.3 core. An instance makes a GL context,
 * request_adapter sets it up and request_device fixes its depth range; the device, queue and
 * objects then share that context and make it current before they touch GL. Passes and copies are
 * only checked and recorded into a shared command list, which Queue::submit replays through
 * detail::execute, while queue writes act at once. Buffer mappings wait in the context until
 * Device::poll. A surface is drawn into a texture that present copies to the window.
 */
#include "gfx/gpu.hpp"

#include <SDL.h>

#include <cstring>

#include "base/assert.hpp"
#include "gfx/gpu_objects.hpp"
#include "gfx/headless.hpp"
#include "gfx/window_context.hpp"

// --- Index: context; buffers; textures and samplers; bind groups; shaders and
// pipelines; recording; queue; surface; instance and adapter.

namespace gfx::gpu {

namespace detail {

// --- Section: context

namespace {
// The context this thread last made current, kept so that repeated calls skip the switch. It is
// per thread because GL's own current context is.
thread_local const Context* current_context = nullptr;
}

// Must run before any GL call meant for this context. A context made current by other means would
// leave current_context stale, and the early return would then skip a switch that is needed.
void Context::make_current() const {
  if (current_context == this) return;
  if (!gl->make_current()) fatal("GL context lost");
  current_context = this;
}

// The GL objects are deleted while their context still exists and is current, so gl.reset() comes
// last. Both names are 0 if init_context never got as far as making them. Clearing current_context
// keeps a later Context at the same address from being taken for the current one.
Context::~Context() {
  if (gl) {
    make_current();
    if (copy_fbo) glDeleteFramebuffers(1, &copy_fbo);
    if (vao) glDeleteVertexArrays(1, &vao);
    gl.reset();
  }
  if (current_context == this) current_context = nullptr;
}

// The body runs before the ctx member is released, so the context is still there to delete in. A
// mapped buffer is unmapped first; a pending one has no GL mapping yet, since that is made in
// poll.
BufferObj::~BufferObj() {
  ctx->make_current();
  if (map == Map::Mapped) {
    glBindBuffer(GL_COPY_READ_BUFFER, id);
    glUnmapBuffer(GL_COPY_READ_BUFFER);
  }
  glDeleteBuffers(1, &id);
}

TextureObj::~TextureObj() {
  ctx->make_current();
  glDeleteTextures(1, &id);
}

SamplerObj::~SamplerObj() {
  ctx->make_current();
  glDeleteSamplers(1, &id);
}

// Also frees the shader that failed to compile, because create_shader_module stores each one
// before it looks at the compile status. A module that failed in translation has no entries.
ShaderModuleObj::~ShaderModuleObj() {
  ctx->make_current();
  for (const Entry& e : entries) glDeleteShader(e.shader);
}

RenderPipelineObj::~RenderPipelineObj() {
  ctx->make_current();
  glDeleteProgram(program);
}

namespace {

// Makes a fresh GL context usable by the layer; an empty string on success.
std::string init_context(Context& ctx) {
  // Versions are major times 10 plus minor, so 33 is 3.3 and 45 is 4.5, where clip control became
  // core. Returning here leaves vao at 0, which the rest of the file reads as a context that is
  // not set up.
  if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 33) return "OpenGL 3.3 core is not available";
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  ctx.renderer = renderer ? renderer : "unknown";
  ctx.clip_control = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
  // A core profile refuses to draw without a vertex array object, so one is bound from the start.
  // A non-zero vao is also the mark that init_context has succeeded.
  glGenVertexArrays(1, &ctx.vao);
  glBindVertexArray(ctx.vao);
  glGenFramebuffers(1, &ctx.copy_fbo);
  // Encodes writes to sRGB targets and leaves linear ones unchanged. The setting belongs to the
  // context, so code that turns it off, as present does, has to turn it on again.
  glEnable(GL_FRAMEBUFFER_SRGB);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  return "";
}

}  // namespace

}  // namespace detail

using detail::fatal;

// --- Section: buffers

uint64_t Buffer::size() const { return obj->size; }
uint32_t Buffer::usage() const { return obj->usage; }

// Only queues the request; the GL mapping and the call to done both happen in poll. The offset is
// tested before the subtraction so that it cannot wrap: in a 1024-byte buffer at offset 768, 256
// bytes are accepted and 257 refused.
void Buffer::map_async(MapMode, uint64_t offset, uint64_t size, std::function<void(bool)> done) const {
  detail::Context& ctx = *obj->ctx;
  bool ok = (obj->usage & BufferUsage::MapRead) && obj->map == detail::BufferObj::Map::Unmapped &&
            offset <= obj->size && size > 0 && size <= obj->size - offset;
  // Pending makes a second map_async fail and write_buffer assert until poll has settled this
  // request.
  if (ok) obj->map = detail::BufferObj::Map::Pending;
  // A refused mapping still reports through poll, as a failure.
  ctx.pending_maps.push_back({ok ? obj : nullptr, offset, size, std::move(done)});
}

// Offsets count from the start of the buffer, not of the mapping. With 512 bytes mapped from 256,
// asking for 64 bytes at 300 gives mapped + 44, while 500 bytes there give nullopt, as only 468
// are left. The span points into GL's mapping and dangles after unmap.
std::optional<std::span<const std::byte>> Buffer::get_mapped_range(uint64_t offset, uint64_t size) const {
  if (obj->map != detail::BufferObj::Map::Mapped) return std::nullopt;
  if (offset < obj->map_offset || offset - obj->map_offset > obj->map_size ||
      size > obj->map_size - (offset - obj->map_offset))
    return std::nullopt;
  return std::span<const std::byte>(obj->mapped + (offset - obj->map_offset), size);
}

// Lets the buffer be written and mapped again, and ends the life of the spans that
// get_mapped_range gave out. In the other two states it does nothing.
void Buffer::unmap() const {
  if (obj->map != detail::BufferObj::Map::Mapped) return;
  obj->ctx->make_current();
  glBindBuffer(GL_COPY_READ_BUFFER, obj->id);
  glUnmapBuffer(GL_COPY_READ_BUFFER);
  glBindBuffer(GL_COPY_READ_BUFFER, 0);
  obj->map = detail::BufferObj::Map::Unmapped;
  obj->mapped = nullptr;
}

namespace {

// Shared by both create calls. If contents is not null it must point to at least size bytes; if it
// is null, zeroed decides between cleared and undefined storage.
Buffer make_buffer(const std::shared_ptr<detail::Context>& ctx, const std::string& label, uint64_t size, uint32_t usage,
                   const std::byte* contents, bool zeroed) {
  QV_ASSERT(size <= (uint64_t{1} << 31) && "buffer too large");
  // MapRead may be joined by CopyDst alone, so a buffer that is read back is filled by copies or
  // queue writes and is never a draw input.
  QV_ASSERT(((usage & BufferUsage::MapRead) == 0 || (usage & ~(BufferUsage::MapRead | BufferUsage::CopyDst)) == 0) &&
            "a map-read buffer can only be a copy destination");
  ctx->make_current();
  auto obj = std::make_shared<detail::BufferObj>();
  obj->ctx = ctx;
  obj->size = size;
  obj->usage = usage;
  obj->label = label;
  glGenBuffers(1, &obj->id);
  // Binding to a copy target leaves the vertex array's index buffer and the bindings used by draws
  // as they are.
  glBindBuffer(GL_COPY_WRITE_BUFFER, obj->id);
  // MapRead is tested first because such a buffer often has CopyDst as well. The hint is advice to
  // the driver and does not limit what may be done with the buffer.
  GLenum hint = (usage & BufferUsage::MapRead) ? GL_STREAM_READ : (usage & BufferUsage::CopyDst) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
  // WebGPU buffers start zeroed; GL's start undefined.
  std::vector<std::byte> zeros;
  if (!contents && zeroed) zeros.resize(static_cast<size_t>(size));
  // A null pointer allocates without filling. That happens when zeroed is false, and for a size of
  // 0, where there is nothing to clear.
  glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(size), contents ? contents : zeros.empty() ? nullptr : zeros.data(),
               hint);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  return Buffer{std::move(obj)};
}

}  // namespace

Buffer Device::create_buffer(const BufferDescriptor& desc) const {
  return make_buffer(ctx, desc.label, desc.size, desc.usage, nullptr, desc.zeroed);
}

Buffer Device::create_buffer_init(const BufferInitDescriptor& desc) const {
  // An empty span may carry a null pointer, which make_buffer takes to mean no contents. The dummy
  // keeps the pointer valid while the size stays 0, so none of its bytes are read.
  static const std::byte none[4] = {};
  const std::byte* data = desc.contents.empty() ? none : desc.contents.data();
  return make_buffer(ctx, desc.label, desc.contents.size(), desc.usage, data, true);
}

// --- Section: textures and samplers

namespace {

// The three values glTexImage2D wants for a format, and the bytes one texel takes in client
// memory, used to size the zero fill.
struct GlFormat {
  GLenum internal, format, type;
  uint32_t texel_bytes;
};

// The switch has no default, so the last return serves only a value outside the listed formats.
GlFormat gl_format(TextureFormat f) {
  switch (f) {
    case TextureFormat::Rgba8Unorm: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
    case TextureFormat::Rgba8UnormSrgb: return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
    case TextureFormat::Depth32Float: return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4};
  }
  return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
}

// Any mode other than the two repeating ones clamps to the edge.
GLenum gl_address(AddressMode m) {
  return m == AddressMode::Repeat ? GL_REPEAT : m == AddressMode::MirrorRepeat ? GL_MIRRORED_REPEAT : GL_CLAMP_TO_EDGE;
}

}  // namespace

Extent3d Texture::size() const { return obj->size; }
TextureFormat Texture::format() const { return obj->format; }

Texture Device::create_texture(const TextureDescriptor& desc) const {
  QV_ASSERT(desc.size.width >= 1 && desc.size.height >= 1 && desc.size.width <= 16384 && desc.size.height <= 16384 &&
            "texture size out of range");
  QV_ASSERT(desc.size.depth_or_array_layers == 1 && desc.sample_count == 1 && "only single-sample 2-D textures");
  // 15 levels are the full chain of the largest side allowed: 16384 is 2 to the 14th, which gives
  // levels 0 to 14.
  QV_ASSERT(desc.mip_level_count >= 1 && desc.mip_level_count <= 15 && "mip level count out of range");
  ctx->make_current();
  auto obj = std::make_shared<detail::TextureObj>();
  obj->ctx = ctx;
  obj->size = desc.size;
  obj->format = desc.format;
  obj->usage = desc.usage;
  obj->mip_levels = desc.mip_level_count;
  obj->label = desc.label;
  GlFormat f = gl_format(desc.format);
  glGenTextures(1, &obj->id);
  glBindTexture(GL_TEXTURE_2D, obj->id);
  // WebGPU textures start zeroed, unless the caller writes them whole first.
  std::vector<std::byte> zeros(desc.zeroed ? size_t{desc.size.width} * desc.size.height * f.texel_bytes : 0);
  // The zero block is sized for level 0 and serves the smaller levels too, each reading only its
  // front part. Sides halve but stop at 1: level 7 of a 256 x 64 texture is 2 x 1, because 64 >> 7
  // is 0 and is raised to 1.
  for (uint32_t level = 0; level < desc.mip_level_count; ++level) {
    GLsizei w = static_cast<GLsizei>(std::max(1u, desc.size.width >> level));
    GLsizei h = static_cast<GLsizei>(std::max(1u, desc.size.height >> level));
    glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), static_cast<GLint>(f.internal), w, h, 0, f.format, f.type,
                 zeros.empty() ? nullptr : zeros.data());
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  // The samplers made below always use a mipmap filter, and for those GL treats a texture as
  // incomplete if a level it expects is absent. Its default limit of 1000 would demand the chain
  // down to 1 x 1, so the limit is set to the levels that exist.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(desc.mip_level_count - 1));
  // A bound sampler object overrides these two filters.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  return Texture{std::move(obj)};
}

Sampler Device::create_sampler(const SamplerDescriptor& desc) const {
  // Depth comparison is refused outright, so each sampler returns plain filtered colour.
  QV_ASSERT(!desc.compare && "comparison samplers are not supported");
  ctx->make_current();
  auto obj = std::make_shared<detail::SamplerObj>();
  obj->ctx = ctx;
  glGenSamplers(1, &obj->id);
  GLuint s = obj->id;
  glSamplerParameteri(s, GL_TEXTURE_WRAP_S, static_cast<GLint>(gl_address(desc.address_mode_u)));
  glSamplerParameteri(s, GL_TEXTURE_WRAP_T, static_cast<GLint>(gl_address(desc.address_mode_v)));
  glSamplerParameteri(s, GL_TEXTURE_WRAP_R, static_cast<GLint>(gl_address(desc.address_mode_w)));
  bool mag_linear = desc.mag_filter == FilterMode::Linear;
  bool min_linear = desc.min_filter == FilterMode::Linear, mip_linear = desc.mipmap_filter == FilterMode::Linear;
  // GL folds the filter within a level and the one between levels into a single value, so two
  // flags choose among four. Linear within and nearest between, for instance, gives
  // GL_LINEAR_MIPMAP_NEAREST.
  GLenum min = min_linear ? (mip_linear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                          : (mip_linear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
  glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, mag_linear ? GL_LINEAR : GL_NEAREST);
  glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min));
  glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, desc.lod_min_clamp);
  glSamplerParameterf(s, GL_TEXTURE_MAX_LOD, desc.lod_max_clamp);
  return Sampler{std::move(obj)};
}

// --- Section: bind groups

BindGroupLayout Device::create_bind_group_layout(const BindGroupLayoutDescriptor& desc) const {
  auto obj = std::make_shared<detail::BindGroupLayoutObj>();
  obj->label = desc.label;
  // A layout is only a description with no GL object behind it, so no context is needed here.
  // Binding numbers must stay below BINDINGS_PER_GROUP because create_render_pipeline folds group
  // and binding into one number, and a larger one would run into the next group.
  for (const auto& e : desc.entries) {
    QV_ASSERT(e.binding < wgsl::BINDINGS_PER_GROUP && "binding number out of range");
    QV_ASSERT(!obj->find(e.binding) && "binding listed twice");
    if (auto* b = std::get_if<BufferBindingLayout>(&e.type)) QV_ASSERT(!b->has_dynamic_offset && "dynamic offsets are not supported");
    if (auto* t = std::get_if<TextureBindingLayout>(&e.type)) QV_ASSERT(!t->multisampled && "multisampled textures are not supported");
    obj->entries.push_back(e);
  }
  return BindGroupLayout{std::move(obj)};
}

// Checks each resource against the layout once, here, so that check_draw only has to compare
// layouts and uniform sizes.
BindGroup Device::create_bind_group(const BindGroupDescriptor& desc) const {
  QV_ASSERT(desc.layout.obj && "bind group without a layout");
  auto obj = std::make_shared<detail::BindGroupObj>();
  obj->label = desc.label;
  obj->layout = desc.layout;
  for (const auto& e : desc.entries) {
    const BindGroupLayoutEntry* le = desc.layout.obj->find(e.binding);
    if (!le) fatal("bind group '" + desc.label + "': binding " + std::to_string(e.binding) + " is not in its layout");
    QV_ASSERT(!obj->find(e.binding) && "binding given twice");
    if (auto* b = std::get_if<BufferBinding>(&e.resource)) {
      QV_ASSERT(std::holds_alternative<BufferBindingLayout>(le->type) && "a buffer bound where the layout wants another kind");
      QV_ASSERT((b->buffer.usage() & BufferUsage::Uniform) && "a uniform binding needs a uniform buffer");
      // Without a size the binding runs to the end of the buffer: offset 256 in 1024 bytes binds
      // 768. The min keeps an offset past the end from wrapping the subtraction; it gives 0
      // instead, and the assertions below refuse it.
      uint64_t size = b->size ? *b->size : b->buffer.size() - std::min(b->offset, b->buffer.size());
      // GL lets a driver ask for an alignment of up to 256 here, so multiples of 256 suit all of
      // them.
      QV_ASSERT(b->offset % 256 == 0 && "uniform binding offsets must be multiples of 256");
      QV_ASSERT(b->offset <= b->buffer.size() && size <= b->buffer.size() - b->offset && size > 0 && "binding past the buffer");
      obj->entries.push_back({e.binding, detail::BoundBuffer{b->buffer, b->offset, size}});
    } else if (auto* v = std::get_if<TextureView>(&e.resource)) {
      QV_ASSERT(std::holds_alternative<TextureBindingLayout>(le->type) && "a texture bound where the layout wants another kind");
      QV_ASSERT((v->texture->usage & TextureUsage::TextureBinding) && v->texture->format != TextureFormat::Depth32Float &&
                "a texture binding needs a sampleable colour texture");
      obj->entries.push_back({e.binding, *v});
    } else {
      QV_ASSERT(std::holds_alternative<SamplerBindingLayout>(le->type) && "a sampler bound where the layout wants another kind");
      obj->entries.push_back({e.binding, std::get<Sampler>(e.resource)});
    }
  }
  // Each entry was found in the layout and none came twice, so equal counts mean that every
  // binding is filled.
  if (obj->entries.size() != desc.layout.obj->entries.size())
    fatal("bind group '" + desc.label + "' does not fill every binding of its layout");
  return BindGroup{std::move(obj)};
}

PipelineLayout Device::create_pipeline_layout(const PipelineLayoutDescriptor& desc) const {
  QV_ASSERT(desc.bind_group_layouts.size() <= wgsl::MAX_GROUPS && "too many bind groups");
  auto obj = std::make_shared<detail::PipelineLayoutObj>();
  obj->label = desc.label;
  // The position in this list is the @group number the shaders use, so the order matters.
  obj->groups = desc.bind_group_layouts;
  return PipelineLayout{std::move(obj)};
}

// --- Section: shaders and pipelines

std::optional<std::string> ShaderModule::error() const { return obj->error; }

// A failure is not fatal here: it is kept in obj->error for the caller to read, and stops the
// program only when a pipeline uses the module. The context's remap_depth is read now and becomes
// part of the GLSL, so it has to be settled before modules are made.
ShaderModule Device::create_shader_module(const ShaderModuleDescriptor& desc) const {
  ctx->make_current();
  auto obj = std::make_shared<detail::ShaderModuleObj>();
  obj->ctx = ctx;
  obj->label = desc.label;
  wgsl::Translation t = wgsl::translate(desc.wgsl, {.remap_depth = ctx->remap_depth});
  if (auto* e = std::get_if<wgsl::Error>(&t)) {
    obj->error = e->to_string();
    return ShaderModule{std::move(obj)};
  }
  for (wgsl::EntryPoint& ep : std::get<std::vector<wgsl::EntryPoint>>(t)) {
    GLuint shader = glCreateShader(ep.stage == wgsl::Stage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* text = ep.glsl.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    // Stored before the status is tested, so that the destructor frees the shader either way. This
    // moves ep, which is why the message below takes the name from the stored entry.
    obj->entries.push_back({std::move(ep), shader});
    if (!ok) {
      char log[2048] = {};
      glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
      obj->error = "entry point '" + obj->entries.back().info.name + "' does not compile: " + log;
      break;
    }
  }
  return ShaderModule{std::move(obj)};
}

namespace {

// GL feeds integer and float shader inputs through different calls, so the pipeline has to know
// which kind a format is. All formats not listed count as Float.
wgsl::ScalarKind format_kind(VertexFormat f) {
  switch (f) {
    case VertexFormat::Uint32:
    case VertexFormat::Uint32x2:
    case VertexFormat::Uint32x3:
    case VertexFormat::Uint32x4: return wgsl::ScalarKind::Uint;
    case VertexFormat::Sint32:
    case VertexFormat::Sint32x2:
    case VertexFormat::Sint32x3:
    case VertexFormat::Sint32x4: return wgsl::ScalarKind::Sint;
    default: return wgsl::ScalarKind::Float;
  }
}

// Name and stage must both match. Each way to fail ends in fatal, so the caller may use the result
// unchecked; it refers into the module and is valid as long as that lives.
const detail::ShaderModuleObj::Entry& find_entry(const ShaderModule& module, const std::string& name, wgsl::Stage stage,
                                                 const std::string& label) {
  if (!module.obj) fatal("render pipeline '" + label + "': no shader module");
  if (module.obj->error) fatal("render pipeline '" + label + "': shader '" + module.obj->label + "': " + *module.obj->error);
  for (const auto& e : module.obj->entries)
    if (e.info.name == name && e.info.stage == stage) return e;
  fatal("render pipeline '" + label + "': shader '" + module.obj->label + "' has no " +
        (stage == wgsl::Stage::Vertex ? "vertex" : "fragment") + " entry point '" + name + "'");
}

// The shader's resources must all be in the pipeline layout, of the same kind and
// visible to the stage that uses them.
void check_bindings(const wgsl::EntryPoint& ep, const PipelineLayout& layout, const std::string& label) {
  for (const auto& b : ep.bindings) {
    std::string where = "render pipeline '" + label + "': @group(" + std::to_string(b.group) + ") @binding(" +
                        std::to_string(b.binding) + ") of '" + ep.name + "'";
    // This test must precede the next line, which uses b.group as an index.
    if (b.group >= layout.obj->groups.size()) fatal(where + " has no bind group layout");
    const BindGroupLayoutEntry* e = layout.obj->groups[b.group].obj->find(b.binding);
    if (!e) fatal(where + " is not in the bind group layout");
    bool kind_ok = (b.kind == wgsl::ResourceBinding::UniformBuffer && std::holds_alternative<BufferBindingLayout>(e->type)) ||
                   (b.kind == wgsl::ResourceBinding::Texture && std::holds_alternative<TextureBindingLayout>(e->type)) ||
                   (b.kind == wgsl::ResourceBinding::Sampler && std::holds_alternative<SamplerBindingLayout>(e->type));
    if (!kind_ok) fatal(where + " has another kind in the bind group layout");
    uint32_t stage = ep.stage == wgsl::Stage::Vertex ? ShaderStage::Vertex : ShaderStage::Fragment;
    if ((e->visibility & stage) == 0) fatal(where + " is not visible to its stage");
    // Compared only if the layout states a minimum. If it does not, check_draw still compares the
    // range actually bound with the shader's block.
    if (auto* buf = std::get_if<BufferBindingLayout>(&e->type); buf && buf->min_binding_size && buf->min_binding_size < b.size)
      fatal(where + " is larger than the layout's minimum binding size");
  }
}

}  // namespace

// Checks the descriptor against what the translator reported about both shaders before making any
// GL object, so a mismatch is named by label and location instead of turning into a vague link
// error. It then links, assigns uniform block points and texture units, and keeps the state that
// draws need.
RenderPipeline Device::create_render_pipeline(const RenderPipelineDescriptor& desc) const {
  const std::string& label = desc.label;
  if (!desc.layout.obj) fatal("render pipeline '" + label + "': no layout");
  if (!desc.fragment) fatal("render pipeline '" + label + "': no fragment stage");
  if (desc.multisample.count != 1 || desc.multisample.alpha_to_coverage_enabled)
    fatal("render pipeline '" + label + "': multisampling is not supported");
  if (desc.fragment->targets.size() > 1) fatal("render pipeline '" + label + "': at most one colour target");
  if (desc.depth_stencil && desc.depth_stencil->format != TextureFormat::Depth32Float)
    fatal("render pipeline '" + label + "': the depth format must be Depth32Float");
  QV_ASSERT(desc.vertex.buffers.size() <= detail::MAX_VERTEX_BUFFERS && "too many vertex buffers");
  const auto& vs = find_entry(desc.vertex.module, desc.vertex.entry_point, wgsl::Stage::Vertex, label);
  const auto& fs = find_entry(desc.fragment->module, desc.fragment->entry_point, wgsl::Stage::Fragment, label);
  check_bindings(vs.info, desc.layout, label);
  check_bindings(fs.info, desc.layout, label);
  // Each input needs an attribute with its location in some buffer slot. The loops do not stop at
  // a match, so the last one found is used. Attributes the shader does not read are allowed.
  for (const auto& in : vs.info.inputs) {
    const VertexAttribute* found = nullptr;
    for (const auto& buffer : desc.vertex.buffers)
      for (const auto& a : buffer.attributes)
        if (a.shader_location == in.location) found = &a;
    if (!found) fatal("render pipeline '" + label + "': no vertex attribute for @location(" + std::to_string(in.location) + ")");
    if (format_kind(found->format) != in.kind)
      fatal("render pipeline '" + label + "': the vertex format of @location(" + std::to_string(in.location) +
            ") does not match the shader");
  }
  // Only a read without a matching write is refused; the vertex stage may write values that the
  // fragment stage ignores.
  for (uint32_t loc : fs.info.varyings)
    if (std::find(vs.info.varyings.begin(), vs.info.varyings.end(), loc) == vs.info.varyings.end())
      fatal("render pipeline '" + label + "': the fragment stage reads @location(" + std::to_string(loc) +
            ") that the vertex stage does not write");
  // With one target only location 0 passes; with none, any output is refused.
  for (uint32_t loc : fs.info.outputs)
    if (loc >= desc.fragment->targets.size())
      fatal("render pipeline '" + label + "': no colour target for output @location(" + std::to_string(loc) + ")");

  ctx->make_current();
  auto obj = std::make_shared<detail::RenderPipelineObj>();
  obj->ctx = ctx;
  obj->label = label;
  obj->program = glCreateProgram();
  glAttachShader(obj->program, vs.shader);
  glAttachShader(obj->program, fs.shader);
  glLinkProgram(obj->program);
  // A linked program no longer needs its shaders. Detaching them lets a module that is destroyed
  // before the pipeline really free them.
  glDetachShader(obj->program, vs.shader);
  glDetachShader(obj->program, fs.shader);
  GLint ok = 0;
  glGetProgramiv(obj->program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(obj->program, sizeof log - 1, nullptr, log);
    fatal("render pipeline '" + label + "' does not link: " + log);
  }
  for (const auto* ep : {&vs.info, &fs.info}) {
    for (const auto& block : ep->uniform_blocks) {
      // GLSL 3.30 cannot state a binding point in its source, so it is set after linking. Group
      // and binding become one number that is unique because bindings stay below
      // BINDINGS_PER_GROUP. GL_INVALID_INDEX means that the linker dropped an unused block.
      GLuint index = glGetUniformBlockIndex(obj->program, block.glsl_name.c_str());
      if (index != GL_INVALID_INDEX)
        glUniformBlockBinding(obj->program, index, block.group * wgsl::BINDINGS_PER_GROUP + block.binding);
    }
    // Lists each uniform binding once, with the larger size of the two stages, for check_draw. A
    // block of 64 bytes in the vertex stage and 80 in the fragment stage needs 80.
    for (const auto& b : ep->bindings) {
      if (b.kind != wgsl::ResourceBinding::UniformBuffer) continue;
      bool seen = false;
      for (auto& u : obj->uniforms)
        if (u.group == b.group && u.binding == b.binding) u.size = std::max(u.size, b.size), seen = true;
      if (!seen) obj->uniforms.push_back({b.group, b.binding, b.size});
    }
  }
  // glUniform1i writes to the program in use, so this one must be current while the units are
  // assigned.
  glUseProgram(obj->program);
  std::vector<std::string> names;
  for (const auto* ep : {&vs.info, &fs.info}) {
    for (const auto& s : ep->samplers) {
      // A sampler's place in names is its texture unit, and units grows in step, so units[n]
      // describes unit n. A sampler used by both stages keeps its first unit, and one the linker
      // dropped (location -1) is skipped before it takes a number, which leaves no gaps.
      if (std::find(names.begin(), names.end(), s.glsl_name) != names.end()) continue;
      GLint location = glGetUniformLocation(obj->program, s.glsl_name.c_str());
      if (location < 0) continue;
      glUniform1i(location, static_cast<GLint>(names.size()));
      names.push_back(s.glsl_name);
      obj->units.push_back({s.texture_group, s.texture_binding, s.sampler_group, s.sampler_binding});
    }
  }
  glUseProgram(0);
  obj->layout = desc.layout;
  obj->buffers = desc.vertex.buffers;
  obj->primitive = desc.primitive;
  obj->depth = desc.depth_stencil;
  obj->has_color_target = !desc.fragment->targets.empty();
  // Without a colour target, blend and write_mask keep their initial values; set_pipeline looks at
  // has_color_target first.
  if (obj->has_color_target) {
    obj->blend = desc.fragment->targets[0].blend;
    obj->write_mask = desc.fragment->targets[0].write_mask;
  }
  return RenderPipeline{std::move(obj)};
}

// --- Section: recording

CommandEncoder Device::create_command_encoder(std::string_view) const {
  // Recording makes no GL calls. The encoder, its passes and the finished command buffer all point
  // to this one list, and its ctx lets submit refuse a list from another device.
  auto list = std::make_shared<detail::CommandList>();
  list->ctx = ctx;
  return CommandEncoder{std::move(list)};
}

RenderPass CommandEncoder::begin_render_pass(const RenderPassDescriptor& desc) {
  QV_ASSERT(!list->finished && !list->pass.open && "a render pass is already open or the encoder is finished");
  QV_ASSERT(desc.color_attachments.size() <= 1 && "at most one colour attachment");
  QV_ASSERT((!desc.color_attachments.empty() || desc.depth_stencil_attachment) && "a render pass needs an attachment");
  std::optional<Extent3d> size;
  // Drops all that the previous pass had bound, so each pass must set its pipeline, bind groups
  // and buffers again before it draws.
  list->pass = {};
  for (const auto& c : desc.color_attachments) {
    QV_ASSERT(c.view.texture && (c.view.texture->usage & TextureUsage::RenderAttachment) &&
              c.view.texture->format != TextureFormat::Depth32Float && "colour attachment must be a colour render target");
    size = c.view.texture->size;
    list->pass.color_format = c.view.texture->format;
  }
  if (const auto& d = desc.depth_stencil_attachment) {
    QV_ASSERT(d->view.texture && d->view.texture->format == TextureFormat::Depth32Float &&
              (d->view.texture->usage & TextureUsage::RenderAttachment) && "depth attachment must be a depth render target");
    // With both attachments present the sizes must be equal; with depth alone, size is empty and
    // there is nothing to compare.
    QV_ASSERT((!size || (size->width == d->view.texture->size.width && size->height == d->view.texture->size.height)) &&
              "attachments differ in size");
    list->pass.has_depth = true;
  }
  list->pass.open = true;
  list->commands.push_back(detail::BeginPass{desc});
  return RenderPass(list);
}

// Ends the pass this object was recording before it takes over the other's. The source is left
// without a list, so ending it later records nothing. Moving to itself is skipped, as it would end
// the very pass it should keep.
RenderPass& RenderPass::operator=(RenderPass&& other) noexcept {
  if (this != &other) {
    end();
    list = std::move(other.list);
    other.list = nullptr;
  }
  return *this;
}

// Calling it again does nothing, because the first call drops the list. That also makes the
// assertions in the other methods refuse further recording, and clearing open lets the encoder
// start another pass, copy or finish.
void RenderPass::end() {
  if (!list) return;
  list->commands.push_back(detail::EndPass{});
  list->pass.open = false;
  list = nullptr;
}

void RenderPass::set_pipeline(const RenderPipeline& pipeline) {
  QV_ASSERT(list && pipeline.obj && "set_pipeline outside a pass");
  const detail::RenderPipelineObj& p = *pipeline.obj;
  QV_ASSERT(p.depth.has_value() == list->pass.has_depth && "pipeline and pass disagree about the depth target");
  // A pipeline with a colour target may run in a depth-only pass if its write mask is 0.
  QV_ASSERT((!p.has_color_target || p.write_mask == 0 || list->pass.color_format) && "pipeline writes colour but the pass has none");
  // A plain pointer that owns nothing, used for the checks made while recording.
  list->pass.pipeline = &p;
  list->commands.push_back(detail::SetPipeline{pipeline});
}

void RenderPass::set_bind_group(uint32_t index, const BindGroup& group) {
  QV_ASSERT(list && group.obj && index < wgsl::MAX_GROUPS && "set_bind_group outside a pass or out of range");
  // Whether the group fits the pipeline is left to check_draw, so groups and pipeline may be set
  // in either order.
  list->pass.groups[index] = group.obj.get();
  list->commands.push_back(detail::SetBindGroup{index, group});
}

void RenderPass::set_vertex_buffer(uint32_t slot, const Buffer& buffer, uint64_t offset, std::optional<uint64_t> size) {
  QV_ASSERT(list && slot < detail::MAX_VERTEX_BUFFERS && "set_vertex_buffer outside a pass or out of range");
  QV_ASSERT((buffer.usage() & BufferUsage::Vertex) && offset <= buffer.size() && "not a vertex buffer, or offset past it");
  // Without a size the range runs to the end of the buffer; the offset was checked above, so the
  // subtraction cannot wrap. The length serves only the range check in check_draw, as the recorded
  // command carries just the offset.
  uint64_t bytes = size ? *size : buffer.size() - offset;
  QV_ASSERT(bytes <= buffer.size() - offset && "vertex range past the buffer");
  list->pass.vertex_bytes[slot] = bytes;
  list->pass.vertex_bound[slot] = true;
  list->commands.push_back(detail::SetVertexBuffer{slot, buffer, offset});
}

void RenderPass::set_index_buffer(const Buffer& buffer, IndexFormat format, uint64_t offset, std::optional<uint64_t> size) {
  QV_ASSERT(list && "set_index_buffer outside a pass");
  QV_ASSERT((buffer.usage() & BufferUsage::Index) && offset <= buffer.size() && "not an index buffer, or offset past it");
  // GL needs indices aligned to their own size, which is 4 bytes for Uint32 and 2 otherwise.
  QV_ASSERT(offset % (format == IndexFormat::Uint32 ? 4 : 2) == 0 && "misaligned index buffer offset");
  uint64_t bytes = size ? *size : buffer.size() - offset;
  QV_ASSERT(bytes <= buffer.size() - offset && "index range past the buffer");
  list->pass.index_bytes = bytes;
  // Having a value here is also how draw_indexed knows that an index buffer is set.
  list->pass.index_format = format;
  list->commands.push_back(detail::SetIndexBuffer{buffer, format, offset});
}

namespace {

// Everything a draw reads must be bound; GL would read whatever lies there otherwise.
void check_draw(const detail::CommandList& list, uint64_t vertex_end) {
  // vertex_end is one past the last vertex read. A value of 0 skips the range check but not the
  // tests that everything is bound; indexed draws pass it, since their highest vertex is unknown
  // without reading the indices.
  const auto& pass = list.pass;
  QV_ASSERT(pass.pipeline && "draw without a pipeline");
  const detail::RenderPipelineObj& p = *pass.pipeline;
  for (size_t g = 0; g < p.layout.obj->groups.size(); ++g) {
    QV_ASSERT(pass.groups[g] && "draw without every bind group of the pipeline layout");
    // Compares the layout objects themselves, so a group made with a separate layout of equal
    // content is refused.
    QV_ASSERT(pass.groups[g]->layout.obj == p.layout.obj->groups[g].obj && "bind group made for another layout");
  }
  for (const auto& u : p.uniforms) {
    // The entry is known to be a buffer: check_bindings matched the shader with the layout, and
    // create_bind_group matched the group with it.
    const detail::BindGroupObj::Entry* e = pass.groups[u.group]->find(u.binding);
    QV_ASSERT(e && std::get<detail::BoundBuffer>(e->resource).size >= u.size && "uniform binding smaller than the shader's block");
  }
  for (size_t slot = 0; slot < p.buffers.size(); ++slot) {
    const VertexBufferLayout& l = p.buffers[slot];
    if (l.attributes.empty()) continue;
    QV_ASSERT(pass.vertex_bound[slot] && "draw without a vertex buffer in every slot of the pipeline");
    if (vertex_end == 0) continue;
    uint64_t last = 0;
    // Each attribute is taken to be 16 bytes, the size of Uint32x4, and the end is capped at the
    // stride. With a stride of 20 and attributes at 0 and 12, last is 28 and counts as 20, so 6
    // vertices need 5 x 20 + 20 = 120 bytes.
    for (const auto& a : l.attributes) last = std::max<uint64_t>(last, a.offset + 16);
    QV_ASSERT((vertex_end - 1) * l.array_stride + std::min<uint64_t>(last, l.array_stride) <= pass.vertex_bytes[slot] &&
              "draw reads past the vertex buffer");
  }
}

}  // namespace

void RenderPass::draw(uint32_t vertex_count, uint32_t instance_count, uint32_t first_vertex, uint32_t first_instance) {
  // The first instance must be 0 because plain GL 3.3 draw calls have no parameter for it.
  QV_ASSERT(list && first_instance == 0 && "draw outside a pass, or with a first instance");
  // Added in 64 bits so that large values cannot wrap: 6 vertices from 4 on give 10. An empty draw
  // has its bindings checked too, although nothing is recorded for it.
  check_draw(*list, vertex_count ? uint64_t{first_vertex} + vertex_count : 0);
  if (vertex_count == 0 || instance_count == 0) return;
  list->commands.push_back(detail::Draw{vertex_count, instance_count, first_vertex});
}

void RenderPass::draw_indexed(uint32_t index_count, uint32_t instance_count, uint32_t first_index, int32_t base_vertex,
                              uint32_t first_instance) {
  QV_ASSERT(list && first_instance == 0 && "draw_indexed outside a pass, or with a first instance");
  QV_ASSERT(list->pass.index_format && "draw_indexed without an index buffer");
  check_draw(*list, 0);
  // Only the index range is checked here: 36 Uint16 indices from index 12 on need (12 + 36) x 2 =
  // 96 bytes.
  uint64_t index_size = *list->pass.index_format == IndexFormat::Uint32 ? 4 : 2;
  QV_ASSERT((uint64_t{first_index} + index_count) * index_size <= list->pass.index_bytes && "draw reads past the index buffer");
  if (index_count == 0 || instance_count == 0) return;
  list->commands.push_back(detail::DrawIndexed{index_count, instance_count, first_index, base_vertex});
}

// Records a copy that runs at submit. To read the result, call map_async on the destination after
// submitting, then poll.
void CommandEncoder::copy_texture_to_buffer(const ImageCopyTexture& source, const ImageCopyBuffer& destination, Extent3d size) {
  QV_ASSERT(!list->finished && !list->pass.open && "copy inside a pass or after finish");
  const detail::TextureObj& t = *source.texture.obj;
  const detail::BufferObj& b = *destination.buffer.obj;
  QV_ASSERT((t.usage & TextureUsage::CopySrc) && t.format != TextureFormat::Depth32Float && "source must be a copyable colour texture");
  QV_ASSERT((b.usage & BufferUsage::CopyDst) && "destination must be a copy-destination buffer");
  QV_ASSERT(source.mip_level == 0 && size.depth_or_array_layers == 1 && source.origin.z == 0 && "one 2-D level only");
  QV_ASSERT(source.origin.x + uint64_t{size.width} <= t.size.width && source.origin.y + uint64_t{size.height} <= t.size.height &&
            "copy past the texture");
  const ImageDataLayout& l = destination.layout;
  // A row 100 pixels wide takes 400 bytes, so its bytes_per_row must be at least 512.
  QV_ASSERT(l.bytes_per_row % 256 == 0 && l.bytes_per_row >= size.width * 4u && "bytes per row must be a multiple of 256");
  // The last row needs only its own pixels, not a whole pitch: 100 x 50 pixels at 512 bytes a row
  // need 512 x 49 + 400 = 25488 bytes. The height of 0 is let through first, as height - 1 would
  // wrap.
  QV_ASSERT(size.height == 0 || l.offset + uint64_t{l.bytes_per_row} * (size.height - 1) + size.width * 4ull <= b.size);
  list->commands.push_back(detail::CopyTextureToBuffer{source, destination, size});
}

// Hands out the same list rather than a copy. The finished flag is what stops the encoder from
// adding to it afterwards.
CommandBuffer CommandEncoder::finish() {
  QV_ASSERT(!list->pass.open && !list->finished && "finish with an open pass, or twice");
  list->finished = true;
  return CommandBuffer{list};
}

// --- Section: queue

void Queue::write_buffer(const Buffer& buffer, uint64_t offset, std::span<const std::byte> data) const {
  QV_ASSERT((buffer.usage() & BufferUsage::CopyDst) && "write_buffer needs a copy-destination buffer");
  QV_ASSERT(offset <= buffer.size() && data.size() <= buffer.size() - offset && "write_buffer past the buffer");
  QV_ASSERT(offset % 4 == 0 && data.size() % 4 == 0 && "write_buffer offset and size must be multiples of 4");
  // This refuses a buffer whose mapping is still pending as well as a mapped one.
  QV_ASSERT(buffer.obj->map == detail::BufferObj::Map::Unmapped && "write_buffer into a mapped buffer");
  if (data.empty()) return;
  // Takes effect at once, not in recorded order: commands recorded earlier but not yet submitted
  // will see the new data, and two writes to one place before a submit leave only the second.
  ctx->make_current();
  glBindBuffer(GL_COPY_WRITE_BUFFER, buffer.obj->id);
  glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(data.size()), data.data());
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

void Queue::write_texture(const ImageCopyTexture& destination, std::span<const std::byte> data, const ImageDataLayout& layout,
                          Extent3d size) const {
  const detail::TextureObj& t = *destination.texture.obj;
  QV_ASSERT((t.usage & TextureUsage::CopyDst) && t.format != TextureFormat::Depth32Float && "write_texture needs a colour copy destination");
  QV_ASSERT(destination.mip_level < t.mip_levels && size.depth_or_array_layers == 1 && destination.origin.z == 0);
  uint32_t level_w = std::max(1u, t.size.width >> destination.mip_level), level_h = std::max(1u, t.size.height >> destination.mip_level);
  QV_ASSERT(destination.origin.x + uint64_t{size.width} <= level_w && destination.origin.y + uint64_t{size.height} <= level_h &&
            "write_texture past the texture");
  uint64_t row = uint64_t{size.width} * 4;
  // A bytes_per_row of 0 means that the rows follow one another without padding.
  uint64_t pitch = layout.bytes_per_row ? layout.bytes_per_row : row;
  QV_ASSERT(pitch >= row && pitch % 4 == 0 && "bytes per row too small or unaligned");
  // An empty write has to leave before the next check, where height - 1 would wrap.
  if (size.width == 0 || size.height == 0) return;
  QV_ASSERT(layout.offset <= data.size() && pitch * (size.height - 1) + row <= data.size() - layout.offset && "write_texture reads past its data");
  ctx->make_current();
  glBindTexture(GL_TEXTURE_2D, t.id);
  // GL counts the row length in pixels of 4 bytes, hence the division: rows 200 pixels wide with a
  // pitch of 1024 bytes give a length of 256, of which 200 are read.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / 4));
  glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(destination.mip_level), static_cast<GLint>(destination.origin.x),
                  static_cast<GLint>(destination.origin.y), static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height),
                  GL_RGBA, GL_UNSIGNED_BYTE, data.data() + layout.offset);
  // The row length is state of the whole context; left set, it would skew how create_texture reads
  // its zero block.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Replays the lists in the order given. The check on ctx matters because GL names mean nothing, or
// something else, in another context.
void Queue::submit(std::vector<CommandBuffer> buffers) const {
  ctx->make_current();
  for (const CommandBuffer& b : buffers) {
    QV_ASSERT(b.list && b.list->ctx == ctx && "command buffer of another device");
    detail::execute(*ctx, *b.list);
  }
}

// Settles the requests queued by map_async, in order, whatever wait says. With wait, glFinish
// first blocks until the submitted work is done; without it, the mapping itself may still wait for
// writes to that buffer. Returns false only when GL reports the context lost.
bool Device::poll(bool wait) const {
  ctx->make_current();
  if (wait) glFinish();
  // The queue is emptied before the loop, so a callback may call map_async again: its request
  // joins the new queue for the next poll and does not disturb the vector being walked.
  std::vector<detail::PendingMap> pending = std::move(ctx->pending_maps);
  ctx->pending_maps.clear();
  for (auto& p : pending) {
    bool ok = false;
    if (p.buffer) {
      glBindBuffer(GL_COPY_READ_BUFFER, p.buffer->id);
      void* ptr = glMapBufferRange(GL_COPY_READ_BUFFER, static_cast<GLintptr>(p.offset), static_cast<GLsizeiptr>(p.size),
                                   GL_MAP_READ_BIT);
      glBindBuffer(GL_COPY_READ_BUFFER, 0);
      ok = ptr != nullptr;
      // All mapping fields are set before done runs, so the callback can call get_mapped_range
      // straight away. If GL fails, the buffer goes back to Unmapped with a null pointer.
      p.buffer->map = ok ? detail::BufferObj::Map::Mapped : detail::BufferObj::Map::Unmapped;
      p.buffer->mapped = static_cast<const std::byte*>(ptr);
      p.buffer->map_offset = p.offset;
      p.buffer->map_size = p.size;
    }
    if (p.done) p.done(ok);
  }
  return glGetError() != GL_CONTEXT_LOST;
}

// --- Section: surface

SurfaceCapabilities Surface::get_capabilities(const Adapter&) const {
  // The order of the formats matters: get_default_config takes the first.
  return {{TextureFormat::Rgba8Unorm, TextureFormat::Rgba8UnormSrgb}, {PresentMode::Fifo, PresentMode::Immediate}};
}

std::optional<SurfaceConfiguration> Surface::get_default_config(const Adapter& adapter, uint32_t width, uint32_t height) const {
  // An adapter from another context cannot serve this surface, and an empty window has no valid
  // configuration.
  if (adapter.ctx != obj->ctx || width == 0 || height == 0) return std::nullopt;
  SurfaceConfiguration c;
  c.format = get_capabilities(adapter).formats[0];
  c.width = width;
  c.height = height;
  return c;
}

// Must be called before the first frame and again for a new size. Drawing goes to a texture of the
// configured size rather than to the window, and CopySrc lets a frame be read back too.
void Surface::configure(const Device& device, const SurfaceConfiguration& config) const {
  QV_ASSERT(device.ctx == obj->ctx && config.width > 0 && config.height > 0 && config.format != TextureFormat::Depth32Float &&
            "surface configured with another device, a zero size or a depth format");
  obj->config = config;
  obj->frame = device.create_texture({.label = "surface frame",
                                      .size = {config.width, config.height, 1},
                                      .format = config.format,
                                      .usage = TextureUsage::RenderAttachment | TextureUsage::CopySrc});
  obj->ctx->make_current();
  // The swap interval applies to the current context, hence make_current first. An interval of 1
  // waits for the display's refresh and 0 does not.
  obj->ctx->gl->set_swap_interval(config.present_mode == PresentMode::Fifo ? 1 : 0);
}

// Hands out the same texture every frame until configure replaces it. The flag is true when the
// window no longer has the configured size, say 1280 x 720 configured and 1920 x 1080 now; the
// frame can still be drawn and presented.
std::variant<SurfaceTexture, SurfaceError> Surface::get_current_texture() const {
  if (!obj->config) return SurfaceError::Other;
  if (obj->ctx->gl->occluded()) return SurfaceError::Occluded;
  auto [w, h] = obj->ctx->gl->drawable_size();
  return SurfaceTexture{obj->frame, w != obj->config->width || h != obj->config->height};
}

// Copies the frame to the window's own framebuffer through copy_fbo, then swaps. Without a
// configuration there is no frame, so it does nothing.
void Surface::present() const {
  if (!obj->config) return;
  detail::Context& ctx = *obj->ctx;
  ctx.make_current();
  auto [w, h] = ctx.gl->drawable_size();
  const detail::TextureObj& frame = *obj->frame.obj;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, ctx.copy_fbo);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frame.id, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // The frame already holds encoded bytes: copy them unchanged, top row at the top.
  glDisable(GL_FRAMEBUFFER_SRGB);
  // The target's y runs from h down to 0, which turns the picture over: row 0 of the frame is its
  // top, while GL's window row 0 is the bottom. If the window's size differs from the frame's, the
  // copy stretches it.
  glBlitFramebuffer(0, 0, static_cast<GLint>(frame.size.width), static_cast<GLint>(frame.size.height), 0,
                    static_cast<GLint>(h), static_cast<GLint>(w), 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glEnable(GL_FRAMEBUFFER_SRGB);
  // A texture still attached to a framebuffer that is not bound keeps its storage after deletion,
  // so the frame is detached once it is copied.
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  ctx.gl->swap_buffers();
  // One frame in flight: waiting for the swap costs no overlap, and without it llvmpipe
  // lets the next frame's clear race this swap and lose.
  glFinish();
}

// --- Section: instance and adapter

namespace {

// Turns the outcome of either context factory into a Context or an Error with the given message
// and the factory's reason. The context is not set up yet; its vao is 0 until request_adapter runs
// init_context.
Result<std::shared_ptr<detail::Context>> wrap(std::variant<std::unique_ptr<gl_context::Context>, std::string> made,
                                              bool from_window, std::string_view message) {
  if (auto* why = std::get_if<std::string>(&made)) return Error{std::string(message), *why};
  auto ctx = std::make_shared<detail::Context>();
  ctx->gl = std::move(std::get<0>(made));
  ctx->from_window = from_window;
  return ctx;
}

}  // namespace

// The surface owns a share of the window's context, and request_adapter hands the same one to the
// adapter. That shared identity is what configure and get_default_config test.
Result<Surface> Instance::create_surface(std::shared_ptr<SDL_Window> window) const {
  auto made = wrap(window_context::create_context(std::move(window)), true, "create surface");
  if (auto* e = std::get_if<Error>(&made)) return *e;
  auto obj = std::make_shared<detail::SurfaceObj>();
  obj->ctx = std::get<std::shared_ptr<detail::Context>>(made);
  return Surface{std::move(obj)};
}

Result<Adapter> Instance::request_adapter(const RequestAdapterOptions& options) const {
  if (options.compatible_surface) {
    const auto& ctx = options.compatible_surface->obj->ctx;
    if (!ctx) return Error{std::string(NO_ADAPTER_WINDOW), "the surface has no GL context"};
    // Sets the context up only once, so a second request for the same surface reuses it. After a
    // failure vao is still 0, so the next request tries again.
    if (ctx->vao == 0) {
      ctx->make_current();
      std::string why = detail::init_context(*ctx);
      if (!why.empty()) return Error{std::string(NO_ADAPTER_WINDOW), why};
    }
    return Adapter{ctx};
  }
  // Without a surface each call makes a new headless context, so objects from two such adapters
  // cannot be mixed.
  auto made = wrap(headless::create_context(), false, NO_ADAPTER_TOOL);
  if (auto* e = std::get_if<Error>(&made)) return *e;
  auto ctx = std::get<std::shared_ptr<detail::Context>>(made);
  ctx->make_current();
  std::string why = detail::init_context(*ctx);
  if (!why.empty()) return Error{std::string(NO_ADAPTER_TOOL), why};
  return Adapter{ctx};
}

std::string Adapter::name() const { return ctx->renderer; }

Result<DeviceAndQueue> Adapter::request_device(const DeviceDescriptor& desc) const {
  // A vao of 0 means that init_context did not succeed on this context.
  if (!ctx || ctx->vao == 0) return Error{ctx && ctx->from_window ? "request device" : "device", "the adapter has no usable context"};
  ctx->make_current();
  // WebGPU clip depth runs from 0 to 1, GL's from -1 to 1. Either GL is switched to the first
  // range, or the translated shaders remap their depth. The second is used when clip control is
  // absent or the caller asks for it.
  ctx->remap_depth = desc.emulate_depth_range || !ctx->clip_control;
  // When shaders remap although clip control exists, GL's usual range is set explicitly, since an
  // earlier request on this context may have switched it. Without clip control the function must
  // not be called, and GL is in that range anyway.
  if (!ctx->remap_depth) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  else if (ctx->clip_control) glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
  return DeviceAndQueue{Device{ctx}, Queue{ctx}};
}

}  // namespace gfx::gpu
