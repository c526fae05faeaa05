// Replays recorded command lists on the GL context: render passes into framebuffer
// objects, pipeline state, bindings and draws, and texture-to-buffer copies.
#include <cstdio>

#include "base/assert.hpp"
#include "base/variant.hpp"
#include "gfx/gpu_objects.hpp"

namespace gfx::gpu::detail {

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// one is added. The return below it is reached only by a value outside the enum, and lets each
// fragment pass.
GLenum gl_compare(CompareFunction f) {
  switch (f) {
    case CompareFunction::Never: return GL_NEVER;
    case CompareFunction::Less: return GL_LESS;
    case CompareFunction::Equal: return GL_EQUAL;
    case CompareFunction::LessEqual: return GL_LEQUAL;
    case CompareFunction::Greater: return GL_GREATER;
    case CompareFunction::NotEqual: return GL_NOTEQUAL;
    case CompareFunction::GreaterEqual: return GL_GEQUAL;
    case CompareFunction::Always: return GL_ALWAYS;
  }
  return GL_ALWAYS;
}

// The same factors serve the colour and the alpha half of a blend state. In the alpha half GL
// reads a colour factor such as GL_SRC_COLOR as the alpha component, so Src and SrcAlpha act alike
// there.
GLenum gl_factor(BlendFactor f) {
  switch (f) {
    case BlendFactor::Zero: return GL_ZERO;
    case BlendFactor::One: return GL_ONE;
    case BlendFactor::Src: return GL_SRC_COLOR;
    case BlendFactor::OneMinusSrc: return GL_ONE_MINUS_SRC_COLOR;
    case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
    case BlendFactor::OneMinusSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::Dst: return GL_DST_COLOR;
    case BlendFactor::OneMinusDst: return GL_ONE_MINUS_DST_COLOR;
    case BlendFactor::DstAlpha: return GL_DST_ALPHA;
    case BlendFactor::OneMinusDstAlpha: return GL_ONE_MINUS_DST_ALPHA;
  }
  return GL_ONE;
}

// GL ignores the blend factors for Min and Max, so set_pipeline can pass them on without a special
// case.
GLenum gl_op(BlendOperation o) {
  switch (o) {
    case BlendOperation::Add: return GL_FUNC_ADD;
    case BlendOperation::Subtract: return GL_FUNC_SUBTRACT;
    case BlendOperation::ReverseSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOperation::Min: return GL_MIN;
    case BlendOperation::Max: return GL_MAX;
  }
  return GL_FUNC_ADD;
}

// How one attribute is handed to GL. The integer flag picks the call in apply_vertex; normalized
// counts only on the float path, where an unsigned byte of 51 reaches the shader as 51 / 255 =
// 0.2.
struct AttribFormat {
  GLint components;
  GLenum type;
  bool integer, normalized;
};

AttribFormat attrib_format(VertexFormat f) {
  switch (f) {
    case VertexFormat::Float32: return {1, GL_FLOAT, false, false};
    case VertexFormat::Float32x2: return {2, GL_FLOAT, false, false};
    case VertexFormat::Float32x3: return {3, GL_FLOAT, false, false};
    case VertexFormat::Float32x4: return {4, GL_FLOAT, false, false};
    case VertexFormat::Uint32: return {1, GL_UNSIGNED_INT, true, false};
    case VertexFormat::Uint32x2: return {2, GL_UNSIGNED_INT, true, false};
    case VertexFormat::Uint32x3: return {3, GL_UNSIGNED_INT, true, false};
    case VertexFormat::Uint32x4: return {4, GL_UNSIGNED_INT, true, false};
    case VertexFormat::Sint32: return {1, GL_INT, true, false};
    case VertexFormat::Sint32x2: return {2, GL_INT, true, false};
    case VertexFormat::Sint32x3: return {3, GL_INT, true, false};
    case VertexFormat::Sint32x4: return {4, GL_INT, true, false};
    case VertexFormat::Unorm8x4: return {4, GL_UNSIGNED_BYTE, false, true};
  }
  return {1, GL_FLOAT, false, false};
}

// State for one walk through a command list. Set commands mostly record what they were given, and
// the next draw turns it into GL calls. The raw pointers are borrowed from objects the commands
// refer to, so the list must outlive the replay.
struct Replay {
  explicit Replay(Context& c) : ctx(c) {}
  Context& ctx;
  // Non-zero only between begin and end.
  GLuint fbo = 0;
  const RenderPipelineObj* pipeline = nullptr;
  // Indexed by the group number of SetBindGroup. An entry stays null until it is set within the
  // pass, and apply_bindings dereferences it unchecked, so the groups a pipeline uses must be set
  // before its first draw.
  const BindGroupObj* groups[wgsl::MAX_GROUPS] = {};
  struct VertexSlot {
    GLuint buffer = 0;
    uint64_t offset = 0;
  } vertex[MAX_VERTEX_BUFFERS];
  GLuint index_buffer = 0;
  uint64_t index_offset = 0;
  IndexFormat index_format = IndexFormat::Uint32;
  // Several set commands in a row cost one apply at the next draw, and repeated draws with nothing
  // changed cost none.
  bool vertex_dirty = true, bindings_dirty = true;
  uint32_t enabled_attribs = 0;

  void begin(const RenderPassDescriptor& desc) {
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    Extent3d size;
    if (!desc.color_attachments.empty()) {
      const TextureObj& t = *desc.color_attachments[0].view.texture;
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.id, 0);
      GLenum buffers[] = {GL_COLOR_ATTACHMENT0};
      glDrawBuffers(1, buffers);
      size = t.size;
    } else {
      glDrawBuffer(GL_NONE);
    }
    // The depth attachment's size replaces the colour one's, so in a pass with both the two must
    // be equal for the viewport to fit.
    if (desc.depth_stencil_attachment) {
      const TextureObj& t = *desc.depth_stencil_attachment->view.texture;
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, t.id, 0);
      size = t.size;
    }
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(status));
      fatal("render pass '" + desc.label + "': incomplete framebuffer " + code);
    }
    // The viewport is context state and not part of the framebuffer object, so it has to be set
    // again for each pass.
    glViewport(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height));
    // Clears obey the write masks: open them first.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    if (!desc.color_attachments.empty() && desc.color_attachments[0].load == LoadOp::Clear) {
      const Color& c = desc.color_attachments[0].clear_value;
      const GLfloat rgba[4] = {static_cast<GLfloat>(c.r), static_cast<GLfloat>(c.g), static_cast<GLfloat>(c.b),
                               static_cast<GLfloat>(c.a)};
      glClearBufferfv(GL_COLOR, 0, rgba);
    }
    if (desc.depth_stencil_attachment && desc.depth_stencil_attachment->depth_load == LoadOp::Clear) {
      const GLfloat depth = desc.depth_stencil_attachment->depth_clear_value;
      glClearBufferfv(GL_DEPTH, 0, &depth);
    }
    // Nothing set in an earlier pass carries over. The index offset and format may keep old
    // values, because SetIndexBuffer writes them together with the buffer.
    pipeline = nullptr;
    for (auto& g : groups) g = nullptr;
    for (auto& v : vertex) v = {};
    index_buffer = 0;
    vertex_dirty = bindings_dirty = true;
  }

  // Pairs with begin, which creates a new framebuffer each time: a second begin without an end
  // between them would overwrite fbo and leak the first object.
  void end() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    fbo = 0;
  }

  void set_pipeline(const RenderPipelineObj& p) {
    pipeline = &p;
    glUseProgram(p.program);
    if (p.blend) {
      glEnable(GL_BLEND);
      glBlendFuncSeparate(gl_factor(p.blend->color.src_factor), gl_factor(p.blend->color.dst_factor),
                          gl_factor(p.blend->alpha.src_factor), gl_factor(p.blend->alpha.dst_factor));
      glBlendEquationSeparate(gl_op(p.blend->color.operation), gl_op(p.blend->alpha.operation));
    } else {
      glDisable(GL_BLEND);
    }
    // A pipeline without a colour target writes no colour at all, whatever its mask says.
    uint32_t m = p.has_color_target ? p.write_mask : 0;
    glColorMask((m & ColorWrite::Red) != 0, (m & ColorWrite::Green) != 0, (m & ColorWrite::Blue) != 0,
                (m & ColorWrite::Alpha) != 0);
    if (p.depth) {
      // GL skips depth writes when the test is off, so the test stays on even for Always.
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(gl_compare(p.depth->depth_compare));
      glDepthMask(p.depth->depth_write_enabled ? GL_TRUE : GL_FALSE);
    } else {
      glDisable(GL_DEPTH_TEST);
      glDepthMask(GL_FALSE);
    }
    if (p.primitive.cull_mode == CullMode::None) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      glCullFace(p.primitive.cull_mode == CullMode::Back ? GL_BACK : GL_FRONT);
    }
    // The vertex code flips y, which mirrors every triangle's winding.
    glFrontFace(p.primitive.front_face == FrontFace::Ccw ? GL_CW : GL_CCW);
    // The vertex layouts, uniform list and texture units all belong to the pipeline, so buffers
    // and groups that stay the same must still be applied again.
    vertex_dirty = bindings_dirty = true;
  }

  // Needs a pipeline. GL takes each attribute's address as a byte offset into the buffer bound to
  // GL_ARRAY_BUFFER: a slot offset of 256 and an attribute offset of 12 give 268. Each pointer
  // call captures that buffer, which is why the binding can change per slot and be cleared at the
  // end.
  void apply_vertex() {
    uint32_t wanted = 0;
    for (size_t slot = 0; slot < pipeline->buffers.size(); ++slot) {
      const VertexBufferLayout& l = pipeline->buffers[slot];
      // A slot without attributes feeds nothing, so it may be left without a buffer.
      if (l.attributes.empty()) continue;
      glBindBuffer(GL_ARRAY_BUFFER, vertex[slot].buffer);
      for (const VertexAttribute& a : l.attributes) {
        AttribFormat f = attrib_format(a.format);
        GLuint loc = a.shader_location;
        const void* at = reinterpret_cast<const void*>(static_cast<uintptr_t>(vertex[slot].offset + a.offset));
        if (f.integer) {
          glVertexAttribIPointer(loc, f.components, f.type, static_cast<GLsizei>(l.array_stride), at);
        } else {
          glVertexAttribPointer(loc, f.components, f.type, f.normalized, static_cast<GLsizei>(l.array_stride), at);
        }
        wanted |= 1u << loc;
      }
    }
    // Only the difference from the last layout reaches GL: going from locations 0, 1, 2 to 0, 1
    // makes a single call, which disables 2. Shader locations must be below 16 to be covered by
    // this loop.
    for (GLuint loc = 0; loc < 16; ++loc) {
      bool want = (wanted >> loc) & 1u, have = (enabled_attribs >> loc) & 1u;
      if (want && !have) glEnableVertexAttribArray(loc);
      if (!want && have) glDisableVertexAttribArray(loc);
    }
    enabled_attribs = wanted;
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    vertex_dirty = false;
  }

  // Needs a pipeline and its groups. Group and binding are flattened into one GL binding point:
  // with 16 bindings per group, group 1 binding 2 would land on point 18. The program's uniform
  // blocks must be assigned by the same formula.
  void apply_bindings() {
    for (const auto& u : pipeline->uniforms) {
      // The binding must exist in the group and hold a buffer; a resource of another kind makes
      // std::get throw.
      const BoundBuffer& b = std::get<BoundBuffer>(groups[u.group]->find(u.binding)->resource);
      glBindBufferRange(GL_UNIFORM_BUFFER, u.group * wgsl::BINDINGS_PER_GROUP + u.binding, b.buffer.obj->id,
                        static_cast<GLintptr>(b.offset), static_cast<GLsizeiptr>(b.size));
    }
    // GL pairs a texture with a sampler on one unit, while the bind groups keep them apart. A
    // texture used with two samplers therefore takes two units, and the position in the units list
    // is the unit number.
    for (size_t unit = 0; unit < pipeline->units.size(); ++unit) {
      const auto& pair = pipeline->units[unit];
      const auto* tex = groups[pair.texture_group]->find(pair.texture_binding);
      const auto* smp = groups[pair.sampler_group]->find(pair.sampler_binding);
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
      glBindTexture(GL_TEXTURE_2D, std::get<TextureView>(tex->resource).texture->id);
      // A bound sampler object overrides the filter and wrap settings stored in the texture.
      glBindSampler(static_cast<GLuint>(unit), std::get<Sampler>(smp->resource).obj->id);
    }
    bindings_dirty = false;
  }

  // A topology other than LineList is drawn as triangles.
  GLenum mode() const { return pipeline->primitive.topology == PrimitiveTopology::LineList ? GL_LINES : GL_TRIANGLES; }

  void prepare_draw() {
    if (vertex_dirty) apply_vertex();
    if (bindings_dirty) apply_bindings();
  }

  // Reads the source through the context's shared copy framebuffer into the destination buffer,
  // then puts back the pack state, since that belongs to the context and would affect later reads.
  void copy(const CopyTextureToBuffer& c) {
    const TextureObj& t = *c.source.texture.obj;
    const BufferObj& b = *c.destination.buffer.obj;
    QV_ASSERT(b.map == BufferObj::Map::Unmapped && "copy into a mapped buffer");
    glBindFramebuffer(GL_READ_FRAMEBUFFER, ctx.copy_fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.id, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, b.id);
    // GL counts the row length in pixels, and these have four bytes: 1024 bytes per row become
    // 256. Rows may thus be padded beyond the copied width.
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(c.destination.layout.bytes_per_row / 4));
    // Stored bytes go out as they are, sRGB-encoded; rows leave top row first because
    // render targets hold the top row at GL's y = 0.
    glDisable(GL_FRAMEBUFFER_SRGB);
    // With a pixel pack buffer bound, the last argument is a byte offset into that buffer and not
    // a memory address.
    glReadPixels(static_cast<GLint>(c.source.origin.x), static_cast<GLint>(c.source.origin.y),
                 static_cast<GLsizei>(c.size.width), static_cast<GLsizei>(c.size.height), GL_RGBA, GL_UNSIGNED_BYTE,
                 reinterpret_cast<void*>(static_cast<uintptr_t>(c.destination.layout.offset)));
    glEnable(GL_FRAMEBUFFER_SRGB);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // Detached so that the long-lived framebuffer does not keep a reference to the texture after
    // its owner deletes it.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  }

  // The command type is resolved at compile time, and a new alternative without a branch here
  // fails to build.
  void run(const Command& command) {
    std::visit(
        [&](const auto& c) {
          using T = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<T, BeginPass>) {
            begin(c.desc);
          } else if constexpr (std::is_same_v<T, EndPass>) {
            end();
          } else if constexpr (std::is_same_v<T, SetPipeline>) {
            set_pipeline(*c.pipeline.obj);
          } else if constexpr (std::is_same_v<T, SetBindGroup>) {
            groups[c.index] = c.group.obj.get();
            bindings_dirty = true;
          } else if constexpr (std::is_same_v<T, SetVertexBuffer>) {
            vertex[c.slot] = {c.buffer.obj->id, c.offset};
            vertex_dirty = true;
          } else if constexpr (std::is_same_v<T, SetIndexBuffer>) {
            // No dirty flag is needed: DrawIndexed binds the index buffer itself at each draw.
            index_buffer = c.buffer.obj->id;
            index_offset = c.offset;
            index_format = c.format;
          } else if constexpr (std::is_same_v<T, Draw>) {
            prepare_draw();
            glDrawArraysInstanced(mode(), static_cast<GLint>(c.first_vertex), static_cast<GLsizei>(c.vertex_count),
                                  static_cast<GLsizei>(c.instance_count));
          } else if constexpr (std::is_same_v<T, DrawIndexed>) {
            prepare_draw();
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer);
            // The first index is scaled to bytes: offset 64 with first index 6 gives 64 + 6 * 2 =
            // 76 for 16-bit indices and 88 for 32-bit ones.
            uint64_t size = index_format == IndexFormat::Uint32 ? 4 : 2;
            const void* at = reinterpret_cast<const void*>(static_cast<uintptr_t>(index_offset + c.first_index * size));
            glDrawElementsInstancedBaseVertex(mode(), static_cast<GLsizei>(c.index_count),
                                              index_format == IndexFormat::Uint32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                              at, static_cast<GLsizei>(c.instance_count), c.base_vertex);
          } else if constexpr (std::is_same_v<T, CopyTextureToBuffer>) {
            copy(c);
          } else {
            static_assert(base::variant::unhandled<T>, "every command is replayed");
          }
        },
        command);
  }
};

}  // namespace

// Replays the commands strictly in recorded order on the current GL context. Errors are looked at
// once, after the whole list, so the message cannot tell which command raised one, and it is
// printed without stopping the program.
void execute(Context& ctx, const CommandList& list) {
  QV_ASSERT(list.finished && "submit of an unfinished command buffer");
  Replay replay(ctx);
  for (const Command& c : list.commands) replay.run(c);
  glUseProgram(0);
  GLenum error = glGetError();
  if (error != GL_NO_ERROR) std::fprintf(stderr, "gpu: GL error 0x%04X in a submitted command buffer\n", static_cast<unsigned>(error));
}

}  // namespace gfx::gpu::detail
