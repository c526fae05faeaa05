/*
 * Turns WGSL types as parsed into compact Ty values, then answers questions about them: their GLSL
 * and WGSL spellings, a written-out zero value, and their size and alignment in a uniform buffer.
 * TypeTable::resolve comes first, and the Ty it returns may hold an index into structs or elems,
 * so a Ty means something only together with the table that made it. A struct has to be entered in
 * structs and struct_index before a type naming it can resolve. Problems leave as a SourceError
 * carrying a source line, thrown through fail.
 */
#include "gfx/wgsl_types.hpp"

#include <algorithm>

namespace gfx::wgsl_types {

using wgsl_parse::TypeRef;


// Matched against the whole name, case-sensitively. Families such as sampler2D or gl_Position are
// caught by prefix in glsl_reserved instead. Because "main" is listed, a WGSL function of that
// name comes out as qv_main.
constexpr std::string_view GLSL_RESERVED[] = {
    "attribute", "const", "uniform", "varying", "layout", "centroid", "flat", "smooth", "noperspective",
    "patch", "sample", "break", "continue", "do", "for", "while", "switch", "case", "default", "if",
    "else", "subroutine", "in", "out", "inout", "float", "double", "int", "void", "bool", "true",
    "false", "invariant", "precise", "discard", "return", "mat2", "mat3", "mat4", "mat2x2", "mat2x3",
    "mat2x4", "mat3x2", "mat3x3", "mat3x4", "mat4x2", "mat4x3", "mat4x4", "vec2", "vec3", "vec4",
    "ivec2", "ivec3", "ivec4", "bvec2", "bvec3", "bvec4", "uvec2", "uvec3", "uvec4", "dvec2", "dvec3",
    "dvec4", "uint", "lowp", "mediump", "highp", "precision", "struct", "common", "partition",
    "active", "asm", "class", "union", "enum", "typedef", "template", "this", "packed", "resource",
    "goto", "inline", "noinline", "volatile", "public", "static", "extern", "external", "interface",
    "long", "short", "half", "fixed", "unsigned", "superp", "input", "output", "hvec2", "hvec3",
    "hvec4", "fvec2", "fvec3", "fvec4", "sizeof", "cast", "namespace", "using", "filter", "buffer",
    "shared", "coherent", "restrict", "readonly", "writeonly", "atomic_uint", "main",
    // built-in functions, which a user name must not hide
    "radians", "degrees", "sin", "cos", "tan", "asin", "acos", "atan", "sinh", "cosh", "tanh", "asinh",
    "acosh", "atanh", "pow", "exp", "log", "exp2", "log2", "sqrt", "inversesqrt", "abs", "sign",
    "floor", "trunc", "round", "roundEven", "ceil", "fract", "mod", "modf", "min", "max", "clamp",
    "mix", "step", "smoothstep", "isnan", "isinf", "floatBitsToInt", "floatBitsToUint",
    "intBitsToFloat", "uintBitsToFloat", "length", "distance", "dot", "cross", "normalize",
    "faceforward", "reflect", "refract", "matrixCompMult", "outerProduct", "transpose", "determinant",
    "inverse", "lessThan", "lessThanEqual", "greaterThan", "greaterThanEqual", "equal", "notEqual",
    "any", "all", "not", "texture", "textureSize", "texelFetch", "textureLod", "textureProj",
    "textureOffset", "textureGrad", "dFdx", "dFdy", "fwidth", "noise1", "noise2", "noise3", "noise4",
    "EmitVertex", "EndPrimitive", "packUnorm2x16", "unpackUnorm2x16"};

namespace {

bool glsl_reserved(const std::string& name) {
  for (std::string_view r : GLSL_RESERVED)
    if (name == r) return true;
  // "qv_" is here so that a user name which already looks like an escaped one is escaped again:
  // qv_a becomes qv_qv_ua and cannot meet the result for another name.
  for (std::string_view prefix : {"gl_", "qv_", "sampler", "isampler", "usampler", "image", "iimage", "uimage"})
    if (name.compare(0, prefix.size(), prefix) == 0) return true;
  // GLSL reserves names with two underscores in a row, wherever they stand.
  return name.find("__") != std::string::npos;
}

}  // namespace

std::optional<uint64_t> int_value(std::string_view text) {
  // Neither suffix letter is a hex digit, so stripping before the base is known cannot eat part of
  // a value. An 'f' stays: "0x1f" is 31, while "1f" fails on its last character.
  if (!text.empty() && (text.back() == 'u' || text.back() == 'i')) text.remove_suffix(1);
  unsigned base = 10;
  if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // Catches a bare "0x" or a lone suffix as well as empty text.
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
    // Tests before multiplying, so the arithmetic itself never wraps. Once value is UINT64_MAX the
    // test holds for every later digit, so it stays saturated; the loop still runs on, so a bad
    // character further along gives nothing rather than a number.
    if (value > (UINT64_MAX - digit) / base) {
      value = UINT64_MAX;
    } else {
      value = value * base + digit;
    }
  }
  return value;
}

// Marking each '_' with a 'u' keeps the rewriting reversible, so two different names cannot end up
// the same. For example, a__b becomes qv_a_u_ub.
std::string glsl_ident(const std::string& name) {
  if (!glsl_reserved(name)) return name;
  std::string out = "qv_";
  for (char c : name) {
    out += c;
    if (c == '_') out += 'u';
  }
  return out;
}

// Built-in names are tried before struct_index, so a user struct cannot replace them. allow_array
// is not passed on in the recursive calls, which is why an array of arrays is rejected even where
// an array is allowed.
Ty TypeTable::resolve(const TypeRef& t, bool allow_array) {
  const std::string& n = t.name;
  auto scalar_of = [&](const TypeRef& p) {
    Ty s = resolve(p);
    if (s.k != Ty::Scalar) fail(p.line, "vector and matrix elements must be scalars");
    return s.s;
  };
  auto no_params = [&] {
    if (!t.params.empty()) fail(t.line, "type '" + n + "' takes no template parameters");
  };
  // The comma operator runs the parameter check first and then yields the type, so f32<i32> fails
  // here.
  if (n == "f32") return no_params(), scalar(Sc::F32);
  if (n == "i32") return no_params(), scalar(Sc::I32);
  if (n == "u32") return no_params(), scalar(Sc::U32);
  if (n == "bool") return no_params(), scalar(Sc::Bool);
  if (n == "f16") fail(t.line, "type 'f16' is not supported");
  if ((n == "vec2" || n == "vec3" || n == "vec4")) {
    if (t.params.size() != 1) fail(t.line, "type '" + n + "' needs an element type");
    return vec(scalar_of(t.params[0]), n[3] - '0');
  }
  // The short forms, such as vec3f. A five-letter name with another ending, such as vec3x, falls
  // through to the struct lookup.
  if (n.size() == 5 && n.compare(0, 3, "vec") == 0 && n[3] >= '2' && n[3] <= '4') {
    no_params();
    if (n[4] == 'f') return vec(Sc::F32, n[3] - '0');
    if (n[4] == 'i') return vec(Sc::I32, n[3] - '0');
    if (n[4] == 'u') return vec(Sc::U32, n[3] - '0');
    if (n[4] == 'h') fail(t.line, "type 'f16' is not supported");
  }
  if ((n.size() == 6 || n.size() == 7) && n.compare(0, 3, "mat") == 0 && n[4] == 'x' && n[3] >= '2' &&
      n[3] <= '4' && n[5] >= '2' && n[5] <= '4') {
    if (n.size() == 7 && n[6] != 'f') fail(t.line, "type '" + n + "' is not supported");
    // The count is tested first, so params[0] is read only when it exists.
    if (n.size() == 6 && (t.params.size() != 1 || scalar_of(t.params[0]) != Sc::F32))
      fail(t.line, "matrices must have f32 elements");
    if (n.size() == 7) no_params();
    // The first digit is the column count and the second the rows: mat4x3 gives n = 4 and rows =
    // 3.
    return {Ty::Mat, Sc::F32, static_cast<uint8_t>(n[3] - '0'), static_cast<uint8_t>(n[5] - '0')};
  }
  if (n == "array") {
    if (!allow_array) fail(t.line, "arrays are only supported as members of uniform structs");
    if (t.array_len.empty()) fail(t.line, "runtime-sized arrays are not supported");
    std::optional<uint64_t> len = int_value(t.array_len);
    if (!len) fail(t.line, "array sizes must be integer literals");
    if (*len == 0 || *len > 65536) fail(t.line, "array size out of range");
    Ty elem = resolve(t.params[0]);
    // An entry is added for each array type resolved, without looking for an equal one. Since Ty's
    // == compares index, two arrays written alike in two places compare unequal.
    elems.push_back(elem);
    Ty a{Ty::Array};
    a.index = static_cast<int>(elems.size() - 1);
    a.len = static_cast<uint32_t>(*len);
    return a;
  }
  if (n == "texture_2d") {
    if (t.params.size() != 1 || t.params[0].name != "f32") fail(t.line, "type 'texture_2d' needs f32 texels");
    return {Ty::Texture};
  }
  if (n == "sampler") return no_params(), Ty{Ty::Sampler};
  if (n.compare(0, 8, "texture_") == 0 || n == "sampler_comparison" || n == "atomic")
    fail(t.line, "type '" + n + "' is not supported");
  auto it = struct_index.find(n);
  if (it != struct_index.end()) return no_params(), Ty{Ty::Struct, Sc::None, 0, 0, it->second};
  fail(t.line, "unknown type '" + n + "'");
}

std::string TypeTable::glsl_type(const Ty& t) const {
  // Both tables are indexed by Sc, so their order must follow that enum. The last two entries
  // spell the abstract types as int and float, the same defaults concretize picks.
  static constexpr const char* SCALAR[] = {"void", "bool", "int", "uint", "float", "int", "float"};
  static constexpr const char* PREFIX[] = {"", "b", "i", "u", "", "i", ""};
  switch (t.k) {
    case Ty::Void: return "void";
    case Ty::Scalar: return SCALAR[static_cast<int>(t.s)];
    case Ty::Vec: return std::string(PREFIX[static_cast<int>(t.s)]) + "vec" + std::to_string(t.n);
    case Ty::Mat:
      if (t.n == t.rows) return "mat" + std::to_string(t.n);
      return "mat" + std::to_string(t.n) + "x" + std::to_string(t.rows);
    case Ty::Struct: return glsl_ident(structs[t.index].decl->name);
    default: return "?";
  }
}

// GLSL puts the length after the name, as in "vec4 lights[8]", and glsl_type has no spelling for
// arrays, so declarations go through here. The name is written as given; escaping it with
// glsl_ident is up to the caller.
std::string TypeTable::declarator(const Ty& t, const std::string& name) const {
  if (t.k == Ty::Array) return glsl_type(elems[t.index]) + " " + name + "[" + std::to_string(t.len) + "]";
  return glsl_type(t) + " " + name;
}

// The WGSL spelling, used in error messages: structs keep the user's own name and abstract types
// are named as such.
std::string TypeTable::type_name(const Ty& t) const {
  static constexpr const char* SCALAR[] = {"void", "bool", "i32", "u32", "f32", "abstract-int", "abstract-float"};
  switch (t.k) {
    case Ty::Scalar: return SCALAR[static_cast<int>(t.s)];
    case Ty::Vec: return "vec" + std::to_string(t.n) + "<" + SCALAR[static_cast<int>(t.s)] + ">";
    case Ty::Mat: return "mat" + std::to_string(t.n) + "x" + std::to_string(t.rows) + "<f32>";
    case Ty::Struct: return structs[t.index].decl->name;
    case Ty::Array: return "array<" + type_name(elems[t.index]) + ", " + std::to_string(t.len) + ">";
    case Ty::Texture: return "texture_2d<f32>";
    case Ty::Sampler: return "sampler";
    default: return "void";
  }
}

std::string TypeTable::zero_value(const Ty& t, int line) const {
  auto too_long = [&] { fail(line, "the zero value of " + type_name(t) + " is too large to write out"); };
  switch (t.k) {
    case Ty::Scalar:
      return t.s == Sc::Bool ? "false" : t.s == Sc::F32 ? "0.0" : t.s == Sc::U32 ? "0u" : "0";
    case Ty::Vec:
    // One scalar is enough: vec3(0.0) fills every component, and mat4(0.0) sets the diagonal to
    // zero with the rest already zero.
    case Ty::Mat: return glsl_type(t) + "(" + zero_value(scalar(t.s), line) + ")";
    case Ty::Struct: {
      const StructInfo& s = structs[t.index];
      // The text is kept after the first success, so the struct's member types must be final by
      // then. This const method writes to the table, so calls on one table must not run at the
      // same time.
      if (s.zero) return *s.zero;
      std::string out = glsl_type(t) + "(";
      for (size_t i = 0; i < s.types.size(); ++i) {
        out += (i ? ", " : "") + zero_value(s.types[i], line);
        if (out.size() > MAX_ZERO_VALUE) too_long();
      }
      s.zero = out + ")";
      return *s.zero;
    }
    case Ty::Array: {
      const Ty& e = elems[t.index];
      std::string element = zero_value(e, line);
      // Checked before the text is built; the 2 stands for the ", " between elements. With
      // "vec4(0.0)" each element counts 11 characters, so 5957 elements pass and 5958 fail.
      if (static_cast<uint64_t>(element.size() + 2) * t.len > MAX_ZERO_VALUE) too_long();
      std::string out = glsl_type(e) + "[" + std::to_string(t.len) + "](";
      for (uint32_t i = 0; i < t.len; ++i) out += (i ? ", " : "") + element;
      return out + ")";
    }
    default: return "?";
  }
}

// Returns size first, then alignment. A vec3 is 12 bytes aligned to 16, so a scalar after it can
// use the last 4 bytes.
std::pair<uint32_t, uint32_t> TypeTable::uniform_layout(const Ty& t, int line) const {
  // Sizes are added up in 64 bits and bounded at every level, so none can wrap.
  auto round_up = [](uint64_t a, uint64_t v) { return (v + a - 1) / a * a; };
  auto bounded = [&](uint64_t size) {
    if (size > MAX_UNIFORM_SIZE)
      fail(line, "a uniform buffer holds at most " + std::to_string(MAX_UNIFORM_SIZE) + " bytes");
    return static_cast<uint32_t>(size);
  };
  switch (t.k) {
    case Ty::Scalar:
      if (t.s == Sc::Bool) fail(line, "bool is not allowed in a uniform buffer");
      return {4, 4};
    case Ty::Vec:
      if (t.s == Sc::Bool) fail(line, "bool is not allowed in a uniform buffer");
      return {t.n == 2 ? 8u : t.n == 3 ? 12u : 16u, t.n == 2 ? 8u : 16u};
    case Ty::Mat:
      // WGSL spaces two-row columns 8 bytes apart, while std140 spaces them 16 apart.
      if (t.rows == 2) fail(line, "matrices with two rows are not supported in uniform buffers");
      return {16u * t.n, 16};
    case Ty::Array: {
      auto [size, align] = uniform_layout(elems[t.index], line);
      uint64_t stride = round_up(align, size);
      // std140 rounds the stride up to 16 and WGSL does not. An f32 element has stride 4 and is
      // refused; a vec3 has 12 rounded up to 16 and passes.
      if (stride % 16 != 0) fail(line, "uniform array elements must be a multiple of 16 bytes");
      // The product needs 64 bits: a stride and a length of 65536 each would give 0 in 32 bits.
      return {bounded(stride * t.len), std::max(align, 16u)};
    }
    case Ty::Struct: {
      const StructInfo& s = structs[t.index];
      if (s.layout) return *s.layout;
      uint64_t offset = 0;
      // Starting at 16 makes even a struct with a single f32 take 16 bytes.
      uint32_t align = 16;
      for (size_t i = 0; i < s.types.size(); ++i) {
        // types and decl->members must run in parallel. Passing the member's own line makes an
        // error point at the member rather than at the variable using the struct.
        auto [msize, malign] = uniform_layout(s.types[i], s.decl->members[i].line);
        // Pads up to the member's alignment, then adds its size. For an f32 followed by a vec3,
        // offset goes to 4, then to 16 + 12 = 28, and the final rounding gives 32.
        offset = bounded(round_up(malign, offset) + msize);
        align = std::max(align, malign);
      }
      s.layout = {bounded(round_up(align, offset)), align};
      return *s.layout;
    }
    default: fail(line, "type '" + type_name(t) + "' is not allowed in a uniform buffer");
  }
}

}  // namespace gfx::wgsl_types
