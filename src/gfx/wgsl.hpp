// WGSL to GLSL 330 core: translates the subset of WGSL that the program's shaders use
// (structs, uniform buffers, texture_2d<f32> with a sampler, let/var, user functions,
// if, for, discard and the common maths built-ins) and rejects everything else with
// the line and the construct. One GLSL program text per entry point.
//
// Conventions the generated code hides: vertex outputs are flipped in y (render targets
// are stored top row first, as WebGPU expects) and, when the context cannot select a
// 0..1 clip depth range, remapped from 0..1 to GL's -1..1. Each texture/sampler pair
// that textureSample uses becomes one GLSL sampler2D; uniform block binding points and
// texture units are assigned by the GPU layer from the reflection below.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace gfx::wgsl {

enum class Stage : uint8_t { Vertex, Fragment };
enum class ScalarKind : uint8_t { Float, Sint, Uint, Bool };

// Binding points are spread so that group g, binding b lands on g * 8 + b.
constexpr uint32_t BINDINGS_PER_GROUP = 8;
constexpr uint32_t MAX_GROUPS = 4;

struct ResourceBinding {
  enum Kind : uint8_t { UniformBuffer, Texture, Sampler } kind;
  uint32_t group, binding;
  uint32_t size = 0;  // minimum byte size of a uniform buffer binding
};

struct UniformBlock {
  std::string glsl_name;  // the GLSL uniform block name
  uint32_t group, binding;
};

struct CombinedSampler {
  std::string glsl_name;  // the GLSL sampler2D uniform
  uint32_t texture_group, texture_binding, sampler_group, sampler_binding;
};

struct VertexInput {
  uint32_t location;
  ScalarKind kind;
  uint8_t components;
};

struct EntryPoint {
  std::string name;
  Stage stage;
  std::string glsl;
  std::vector<ResourceBinding> bindings;   // every resource the entry point reaches
  std::vector<UniformBlock> uniform_blocks;
  std::vector<CombinedSampler> samplers;
  std::vector<VertexInput> inputs;          // vertex stage: the attributes it reads
  std::vector<uint32_t> varyings;           // locations written (vertex) or read (fragment)
  std::vector<uint32_t> outputs;            // fragment stage: colour target locations
};

struct Options {
  bool remap_depth = false;  // emit z' = 2z - w for contexts without glClipControl
};

struct Error {
  int line = 0;
  std::string message;
  std::string to_string() const { return "line " + std::to_string(line) + ": " + message; }
};

using Translation = std::variant<std::vector<EntryPoint>, Error>;

Translation translate(std::string_view wgsl, const Options& options);

}  // namespace gfx::wgsl
