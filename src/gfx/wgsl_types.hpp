// The translator's types: WGSL types as the checker sees them, their GLSL spelling,
// their layout in a uniform buffer, and the GLSL names user identifiers get.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/wgsl_parse.hpp"

namespace gfx::wgsl_types {

[[noreturn]] inline void fail(int line, const std::string& message) { throw wgsl_parse::SourceError(line, message); }

// AInt and AFloat are WGSL's abstract numeric types: literals that take the concrete
// type their context asks for.
enum class Sc : uint8_t { None, Bool, I32, U32, F32, AInt, AFloat };

struct Ty {
  enum K : uint8_t { Void, Scalar, Vec, Mat, Array, Struct, Texture, Sampler } k = Void;
  Sc s = Sc::None;      // scalar, vector or matrix element
  uint8_t n = 0;        // vector size, matrix columns
  uint8_t rows = 0;     // matrix rows
  int index = -1;       // struct index, or array element index into TypeTable::elems
  uint32_t len = 0;     // array length
  bool operator==(const Ty&) const = default;
};

inline Ty scalar(Sc s) { return {Ty::Scalar, s}; }
inline Ty vec(Sc s, int n) { return {Ty::Vec, s, static_cast<uint8_t>(n)}; }
inline bool is_abstract(Sc s) { return s == Sc::AInt || s == Sc::AFloat; }
inline bool is_numeric(const Ty& t) { return (t.k == Ty::Scalar || t.k == Ty::Vec || t.k == Ty::Mat) && t.s != Sc::Bool; }
inline bool is_float(Sc s) { return s == Sc::F32 || s == Sc::AFloat; }
inline bool is_int(Sc s) { return s == Sc::I32 || s == Sc::U32 || s == Sc::AInt; }

inline Sc concretize(Sc s, Sc want, int line) {
  if (s == Sc::AInt) return (want == Sc::I32 || want == Sc::U32 || want == Sc::F32) ? want : Sc::I32;
  if (s == Sc::AFloat) {
    if (want == Sc::I32 || want == Sc::U32) fail(line, "a float value cannot convert to an integer type");
    return Sc::F32;
  }
  return s;
}

inline Ty with_scalar(Ty t, Sc s) {
  t.s = s;
  return t;
}

// The scalar both operands of an operation end up with: a concrete one wins, and an
// abstract int meets an abstract float as an abstract float.
inline Sc common_scalar(Sc a, Sc b) {
  if (!is_abstract(a)) return a;
  if (!is_abstract(b)) return b;
  return (a == Sc::AFloat || b == Sc::AFloat) ? Sc::AFloat : Sc::AInt;
}

// The value of an integer literal as the lexer accepts it (decimal or 0x hex, an
// optional i/u suffix), saturating at UINT64_MAX so that callers report it out of
// range; nothing for text that is not an integer literal. Decimal digits are always
// decimal, leading zeros included.
std::optional<uint64_t> int_value(std::string_view text);

// The largest uniform buffer binding a shader may ask for: the smallest limit that
// every WebGPU device offers, and far above what our shaders use.
constexpr uint64_t MAX_UNIFORM_SIZE = 65536;

// The longest zero value written out: GLSL 330 has no short form for a zero array, so
// every element is spelt out.
constexpr size_t MAX_ZERO_VALUE = 65536;

// User names keep their spelling unless GLSL reserves them; the others become
// "qv_" + the name with every '_' written "_u", which no generated name can equal.
std::string glsl_ident(const std::string& name);

struct StructInfo {
  const wgsl_parse::StructDecl* decl = nullptr;
  std::vector<Ty> types;
  int level = 1;  // how deep structs nest inside it, itself included
  // Worked out once: a struct used twice in another would otherwise double the work
  // with every level.
  mutable std::optional<std::pair<uint32_t, uint32_t>> layout;
  mutable std::optional<std::string> zero;
};

// The module's structs and array element types, and what is asked of types.
struct TypeTable {
  std::vector<StructInfo> structs;
  std::map<std::string, int> struct_index;
  std::vector<Ty> elems;  // array element types

  Ty resolve(const wgsl_parse::TypeRef& t, bool allow_array = false);
  std::string glsl_type(const Ty& t) const;
  std::string declarator(const Ty& t, const std::string& name) const;
  std::string type_name(const Ty& t) const;
  std::string zero_value(const Ty& t, int line) const;
  // Size and alignment in the uniform address space; the cases where it would differ
  // from GLSL's std140 are rejected, so the two always agree.
  std::pair<uint32_t, uint32_t> uniform_layout(const Ty& t, int line) const;
};

}  // namespace gfx::wgsl_types
