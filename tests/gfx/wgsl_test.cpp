// The WGSL translator: the program's shaders, the subset's trickier semantics, the GL
// compiler's view of the output, and the constructs it refuses.
#include "gfx/wgsl.hpp"

#include <gtest/gtest.h>

#include "gfx/shaders/lines.wgsl.hpp"
#include "gfx/shaders/ui.wgsl.hpp"
#include "gfx/shaders/voxel.wgsl.hpp"
#include "gpu_fixture.hpp"

namespace {

using gfx::wgsl::EntryPoint;
using gfx::wgsl::ResourceBinding;
using gfx::wgsl::Stage;

// Turns a translation error into a test failure and an empty list. A caller therefore has to
// assert the size before it indexes the result.
std::vector<EntryPoint> translated(std::string_view source, bool remap_depth = false) {
  auto result = gfx::wgsl::translate(source, {.remap_depth = remap_depth});
  if (auto* e = std::get_if<gfx::wgsl::Error>(&result)) {
    ADD_FAILURE() << e->to_string();
    return {};
  }
  return std::get<std::vector<EntryPoint>>(result);
}

// Returns the first entry point of the stage, or null. The pointer leads into the given vector, so
// that vector must be kept in a variable for as long as the result is used.
const EntryPoint* find(const std::vector<EntryPoint>& eps, Stage stage) {
  for (const auto& ep : eps)
    if (ep.stage == stage) return &ep;
  return nullptr;
}

TEST(Wgsl, ProgramShadersTranslateWithTheirBindings) {
  // uniform_size is in bytes and has to agree with what the program uploads: the 16 of the ui
  // shader is also the size of UiRenderer's uniform buffer. vertex_inputs counts the attributes
  // that the vertex stage reads.
  struct Case {
    const char* name;
    std::string_view source;
    uint32_t uniform_size;
    size_t vertex_inputs;
    bool samples_atlas;
  } cases[] = {
      {"voxel", gfx::shaders::VOXEL_WGSL, 224, 4, true},
      {"ui", gfx::shaders::UI_WGSL, 16, 3, true},
      {"lines", gfx::shaders::LINES_WGSL, 80, 1, false},
  };
  for (const Case& c : cases) {
    auto eps = translated(c.source);
    ASSERT_EQ(eps.size(), 2u) << c.name;
    const EntryPoint* vs = find(eps, Stage::Vertex);
    const EntryPoint* fs = find(eps, Stage::Fragment);
    ASSERT_TRUE(vs && fs) << c.name;
    EXPECT_EQ(vs->name, "vs_main");
    EXPECT_EQ(fs->name, "fs_main");
    EXPECT_EQ(vs->inputs.size(), c.vertex_inputs) << c.name;
    // Fatal, because the checks below read element 0. The uniform block is expected at group 0,
    // binding 0 in all three shaders.
    ASSERT_FALSE(vs->bindings.empty()) << c.name;
    EXPECT_EQ(vs->bindings[0].kind, ResourceBinding::UniformBuffer);
    EXPECT_EQ(vs->bindings[0].group, 0u);
    EXPECT_EQ(vs->bindings[0].binding, 0u);
    EXPECT_EQ(vs->bindings[0].size, c.uniform_size) << c.name;
    EXPECT_EQ(fs->outputs, std::vector<uint32_t>{0}) << c.name;
    ASSERT_EQ(fs->samplers.size(), c.samples_atlas ? 1u : 0u) << c.name;
    if (c.samples_atlas) {
      const auto& s = fs->samplers[0];
      // GLSL joins a texture and its sampler in one object, so the translation reports them as a
      // pair: here the texture at binding 1 and the sampler at binding 2, both in group 0.
      EXPECT_EQ(std::tie(s.texture_group, s.texture_binding, s.sampler_group, s.sampler_binding),
                std::make_tuple(0u, 1u, 0u, 2u))
          << c.name;
    }
    // The y flip is written with or without the depth option, whereas z is left untouched unless
    // remap_depth is set.
    EXPECT_NE(vs->glsl.find("gl_Position.y = -gl_Position.y;"), std::string::npos) << c.name;
    EXPECT_EQ(vs->glsl.find("gl_Position.z"), std::string::npos) << c.name;
    auto remapped = translated(c.source, true);
    // This moves WebGPU's depth range of 0 to w onto OpenGL's -w to w: with w = 1, a z of 0
    // becomes -1, 0.5 becomes 0 and 1 stays 1.
    EXPECT_NE(find(remapped, Stage::Vertex)->glsl.find("gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;"), std::string::npos);
  }
  // The voxel vertex inputs follow the chunk vertex: pos, uv, shade, light.
  auto voxel = translated(gfx::shaders::VOXEL_WGSL);
  const EntryPoint* vs = find(voxel, Stage::Vertex);
  ASSERT_EQ(vs->inputs.size(), 4u);
  // Floats per attribute, in location order. A change to the chunk vertex's layout has to be
  // matched here and in the shader together.
  uint8_t components[] = {3, 2, 1, 2};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(vs->inputs[i].location, i);
    EXPECT_EQ(vs->inputs[i].components, components[i]);
    EXPECT_EQ(vs->inputs[i].kind, gfx::wgsl::ScalarKind::Float);
  }
}

// One fragment shader around a value, to see what each expression becomes.
std::string with_expression(const std::string& body) {
  // The body has to leave a value named r that the final vec4<f32>(r) can spread over four
  // components. The uniform offers both operand types, n for u32 and v for f32, and as its members
  // are not constants the expression cannot be folded away beforehand.
  return "struct U {\n  n: vec4<u32>,\n  v: vec4<f32>,\n};\n@group(0) @binding(0) var<uniform> u: U;\n"
         "@fragment\nfn fs_main() -> @location(0) vec4<f32> {\n" +
         body + "\n  return vec4<f32>(r);\n}\n";
}

// A body for with_expression and a piece of GLSL to look for. The piece is matched as plain text,
// so its brackets and spaces must be exactly those the translator writes.
struct Semantics {
  const char* body;
  const char* glsl;  // must appear in the translation
};
// Several rows guard values, not just spelling. For -3 % 2, WGSL gives -1 where GLSL's mod() gives
// 1. roundEven takes 2.5 to 2, while GLSL's round() leaves the direction of a half open. select
// names its false value first, so the ternary swaps the two. GLSL reserves double underscores, so
// each underscore of a__b becomes _u behind the qv_ prefix. An else if turns into an if nested in
// the else block.
constexpr Semantics SEMANTICS[] = {
    // Abstract literals take their context's type: u32 here, where GLSL 330 has no implicit int->uint.
    {"  let r = f32(min(u.n.x, 8));", "min(u.n.x, 8u)"},
    {"  let r = 1 - u.v.x;", "(1.0 - u.v.x)"},
    {"  let r = 0x10 * u.v.x;", "(16.0 * u.v.x)"},
    {"  let r = f32(u.n.y >> 2);", "(u.n.y >> 2u)"},
    {"  var i = 0u;\n  for (; i < u.n.x; i++) { }\n  let r = f32(i);", "for (; (i < u.n.x); i++)"},
    // WGSL's float % truncates, GLSL's mod() floors.
    {"  let r = u.v.x % 2.0;", "qv_fmod(u.v.x, 2.0)"},
    {"  let r = (u.v.xyz % 2.0).y;", "qv_fmod(u.v.xyz, vec3(2.0))"},
    {"  let r = round(u.v.x);", "roundEven(u.v.x)"},
    {"  let r = saturate(u.v.x);", "clamp(u.v.x, 0.0, 1.0)"},
    {"  let r = atan2(u.v.y, u.v.x);", "atan(u.v.y, u.v.x)"},
    {"  let r = select(1.0, 2.0, u.v.x > 0.5);", "((u.v.x > 0.5) ? 2.0 : 1.0)"},
    {"  let r = select(0.0, 1.0, all(u.v.xy < vec2<f32>(1.0)));", "all(lessThan(u.v.xy, vec2(1.0)))"},
    {"  let r = select(0.0, 1.0, !any(u.v == vec4f()));", "(!any(equal(u.v, vec4(0.0))))"},
    {"  var m = mat2x2<f32>();\n  let r = (m * u.v.xy).x;", "mat2 m = mat2(0.0)"},
    // Names GLSL reserves are renamed; WGSL allows them.
    {"  let input = u.v.x;\n  let texture = input;\n  let r = texture;", "float qv_input = u.v.x"},
    {"  let a__b = u.v.x;\n  let r = a__b;", "qv_a_u_ub"},
    {"  var r = 0.0;\n  if u.v.x > 1.0 { r = 1.0; } else if u.v.x > 0.5 { r = 0.5; } else { r += 0.25; }",
     "} else {\n    if ((u.v.x > 0.5)) {"},
};

TEST(Wgsl, SubsetSemanticsCarryOverToGlsl) {
  for (const Semantics& c : SEMANTICS) {
    auto eps = translated(with_expression(c.body));
    // The wrapper holds a single fragment entry point. A failed translation gives an empty list,
    // and this assertion stops the test before eps[0] is read.
    ASSERT_EQ(eps.size(), 1u) << c.body;
    EXPECT_NE(eps[0].glsl.find(c.glsl), std::string::npos) << c.body << "\n---\n" << eps[0].glsl;
  }
}

TEST(Wgsl, TranslationsCompileOnTheGlDriver) {
  auto& g = gfx_test::headless();
  std::vector<std::pair<std::string, std::string_view>> sources = {
      {"voxel", gfx::shaders::VOXEL_WGSL}, {"ui", gfx::shaders::UI_WGSL}, {"lines", gfx::shaders::LINES_WGSL}};
  std::vector<std::string> bodies;
  // All bodies are built before any view of them is taken: adding to the vector can move its
  // strings and leave earlier views dangling. The vector also has to outlive the loop below, which
  // compiles from those views.
  for (const Semantics& c : SEMANTICS) bodies.push_back(with_expression(c.body));
  for (const auto& b : bodies) sources.push_back({b, b});
  for (const auto& [name, source] : sources) {
    // The text checks above cannot tell whether the GLSL is valid as a whole, so every program
    // shader and every row of SEMANTICS also goes through the driver's compiler here.
    auto module = g.device.create_shader_module({.label = "compile check", .wgsl = source});
    EXPECT_FALSE(module.error()) << name << ": " << module.error().value_or("");
  }
}

TEST(Wgsl, RejectsConstructsOutsideTheSubsetNamingThem) {
  struct Case {
    const char* source;
    const char* message;
  } cases[] = {
      {"fn f() {\n  while true { }\n}", "line 2: while loops are not supported"},
      {"fn f() {\n  loop { }\n}", "line 2: loop statements are not supported"},
      {"fn f(x: i32) {\n\n  switch x { default { } }\n}", "line 3: switch statements are not supported"},
      {"@group(0) @binding(0)\nvar<storage, read> b: array<f32>;", "line 2: storage buffers are not supported"},
      {"var<private> x: f32;", "line 1: var<private> is not supported"},
      {"var<workgroup> x: f32;", "line 1: var<workgroup> is not supported"},
      {"@compute @workgroup_size(1)\nfn f() { }", "line 1: compute entry points are not supported"},
      {"enable f16;", "line 1: directive 'enable' is not supported"},
      {"alias V = vec3<f32>;", "line 1: type aliases are not supported"},
      {"override k: f32 = 1.0;", "line 1: override declarations are not supported"},
      {"const_assert 1 < 2;", "line 1: const_assert is not supported"},
      {"fn f(p: ptr<function, f32>) { }", "line 1: pointers are not supported"},
      {"fn f() {\n  var x = 1.0;\n  let p = &x;\n}", "line 3: pointers are not supported"},
      {"fn f() -> f32 {\n  return 1.0h;\n}", "line 2: f16 literals are not supported"},
      {"fn f(x: f16) { }", "line 1: type 'f16' is not supported"},
      {"@group(0) @binding(0) var t: texture_3d<f32>;", "line 1: type 'texture_3d' is not supported"},
      {"@group(0) @binding(0) var t: texture_depth_2d;", "line 1: type 'texture_depth_2d' is not supported"},
      {"@group(0) @binding(0) var s: sampler_comparison;", "line 1: type 'sampler_comparison' is not supported"},
      {"@group(0) @binding(0) var t: texture_2d<u32>;", "line 1: type 'texture_2d' needs f32 texels"},
      {"@vertex\nfn vs(@builtin(vertex_index) i: u32) -> @builtin(position) vec4<f32> {\n  return vec4<f32>(0.0);\n}",
       "line 2: built-in 'vertex_index' is not supported"},
      {"struct O {\n  @location(0) @interpolate(flat) c: vec4<f32>,\n};", "line 2: attribute '@interpolate' is not supported here"},
      {"fn f() -> vec4<f32> {\n  return textureLoad(t, vec2<i32>(0, 0), 0);\n}", "line 2: function 'textureLoad' is not supported"},
      {"fn f() -> u32 {\n  return bitcast<u32>(1.0);\n}", "line 2: function 'bitcast' is not supported"},
      {"fn f() {\n  var a: array<f32, 4>;\n}", "line 2: arrays are only supported as members of uniform structs"},
      {"struct U {\n  a: array<f32, 4>,\n};\n@group(0) @binding(0) var<uniform> u: U;",
       "line 2: uniform array elements must be a multiple of 16 bytes"},
      {"@vertex\nfn vs() -> @builtin(position) vec4<f32> {\n  discard;\n}", "line 3: discard is only allowed in fragment shaders"},
      {"fn f() -> f32 {\n  return g();\n}\nfn g() -> f32 {\n  return f();\n}", "line 1: recursion is not supported ('f')"},
      {"fn f() -> f32 {\n  let x = 1.0;\n  x = 2.0;\n  return x;\n}", "line 3: cannot assign to 'x'"},
      {"fn f() -> f32 {\n  return y;\n}", "line 2: unknown identifier 'y'"},
      {"@group(0) @binding(0) var t: texture_2d<f32>;\nfn f(x: texture_2d<f32>) { }",
       "line 2: texture and sampler parameters are not supported"},
      {"fn f\xc3\xa9() { }", "line 1: non-ASCII identifiers are not supported"},
      {"fn f() {\n  break;\n}", "line 2: break outside a loop"},
      {"fn f() -> u32 {\n  let x: u32 = 1.5;\n  return x;\n}", "line 2: the value of 'x' must be u32, not abstract-float"},
      {"fn f() -> f32 {\n  return 1.0 + vec2<f32>(1.0, 2.0) * mat3x3<f32>();\n}",
       "line 2: operator '*' cannot combine vec2<f32> and mat3x3<f32>"},
      {"@group(0) @binding(9) var s: sampler;", "line 1: @binding(9) is out of range"},
      {"var s: sampler;", "line 1: 's' needs @group and @binding"},
      {"@vertex\nfn vs() -> vec4<f32> {\n  return vec4<f32>(0.0);\n}", "line 2: the result needs @location or @builtin(position)"},
  };
  for (const Case& c : cases) {
    auto result = gfx::wgsl::translate(c.source, {});
    // Null means that the source was accepted, which ends the test at once since there is no
    // message to compare. Otherwise the whole text must match, line number and wording included,
    // so a change to a message in the translator has to be made here as well.
    auto* e = std::get_if<gfx::wgsl::Error>(&result);
    ASSERT_NE(e, nullptr) << c.source;
    EXPECT_EQ(e->to_string(), c.message) << c.source;
  }
}

// Inputs that once crashed, hung or miscompiled the translator: each must come back
// as an error line, quickly.
TEST(Wgsl, HostileInputsGiveAnErrorLine) {
  auto repeated = [](std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  // Each constant doubles the one before: inferred once each, and refused where
  // writing it out at its use would be huge.
  std::string const_chain = "const a0 = 1;\n";
  // Written out in place, each constant is twice as long as the one before: a1 holds two ones, a10
  // holds 1024, and a60 would hold 2^60.
  for (int i = 1; i <= 60; ++i)
    const_chain += "const a" + std::to_string(i) + " = a" + std::to_string(i - 1) + " + a" + std::to_string(i - 1) + ";\n";
  std::string const_chain_used = const_chain + "fn f() -> f32 {\n  return f32(a60);\n}\n";
  // The closing brackets match the opening ones, so depth is the only thing left to object to. The
  // same holds for the blocks and arrays below.
  std::string parens = "fn f() -> f32 {\n  return " + repeated("(", 10000) + "1.0" + repeated(")", 10000) + ";\n}\n";
  // No brackets here, but each + takes the whole sum before it as its left operand, so a flat line
  // of text still becomes a tree 10000 levels deep. It has its own message, \"expression nested
  // too deeply\".
  std::string sum = "fn f() -> f32 {\n  return 1.0" + repeated(" + 1.0", 10000) + ";\n}\n";
  // The space matters: two minus signs side by side would be read as the decrement token -- and
  // test something else.
  std::string negations = "fn f() -> f32 {\n  return " + repeated("- ", 10000) + "1.0;\n}\n";
  std::string blocks = "fn f() {\n" + repeated("{", 10000) + repeated("}", 10000) + "\n}\n";
  // Each else if sits inside the else of the one before, as the GLSL for SEMANTICS shows, so a
  // long chain is as deep as nested blocks.
  std::string else_ifs = "fn f(x: f32) {\n  if x > 0.0 { }" + repeated(" else if x > 0.0 { }", 10000) + "\n}\n";
  std::string arrays = "struct S {\n  a: " + repeated("array<", 10000) + "f32" + repeated(", 2>", 10000) + ",\n};\n";
  // Chains declared callee last (the translator starts at the top) and declared in order.
  std::string calls, structs, structs_in_order = "struct S0 {\n  x: f32,\n};\n";
  for (int i = 2000; i >= 1; --i)
    calls += "fn f" + std::to_string(i) + "() -> f32 {\n  return f" + std::to_string(i - 1) + "();\n}\n";
  calls += "fn f0() -> f32 {\n  return 1.0;\n}\n";
  for (int i = 2000; i >= 1; --i)
    structs += "struct S" + std::to_string(i) + " {\n  s: S" + std::to_string(i - 1) + ",\n};\n";
  structs += "struct S0 {\n  x: f32,\n};\n";
  for (int i = 1; i <= 2000; ++i)
    structs_in_order += "struct S" + std::to_string(i) + " {\n  s: S" + std::to_string(i - 1) + ",\n};\n";
  // Several numbers sit just past a limit. 4294967296 is 2^32, one more than a u32 holds; 1e39
  // exceeds the largest f32, about 3.4e38; and an array size of 4294967297 would wrap to 1 in 32
  // bits and look harmless. The literals of 21 digits do not even fit in 64 bits.
  struct Case {
    std::string source;
    const char* message;
  } cases[] = {
      {"fn f() {\n  var x;\n}", "line 2: 'x' needs a type or an initialiser"},
      {"const a = a;", "line 1: constant 'a' refers to itself"},
      {"const a = b + 1;\nconst b = a;", "line 1: constant 'a' refers to itself"},
      {"const a: f32 = a;", "line 1: constant 'a' refers to itself"},
      {"struct U {\n  v: vec4<f32>,\n};\n@group(0) @binding(0) var<uniform> u: U;\nconst k = u.v.x;",
       "line 5: the value of constant 'k' may only use constants and built-in functions"},
      {"fn f() -> f32 {\n  return 1.0;\n}\nconst k = f();", "line 4: the value of constant 'k' may only use constants and built-in functions"},
      {const_chain_used, "line 15: constant 'a13' is too long to write out at each use: give it a type"},
      {"fn f() -> u32 {\n  return 123456789012345678901u;\n}", "line 2: integer literal out of range"},
      {"fn f() -> u32 {\n  return 4294967296u;\n}", "line 2: integer literal out of range for u32"},
      {"fn f() -> f32 {\n  return f32(0xFFFFFFFFFFFFFFFFFFFFF);\n}", "line 2: integer literal out of range"},
      {"@group(123456789012345678901) @binding(0) var s: sampler;", "line 1: @group(123456789012345678901) is out of range"},
      {"fn f() -> f32 {\n  return 1e39;\n}", "line 2: float literal out of range for f32"},
      {"fn f() -> i32 {\n  return 0x;\n}", "line 2: malformed numeric literal"},
      {parens, "line 2: nested too deeply"},
      {sum, "line 2: expression nested too deeply"},
      {negations, "line 2: nested too deeply"},
      {blocks, "line 2: nested too deeply"},
      {else_ifs, "line 2: nested too deeply"},
      {arrays, "line 2: nested too deeply"},
      {calls, "line 1025: nested too deeply"},
      {structs, "line 385: structs nested too deeply"},
      {structs_in_order, "line 385: structs nested too deeply"},
      {"struct S {\n  a: array<S, 2>,\n};", "line 1: struct 'S' contains itself"},
      {"struct T {\n  s: array<S, 2>,\n};\nstruct S {\n  t: T,\n};", "line 1: struct 'T' contains itself"},
      {"struct A {\n  v: array<vec4<f32>, 65536>,\n};\nstruct B {\n  a: array<A, 65536>,\n};\nfn f() {\n  var b: B;\n}",
       "line 8: the zero value of array<vec4<f32>, 65536> is too large to write out"},
      // 1 MiB a block: 4096 of them would wrap a 32-bit size to 0.
      {"struct A {\n  v: array<vec4<f32>, 65536>,\n};\nstruct B {\n  a: array<A, 4096>,\n};\n"
       "@group(0) @binding(0) var<uniform> u: B;",
       "line 2: a uniform buffer holds at most 65536 bytes"},
      {"struct A {\n  v: array<vec4<f32>, 4294967297>,\n};", "line 2: array size out of range"},
      {"struct A {\n  v: array<vec4<f32>, 123456789012345678901>,\n};", "line 2: array size out of range"},
  };
  for (const Case& c : cases) {
    auto result = gfx::wgsl::translate(c.source, {});
    auto* e = std::get_if<gfx::wgsl::Error>(&result);
    // Only the first 200 characters are printed, since some of the generated sources run to tens
    // of thousands.
    ASSERT_NE(e, nullptr) << c.source.substr(0, 200);
    EXPECT_EQ(e->to_string(), c.message) << c.source.substr(0, 200);
  }
}

// Decimal integers with leading zeros stay decimal (GLSL reads 010 as eight), and a
// constant is written before the constants built from it, whatever the source order.
TEST(Wgsl, LiteralsAndConstantsKeepTheirValues) {
  // 010 has to come out as 10 and not 8, and hexadecimal is rewritten in decimal: 0x10u becomes
  // 16u. The float 010.5 may keep its zero, because a leading zero does not make a GLSL float
  // octal.
  constexpr Semantics CASES[] = {
      {"  let r = f32(010 + u.n.x);", "(10u + u.n.x)"},
      {"  let r = f32(i32(u.n.x) - 007i);", "(int(u.n.x) - 7)"},
      {"  let r = 010.5 * u.v.x;", "(010.5 * u.v.x)"},
      {"  let r = f32(0x10u + u.n.x);", "(16u + u.n.x)"},
  };
  for (const Semantics& c : CASES) {
    auto eps = translated(with_expression(c.body));
    ASSERT_EQ(eps.size(), 1u) << c.body;
    EXPECT_NE(eps[0].glsl.find(c.glsl), std::string::npos) << c.body << "\n---\n" << eps[0].glsl;
  }
  // An abstract constant written out in place means the same in every entry point and
  // whatever locals share its names there.
  auto both = translated(
      "const k = 5.0 % 2.0 + x;\nconst x = 1.0;\n"
      "@vertex\nfn vs() -> @builtin(position) vec4<f32> {\n  let x = 5.0;\n  return vec4<f32>(k + x);\n}\n"
      "@fragment\nfn fs() -> @location(0) vec4<f32> {\n  return vec4<f32>(k);\n}\n");
  // Both stages have to be there, or the loop below would check less than it claims.
  ASSERT_EQ(both.size(), 2u);
  for (const EntryPoint& ep : both) {
    // k is 5.0 % 2.0 + x = 1 + 1 = 2. The value of the module's x is written out instead of its
    // name, because vs has a local x of 5.0: with the name left in, k would turn into 6 there and
    // k + x into 11 instead of 7.
    EXPECT_NE(ep.glsl.find("(qv_fmod(5.0, 2.0) + (1.0))"), std::string::npos) << ep.glsl;
    // Each entry point has a GLSL text of its own, so the helper must be defined in both.
    EXPECT_NE(ep.glsl.find("float qv_fmod(float a, float b)"), std::string::npos) << ep.glsl;
  }
  // Constants with a declared type keep their names in the GLSL, unlike the abstract ones above,
  // and GLSL needs a name declared before its use. b is written first in the source but depends on
  // a, so the two have to change places.
  auto eps = translated("const b: f32 = a * 2.0;\nconst a: f32 = 0.5;\n" + with_expression("  let r = b;"));
  ASSERT_EQ(eps.size(), 1u);
  const std::string& glsl = eps[0].glsl;
  size_t a = glsl.find("const float a = 0.5;"), b = glsl.find("const float b = (a * 2.0);");
  // Both positions are checked before they are compared: npos is the largest size_t, so with b
  // absent the test a < b would still pass.
  ASSERT_NE(a, std::string::npos) << glsl;
  ASSERT_NE(b, std::string::npos) << glsl;
  EXPECT_LT(a, b) << glsl;
}

}  // namespace
