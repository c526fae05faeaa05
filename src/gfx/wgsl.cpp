/*
 * Turns WGSL source into GLSL 3.30 text, one complete program per vertex or fragment entry point,
 * together with the inputs, varyings, uniform blocks, samplers and bindings that program needs.
 * translate parses the source and hands the tree to a Translator, whose run first settles the
 * module-scope names and types in declare_module and then builds each entry point. Expressions
 * take two steps: infer finds and checks a type, then emit writes text for it, giving untyped
 * literals the scalar type their surroundings want. Emitting also records which uniforms, texture
 * pairs and helper functions were reached, so the header of a program can be assembled only after
 * its function bodies. The first error throws out of the whole walk and becomes the Error that
 * translate returns.
 */
#include "gfx/wgsl.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "gfx/wgsl_parse.hpp"
#include "gfx/wgsl_types.hpp"

// --- Index: module scope; expressions; statements; entry points.

namespace gfx::wgsl {

namespace {

using wgsl_parse::Attr;
using wgsl_parse::Expr;
using wgsl_parse::FnDecl;
using wgsl_parse::SourceError;
using wgsl_parse::Stmt;
using wgsl_parse::TypeRef;

using namespace wgsl_types;

// --- Section: module scope

struct GlobalInfo {
  // Points into the parsed module, as the other decl pointers here do, so the module must outlive
  // the Translator.
  const wgsl_parse::GlobalVar* decl;
  Ty ty;
  uint32_t group, binding;
};

// Goes from Unchecked through Checking to Checked in const_type. A constant such as 2.0f ends with
// a concrete ty and is declared in the GLSL under its name; one such as 2 keeps ty absent and
// takes the scalar type each use asks for.
struct ConstInfo {
  const wgsl_parse::ConstDecl* decl = nullptr;
  std::optional<Ty> ty;  // absent: abstract, inlined at each use
  enum State : uint8_t { Unchecked, Checking, Checked } state = Unchecked;
  Ty value_ty;                          // what the value infers to, once Checked
  // Keyed by the wanted scalar: a constant of value 2 is kept as (2.0) for F32, (2) for I32 and
  // (2u) for U32.
  std::map<Sc, std::string> inlined;    // an abstract constant's text for each use type, per output
};

// The longest text an abstract constant is inlined as: each constant built from the
// one before may double it.
constexpr size_t MAX_INLINED_CONST = 65536;

// How deep the passes below may recurse (expressions, statements and calls together),
// which keeps a long call chain of deeply nested functions off the end of the stack.
constexpr int MAX_TRANSLATION_DEPTH = 1024;

// What a name in a function body stands for: its type, its spelling in the output, and whether
// assignment may reach it. Only var declarations set mutable_; let, const and parameters do not.
struct Local {
  Ty ty;
  std::string glsl;
  bool mutable_;
};

// Holds two kinds of state. The module tables are filled once by declare_module and then serve all
// outputs; the per-entry-point members are filled while bodies are translated and must be emptied
// before the next program, or one shader would declare resources used only by another.
struct Translator : TypeTable {
  const wgsl_parse::Module& m;
  Options options;
  std::map<std::string, GlobalInfo> globals;
  std::map<std::string, ConstInfo> consts;
  std::vector<const wgsl_parse::ConstDecl*> const_order;  // each after those it uses
  int depth = 0;

  // Counts one level of recursion for as long as it lives. The limit is tested before the count
  // goes up, because a constructor that throws gets no destructor call and would leave the count
  // one too high.
  struct Deeper {
    Translator& t;
    Deeper(Translator& translator, int line) : t(translator) {
      if (t.depth >= MAX_TRANSLATION_DEPTH) fail(line, "nested too deeply");
      ++t.depth;
    }
    ~Deeper() { --t.depth; }
    Deeper(const Deeper&) = delete;
    Deeper& operator=(const Deeper&) = delete;
  };
  std::map<std::string, const FnDecl*> fns;

  // Per entry point.
  Stage stage = Stage::Vertex;
  // Innermost scope last. Empty while module-scope constants are being translated, which is what
  // keeps their values from seeing a function's locals.
  std::vector<std::map<std::string, Local>> scopes;
  // fns_active holds the functions on the current call path, so meeting one of them again means
  // recursion, which GLSL does not allow. fns_done holds those whose text is already in fn_text.
  std::set<std::string> fns_done, fns_active;
  std::string fn_text;
  std::set<std::string> used_uniforms;
  std::map<std::string, CombinedSampler> pairs;
  std::set<std::pair<uint32_t, uint32_t>> used_textures, used_samplers;
  bool needs_fmod = false;
  int loop_depth = 0;
  // Empty while translating a function without a result; return statements are checked against it.
  std::optional<Ty> return_ty;

  explicit Translator(const wgsl_parse::Module& module, const Options& o) : m(module), options(o) {}

  // Gives the first match, or null when there is none. The pointer is into attrs and lives no
  // longer than that vector.
  static const Attr* find_attr(const std::vector<Attr>& attrs, const std::string& name) {
    for (const Attr& a : attrs)
      if (a.name == name) return &a;
    return nullptr;
  }

  // The limit is exclusive: with limit 16, @location(15) and @location(15u) pass and @location(16)
  // fails. One trailing u or i is dropped, and what remains must be decimal digits, so a
  // hexadecimal argument is refused.
  static uint32_t attr_number(const Attr& a, uint32_t limit) {
    if (a.args.size() != 1) fail(a.line, "@" + a.name + " needs one argument");
    std::string digits = a.args[0];
    if (!digits.empty() && (digits.back() == 'u' || digits.back() == 'i')) digits.pop_back();
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      fail(a.line, "@" + a.name + " needs an integer literal");
    uint64_t v = *int_value(digits);
    if (v >= limit) fail(a.line, "@" + a.name + "(" + digits + ") is out of range");
    return static_cast<uint32_t>(v);
  }

  // Refuses an attribute outside the allowed list, so that one this translator does not act on is
  // reported instead of silently losing its meaning.
  static void check_attrs(const std::vector<Attr>& attrs, std::initializer_list<std::string_view> allowed) {
    for (const Attr& a : attrs) {
      bool ok = false;
      for (std::string_view name : allowed) ok = ok || a.name == name;
      if (!ok) fail(a.line, "attribute '@" + a.name + "' is not supported here");
    }
  }

  // Fills the tables in an order that matters: struct names before struct members, types before
  // the variables that use them, and constants last, because inferring a constant's value looks
  // names up among the globals, functions and other constants.
  void declare_module() {
    // Structs may name each other in any order: resolve them in dependency order.
    for (size_t i = 0; i < m.structs.size(); ++i) {
      const auto& s = m.structs[i];
      if (struct_index.count(s.name)) fail(s.line, "struct '" + s.name + "' is declared twice");
      // The stored index is also the struct's position in structs, since both grow together in
      // this loop. Types refer to structs by that number, so the vector must not be reordered
      // afterwards.
      struct_index[s.name] = static_cast<int>(i);
      StructInfo info;
      info.decl = &s;
      structs.push_back(std::move(info));
    }
    // 0 is not visited, 1 is in progress, 2 is resolved. If A holds B and B is declared later,
    // visiting A visits B first, so B's member types and level are known when A's member is
    // resolved; reaching a struct still at 1 means a cycle.
    std::vector<int> state(structs.size(), 0);
    int nesting = 0;
    auto visit = [&](auto& self, int i) -> void {
      if (state[i] == 2) return;
      const auto& decl = *structs[i].decl;
      if (state[i] == 1) fail(decl.line, "struct '" + decl.name + "' contains itself");
      if (nesting >= wgsl_parse::MAX_NESTING) fail(decl.line, "structs nested too deeply");
      state[i] = 1;
      ++nesting;
      // A member may hold a struct inside an array: look through the type parameters.
      auto visit_type = [&](auto& again, const TypeRef& t) -> void {
        auto dep = struct_index.find(t.name);
        if (dep != struct_index.end()) self(self, dep->second);
        for (const TypeRef& p : t.params) again(again, p);
      };
      std::vector<Ty> types;
      // Layouts and zero values recurse through the levels, declared in any order.
      int level = 1;
      for (const auto& mem : decl.members) {
        check_attrs(mem.attrs, {"location", "builtin"});
        visit_type(visit_type, mem.type);
        Ty t = resolve(mem.type, true);
        if (t.k == Ty::Texture || t.k == Ty::Sampler) fail(mem.line, "textures and samplers cannot be struct members");
        Ty inner = t.k == Ty::Array ? elems[t.index] : t;
        // An array adds a level of its own: a struct whose deepest member is an array of level 3
        // structs gets level 5, while holding such a struct directly gives 4.
        if (inner.k == Ty::Struct) level = std::max(level, structs[inner.index].level + (t.k == Ty::Array ? 2 : 1));
        types.push_back(t);
      }
      // The nesting count alone would miss deep types declared innermost first: each inner struct
      // is already resolved, so visiting the next returns at once and the recursion stays shallow.
      // The level still grows by one each time and is caught here.
      if (level > wgsl_parse::MAX_NESTING) fail(decl.line, "structs nested too deeply");
      structs[i].level = level;
      structs[i].types = std::move(types);
      state[i] = 2;
      --nesting;
    };
    for (size_t i = 0; i < structs.size(); ++i) visit(visit, static_cast<int>(i));

    for (const auto& g : m.globals) {
      check_attrs(g.attrs, {"group", "binding"});
      const Attr* group = find_attr(g.attrs, "group");
      const Attr* binding = find_attr(g.attrs, "binding");
      if (!group || !binding) fail(g.line, "'" + g.name + "' needs @group and @binding");
      Ty t = resolve(g.type);
      if (g.address_space == "uniform") {
        if (t.k == Ty::Texture || t.k == Ty::Sampler) fail(g.line, "textures and samplers take no address space");
        uniform_layout(t, g.line);
      } else if (t.k != Ty::Texture && t.k != Ty::Sampler) {
        fail(g.line, "module-scope variable '" + g.name + "' must be a uniform, a texture or a sampler");
      }
      if (globals.count(g.name)) fail(g.line, "'" + g.name + "' is declared twice");
      globals[g.name] = {&g, t, attr_number(*group, MAX_GROUPS), attr_number(*binding, BINDINGS_PER_GROUP)};
    }
    for (const auto& f : m.fns) {
      if (fns.count(f.name)) fail(f.line, "function '" + f.name + "' is declared twice");
      fns[f.name] = &f;
    }
    for (const auto& c : m.consts) {
      if (consts.count(c.name) || globals.count(c.name)) fail(c.line, "'" + c.name + "' is declared twice");
      ConstInfo info;
      info.decl = &c;
      if (c.type) info.ty = resolve(*c.type);
      consts[c.name] = std::move(info);
    }
    // Settles constants that nothing uses as well, so their errors are reported, and leaves
    // const_order complete. From here on const_type only reads back a stored result.
    for (const auto& c : m.consts) const_type(consts.at(c.name));
  }

  // A constant's type, inferring its value the first time: once each, however many
  // constants are built from it, and refusing one that reaches itself.
  Ty const_type(ConstInfo& c) {
    if (c.state == ConstInfo::Checking) fail(c.decl->line, "constant '" + c.decl->name + "' refers to itself");
    if (c.state == ConstInfo::Unchecked) {
      c.state = ConstInfo::Checking;
      // No function is being translated yet, so there are no locals to find. Inferring the value
      // settles the constants it names first, which is why they enter const_order ahead of this
      // one.
      Ty t = infer(c.decl->value);
      constant_only(c.decl->value, c.decl->name);
      if (c.ty) check_value(*c.ty, t, c.decl->line, "the value of '" + c.decl->name + "'");
      // A concrete value fixes the type; an abstract one leaves ty absent on purpose, so that
      // const N = 4 can serve as an integer in one place and as a float in another.
      if (!c.ty && !is_abstract(t.s)) c.ty = t;
      c.value_ty = t;
      c.state = ConstInfo::Checked;
      const_order.push_back(c.decl);
    }
    return c.ty ? *c.ty : c.value_ty;
  }

  // GLSL takes a constant's value as written, so it may not read a uniform or call a
  // function of ours.
  void constant_only(const Expr& e, const std::string& name) {
    // An identifier must name a constant, which also rules out textureSample, since its texture
    // and sampler arguments are identifiers of globals. A call is refused when it names a function
    // of the module; type constructors and built-ins pass and have their arguments checked in
    // turn.
    bool allowed = e.kind == Expr::Ident ? consts.count(e.text) > 0 : !(e.kind == Expr::Call && !e.ctor && fns.count(e.text));
    if (!allowed) fail(e.line, "the value of constant '" + name + "' may only use constants and built-in functions");
    for (const Expr& a : e.args) constant_only(a, name);
  }

  // An inlined constant's text is kept for one output only: emitting it the first time
  // is what records the uniforms, samplers, helpers and functions it needs there.
  void forget_inlined() {
    for (auto& [name, c] : consts) c.inlined.clear();
  }

  // --- Section: expressions

  Local* find_local(const std::string& name) {
    // Searches from the innermost scope outwards, so a local hides an outer one of the same name.
    // Null sends the caller on to the module-scope tables.
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
      auto f = it->find(name);
      if (f != it->end()) return &f->second;
    }
    return nullptr;
  }

  // Needs a non-empty text. The hexadecimal test guards the letters that are also digits: 0x1f is
  // an abstract integer ending in the digit f and 0x1e has no exponent, whereas 1f is an f32 and
  // 1e3 an abstract float. The suffixes u and i decide the type in either base.
  static Sc literal_type(const std::string& text) {
    if (text == "true" || text == "false") return Sc::Bool;
    bool hex = text.size() > 1 && (text[1] == 'x' || text[1] == 'X');
    char last = text.back();
    if (!hex && last == 'f') return Sc::F32;
    if (last == 'u') return Sc::U32;
    if (last == 'i') return Sc::I32;
    if (!hex && text.find_first_of(".eE") != std::string::npos) return Sc::AFloat;
    return Sc::AInt;
  }

  // Writes the literal so that GLSL reads the type chosen by concretize. An abstract 7 becomes 7.0
  // for F32, 7u for U32 and 7 for I32; .5 becomes 0.5 and 1f becomes 1.0. A bool is returned as
  // written, whatever is wanted.
  std::string literal(const Expr& e, Sc want) {
    Sc t = literal_type(e.text);
    if (t == Sc::Bool) return e.text;
    Sc target = concretize(t, want, e.line);
    // WGSL's abstract integers are 64-bit.
    if (!is_float(t) && int_value(e.text).value_or(0) > static_cast<uint64_t>(INT64_MAX))
      fail(e.line, "integer literal out of range");
    std::string text = e.text;
    // An f is cut off only when the literal really is an f32; in a hexadecimal integer it is the
    // last digit and removing it would change the value.
    if (text.back() == 'u' || text.back() == 'i' || (text.back() == 'f' && t == Sc::F32)) text.pop_back();
    if (is_float(t) || target == Sc::F32) {
      if (!is_float(t)) {
        bool hex = text.size() > 1 && (text[1] == 'x' || text[1] == 'X');
        // A decimal point cannot follow a hexadecimal number, so 0x10 wanted as a float is first
        // rewritten as 16 and then becomes 16.0.
        if (hex) text = std::to_string(*int_value(text));
        text += ".0";
      }
      if (text[0] == '.') text = "0" + text;
      if (text.find_first_of(".eE") == std::string::npos) text += ".0";
      if (!fits_f32(text)) fail(e.line, "float literal out of range for f32");
      return text;
    }
    // Written back from the value: GLSL would read a leading zero as octal.
    std::optional<uint64_t> v = int_value(text);
    if (!v) fail(e.line, "malformed integer literal");
    if (target == Sc::U32) {
      if (*v > 0xFFFFFFFFull) fail(e.line, "integer literal out of range for u32");
      return std::to_string(*v) + "u";
    }
    if (*v > 0x7FFFFFFFull) fail(e.line, "integer literal out of range for i32");
    return std::to_string(*v);
  }

  // Whether a decimal float literal lies within f32's range; one too small for f32
  // is allowed and becomes zero or a denormal there.
  static bool fits_f32(const std::string& text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars leaves value untouched when a number is out of double's range, so only the
    // exponent's sign tells which way it went: 1e-400 is accepted and 1e400 refused. Something
    // like 1e39 does fit a double and is caught by the comparison with f32's maximum below.
    if (ec == std::errc::result_out_of_range) {
      size_t e = text.find_first_of("eE");
      return e != std::string::npos && e + 1 < text.size() && text[e + 1] == '-';
    }
    return ec == std::errc() && std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max();
  }

  // Finds the type of e and reports misuse without producing text. emit calls it again at each
  // node it writes, so it must give the same answer on repetition; its one lasting effect,
  // registering texture pairs, may happen any number of times. Names are looked up as locals, then
  // globals, then constants, and emit must keep that order.
  Ty infer(const Expr& e) {
    Deeper deeper(*this, e.line);
    switch (e.kind) {
      case Expr::Literal: return scalar(literal_type(e.text));
      case Expr::Ident: {
        if (Local* l = find_local(e.text)) return l->ty;
        auto g = globals.find(e.text);
        if (g != globals.end()) return g->second.ty;
        auto c = consts.find(e.text);
        if (c != consts.end()) return const_type(c->second);
        fail(e.line, "unknown identifier '" + e.text + "'");
      }
      case Expr::Unary: {
        Ty t = infer(e.args[0]);
        if (e.text == "!" && t.s != Sc::Bool) fail(e.line, "'!' needs a bool operand");
        if (e.text != "!" && !is_numeric(t)) fail(e.line, "'" + e.text + "' needs a numeric operand");
        return t;
      }
      case Expr::Binary: return infer_binary(e);
      case Expr::Member: {
        Ty base = infer(e.args[0]);
        if (base.k == Ty::Struct) {
          const StructInfo& s = structs[base.index];
          for (size_t i = 0; i < s.types.size(); ++i)
            if (s.decl->members[i].name == e.text) return s.types[i];
          fail(e.line, "struct '" + s.decl->name + "' has no member '" + e.text + "'");
        }
        if (base.k == Ty::Vec) {
          check_swizzle(e.text, base.n, e.line);
          // One letter picks a component and yields a scalar, so v.x is a float where v.xy is a
          // two-component vector.
          return e.text.size() == 1 ? scalar(base.s) : vec(base.s, static_cast<int>(e.text.size()));
        }
        fail(e.line, "'." + e.text + "' on a value of type " + type_name(base));
      }
      case Expr::Index: {
        Ty base = infer(e.args[0]);
        Ty idx = infer(e.args[1]);
        if (idx.k != Ty::Scalar || !is_int(idx.s)) fail(e.line, "an index must be an integer");
        if (base.k == Ty::Array) return elems[base.index];
        if (base.k == Ty::Vec) return scalar(base.s);
        // Indexing a matrix picks a column, and a column has as many components as the matrix has
        // rows.
        if (base.k == Ty::Mat) return vec(base.s, base.rows);
        fail(e.line, "cannot index a value of type " + type_name(base));
      }
      case Expr::Call: return infer_call(e);
    }
    fail(e.line, "unsupported expression");
  }

  // All letters must come from one set: .xy and .rg pass, .xg does not. The position of a letter
  // in its set is the component it reads, so .z on a two-component vector gives 2, which is not
  // below 2, and fails.
  static void check_swizzle(const std::string& s, int n, int line) {
    if (s.empty() || s.size() > 4) fail(line, "invalid swizzle '." + s + "'");
    const std::string xyzw = "xyzw", rgba = "rgba";
    bool xyz = s.find_first_not_of(xyzw) == std::string::npos, rgb = s.find_first_not_of(rgba) == std::string::npos;
    if (!xyz && !rgb) fail(line, "invalid swizzle '." + s + "'");
    for (char c : s) {
      size_t i = xyz ? xyzw.find(c) : rgba.find(c);
      if (static_cast<int>(i) >= n) fail(line, "swizzle '." + s + "' reads past the vector");
    }
  }

  static bool is_comparison(const std::string& op) {
    return op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=";
  }

  // The checks run from the special operators to plain arithmetic, and later ones rely on earlier
  // ones having thrown: mismatch never returns, so past each test the operands are known to
  // satisfy it.
  Ty infer_binary(const Expr& e) {
    Ty a = infer(e.args[0]), b = infer(e.args[1]);
    const std::string& op = e.text;
    auto mismatch = [&]() -> Ty { fail(e.line, "operator '" + op + "' cannot combine " + type_name(a) + " and " + type_name(b)); };
    if (op == "&&" || op == "||") {
      if (a != scalar(Sc::Bool) || b != scalar(Sc::Bool)) mismatch();
      return a;
    }
    // The comparisons with Struct depend on the order of the kinds in Ty::K: whatever is declared
    // after Struct is refused as an operand.
    if (a.k == Ty::Struct || b.k == Ty::Struct || a.k == Ty::Array || b.k == Ty::Array || a.k > Ty::Struct || b.k > Ty::Struct)
      mismatch();
    if ((a.s == Sc::Bool) != (b.s == Sc::Bool)) mismatch();
    Sc s = common_scalar(a.s, b.s);
    // WGSL converts no concrete type implicitly, so i32 + u32 is an error while i32 + 1 is not.
    // Shifts are let through because their count has a type of its own, and their result keeps the
    // type of the left operand.
    if (!is_abstract(a.s) && !is_abstract(b.s) && a.s != b.s && op != "<<" && op != ">>") mismatch();
    if (is_comparison(op)) {
      if (a.k != b.k || a.n != b.n || a.k == Ty::Mat) mismatch();
      return a.k == Ty::Vec ? vec(Sc::Bool, a.n) : scalar(Sc::Bool);
    }
    if (op == "<<" || op == ">>") {
      if (!is_int(a.s) || !is_int(b.s)) mismatch();
      return a;
    }
    if (op == "&" || op == "|" || op == "^") {
      if (a.k != b.k || a.n != b.n || a.k == Ty::Mat || is_float(s)) mismatch();
      return with_scalar(a, s);
    }
    // Arithmetic.
    if (a.s == Sc::Bool) mismatch();
    // For a matrix, n is the column count and rows the row count. With 4 columns and 3 rows,
    // matrix times a 4-vector gives a 3-vector, and a 3-vector times the matrix gives a 4-vector.
    // Scalars need no float check here, since the test above has refused other concrete types.
    if (a.k == Ty::Mat || b.k == Ty::Mat) {
      if (op == "*" && a.k == Ty::Mat && b.k == Ty::Vec && b.n == a.n) return vec(Sc::F32, a.rows);
      if (op == "*" && a.k == Ty::Vec && b.k == Ty::Mat && a.n == b.rows) return vec(Sc::F32, b.n);
      if (op == "*" && a.k == Ty::Mat && b.k == Ty::Mat && a.n == b.rows) return {Ty::Mat, Sc::F32, b.n, a.rows};
      if (op == "*" && (a.k == Ty::Scalar || b.k == Ty::Scalar)) return a.k == Ty::Mat ? a : b;
      if ((op == "+" || op == "-") && a == b) return a;
      mismatch();
    }
    if (a.k == Ty::Vec && b.k == Ty::Vec && a.n != b.n) mismatch();
    // The shape comes from the vector operand if there is one and the scalar from both: a
    // vec3<f32> times the literal 2 is a vec3<f32>, with the 2 spread over the components.
    return with_scalar(a.k == Ty::Vec ? a : b, s);
  }

  // One row of the built-in table. result selects both the typing rule in infer_call and the way
  // emit_call writes the call, so a new kind of result needs a case in the two of them.
  struct Builtin {
    std::string_view wgsl, glsl;
    int min_args, max_args;
    enum Result : uint8_t { Same, ScalarOf, Vec3, Bool, Select, TextureSample, Saturate } result;
    bool float_only;
  };

  // Null means the name is no supported built-in. round maps to roundEven because WGSL rounds
  // halves to the even neighbour, 2.5 to 2, while GLSL's round leaves the direction open; atan2
  // maps to the two-argument form of atan. select has no GLSL name, as emit_call writes it out
  // itself.
  static const Builtin* find_builtin(const std::string& name) {
    static constexpr Builtin TABLE[] = {
        {"abs", "abs", 1, 1, Builtin::Same, false},
        {"acos", "acos", 1, 1, Builtin::Same, true},
        {"asin", "asin", 1, 1, Builtin::Same, true},
        {"atan", "atan", 1, 1, Builtin::Same, true},
        {"atan2", "atan", 2, 2, Builtin::Same, true},
        {"ceil", "ceil", 1, 1, Builtin::Same, true},
        {"cos", "cos", 1, 1, Builtin::Same, true},
        {"cosh", "cosh", 1, 1, Builtin::Same, true},
        {"sinh", "sinh", 1, 1, Builtin::Same, true},
        {"tanh", "tanh", 1, 1, Builtin::Same, true},
        {"exp", "exp", 1, 1, Builtin::Same, true},
        {"exp2", "exp2", 1, 1, Builtin::Same, true},
        {"floor", "floor", 1, 1, Builtin::Same, true},
        {"fract", "fract", 1, 1, Builtin::Same, true},
        {"inverseSqrt", "inversesqrt", 1, 1, Builtin::Same, true},
        {"log", "log", 1, 1, Builtin::Same, true},
        {"log2", "log2", 1, 1, Builtin::Same, true},
        {"normalize", "normalize", 1, 1, Builtin::Same, true},
        {"round", "roundEven", 1, 1, Builtin::Same, true},
        {"sign", "sign", 1, 1, Builtin::Same, false},
        {"sin", "sin", 1, 1, Builtin::Same, true},
        {"sqrt", "sqrt", 1, 1, Builtin::Same, true},
        {"tan", "tan", 1, 1, Builtin::Same, true},
        {"trunc", "trunc", 1, 1, Builtin::Same, true},
        {"degrees", "degrees", 1, 1, Builtin::Same, true},
        {"radians", "radians", 1, 1, Builtin::Same, true},
        {"min", "min", 2, 2, Builtin::Same, false},
        {"max", "max", 2, 2, Builtin::Same, false},
        {"clamp", "clamp", 3, 3, Builtin::Same, false},
        {"mix", "mix", 3, 3, Builtin::Same, true},
        {"step", "step", 2, 2, Builtin::Same, true},
        {"smoothstep", "smoothstep", 3, 3, Builtin::Same, true},
        {"pow", "pow", 2, 2, Builtin::Same, true},
        {"reflect", "reflect", 2, 2, Builtin::Same, true},
        {"dot", "dot", 2, 2, Builtin::ScalarOf, true},
        {"length", "length", 1, 1, Builtin::ScalarOf, true},
        {"distance", "distance", 2, 2, Builtin::ScalarOf, true},
        {"cross", "cross", 2, 2, Builtin::Vec3, true},
        {"all", "all", 1, 1, Builtin::Bool, false},
        {"any", "any", 1, 1, Builtin::Bool, false},
        {"select", "", 3, 3, Builtin::Select, false},
        {"saturate", "clamp", 1, 1, Builtin::Saturate, true},
        {"textureSample", "texture", 3, 3, Builtin::TextureSample, false},
    };
    for (const Builtin& b : TABLE)
      if (name == b.wgsl) return &b;
    return nullptr;
  }

  // The one type an argument list of a componentwise built-in shares: the first
  // vector shape, with the first concrete scalar.
  Ty common_args(const Expr& e, size_t count, bool float_only) {
    // Only the first count arguments take part, which lets select leave its condition out. In
    // max(v, 0) with v a vec3<f32>, the shape comes from v and the scalar settles on F32.
    Ty shape = infer(e.args[0]);
    Sc s = shape.s;
    for (size_t i = 0; i < count; ++i) {
      Ty t = i == 0 ? shape : infer(e.args[i]);
      if (t.k == Ty::Vec && shape.k != Ty::Vec) shape = t;
      if (!is_numeric(t) && t.s != Sc::Bool) fail(e.line, "'" + e.text + "' takes no " + type_name(t) + " argument");
      s = common_scalar(s, t.s);
    }
    // Integer literals are welcome in float functions: sqrt(4) is inferred as an abstract float
    // here and written as sqrt(4.0).
    if (float_only && s == Sc::AInt) s = Sc::AFloat;
    if (float_only && !is_float(s)) fail(e.line, "'" + e.text + "' needs float arguments");
    return with_scalar(shape, s);
  }

  // Tries explicit constructors, scalar conversions, vectors, other named types, the module's
  // functions and finally the built-ins. Argument counts for functions and built-ins are checked
  // here, and emit_call depends on that having happened.
  Ty infer_call(const Expr& e) {
    if (e.ctor) {
      Ty t = resolve(*e.ctor);
      for (const Expr& a : e.args) infer(a);
      return t;
    }
    const std::string& n = e.text;
    if (n == "f32" || n == "i32" || n == "u32" || n == "bool") {
      if (e.args.size() > 1) fail(e.line, "'" + n + "' takes one argument");
      if (!e.args.empty()) infer(e.args[0]);
      return resolve(TypeRef{n, {}, "", e.line});
    }
    if (n == "vec2" || n == "vec3" || n == "vec4") {
      // None stands for no argument seen yet. vec3(1, 2.0, x) with x an f32 moves from abstract
      // integer through abstract float to F32; vec2(1, 2) stays abstract until its use decides,
      // and vec2() counts as abstract integers.
      Sc s = Sc::None;
      for (const Expr& a : e.args) s = s == Sc::None ? infer(a).s : common_scalar(s, infer(a).s);
      if (s == Sc::None) s = Sc::AInt;
      return vec(s, n[3] - '0');
    }
    if (n.compare(0, 3, "vec") == 0 || n.compare(0, 3, "mat") == 0 || struct_index.count(n)) {
      Ty t = resolve(TypeRef{n, {}, "", e.line});
      for (const Expr& a : e.args) infer(a);
      return t;
    }
    if (n == "array") fail(e.line, "array constructors are not supported");
    auto f = fns.find(n);
    if (f != fns.end()) {
      const FnDecl& fn = *f->second;
      if (fn.params.size() != e.args.size()) fail(e.line, "'" + n + "' takes " + std::to_string(fn.params.size()) + " arguments");
      if (find_attr(fn.attrs, "vertex") || find_attr(fn.attrs, "fragment")) fail(e.line, "entry point '" + n + "' cannot be called");
      for (const Expr& a : e.args) infer(a);
      return fn.ret ? resolve(*fn.ret) : Ty{};
    }
    const Builtin* b = find_builtin(n);
    if (!b) fail(e.line, "function '" + n + "' is not supported");
    int argc = static_cast<int>(e.args.size());
    if (argc < b->min_args || argc > b->max_args) fail(e.line, "wrong number of arguments to '" + n + "'");
    switch (b->result) {
      case Builtin::Same:
      case Builtin::Saturate: return common_args(e, e.args.size(), b->float_only);
      case Builtin::ScalarOf: return scalar(common_args(e, e.args.size(), true).s);
      case Builtin::Vec3: return common_args(e, 2, true);
      case Builtin::Bool: {
        Ty t = infer(e.args[0]);
        if (t.s != Sc::Bool) fail(e.line, "'" + n + "' needs a bool vector");
        return scalar(Sc::Bool);
      }
      case Builtin::Select: {
        Ty c = infer(e.args[2]);
        if (c.s != Sc::Bool) fail(e.line, "the condition of 'select' must be bool");
        return common_args(e, 2, false);
      }
      case Builtin::TextureSample: {
        // The texture and sampler arguments are checked by texture_pair and not inferred as
        // ordinary values; only the coordinates are.
        texture_pair(e);
        infer(e.args[2]);
        return vec(Sc::F32, 4);
      }
    }
    fail(e.line, "function '" + n + "' is not supported");
  }

  // Registers the combined sampler of a textureSample call and returns its GLSL name.
  std::string texture_pair(const Expr& e) {
    // A local of the same name hides the global, so such an argument is refused rather than
    // quietly read as the texture.
    auto global_of = [&](const Expr& a, Ty::K kind) -> const GlobalInfo& {
      if (a.kind == Expr::Ident && !find_local(a.text)) {
        auto g = globals.find(a.text);
        if (g != globals.end() && g->second.ty.k == kind) return g->second;
      }
      fail(e.line, "textureSample needs a module-scope texture_2d<f32> and sampler");
    };
    const GlobalInfo& t = global_of(e.args[0], Ty::Texture);
    const GlobalInfo& s = global_of(e.args[1], Ty::Sampler);
    // GLSL 3.30 has no separate textures and samplers, so each combination used gets a sampler2D
    // of its own. Texture group 1 binding 0 with sampler group 1 binding 1 gives qv_tex_g1b0_g1b1,
    // and the same pair in another call gives the same name, so it is declared once.
    std::string name = "qv_tex_g" + std::to_string(t.group) + "b" + std::to_string(t.binding) + "_g" +
                       std::to_string(s.group) + "b" + std::to_string(s.binding);
    pairs[name] = {name, t.group, t.binding, s.group, s.binding};
    used_textures.insert({t.group, t.binding});
    used_samplers.insert({s.group, s.binding});
    return name;
  }

  std::string emit_args(const Expr& e, Sc want, size_t from = 0) {
    std::string out;
    for (size_t i = from; i < e.args.size(); ++i) out += (i > from ? ", " : "") + emit(e.args[i], want);
    return out;
  }

  // Emits e; an abstract result is given the scalar type `want` (or its default).
  std::string emit(const Expr& e, Sc want) {
    Deeper deeper(*this, e.line);
    Ty t = infer(e);
    // The wanted type affects abstract results only. A concrete i32 stays an i32 even when F32 is
    // wanted, so callers that need a certain type must check it before or after calling emit.
    Sc target = is_abstract(t.s) ? concretize(t.s, want, e.line) : t.s;
    switch (e.kind) {
      case Expr::Literal: return literal(e, target);
      case Expr::Ident: {
        if (Local* l = find_local(e.text)) return l->glsl;
        auto g = globals.find(e.text);
        if (g != globals.end()) {
          if (g->second.ty.k == Ty::Texture || g->second.ty.k == Ty::Sampler)
            fail(e.line, "textures and samplers can only be used in textureSample");
          // Recorded where the name is written, so a program declares just the uniform blocks its
          // reached code refers to.
          used_uniforms.insert(e.text);
          return glsl_ident(e.text);
        }
        // The lookup cannot miss, because infer above has already refused unknown names. The
        // reference stays valid while the value is emitted recursively, as map entries do not
        // move.
        ConstInfo& c = consts.at(e.text);
        if (c.ty && !is_abstract(c.ty->s)) return glsl_ident(e.text);
        auto done = c.inlined.find(target);
        if (done != c.inlined.end()) return done->second;
        // The value names module-scope things only, whatever locals are in scope here.
        auto saved_scopes = std::move(scopes);
        scopes.clear();
        std::string text = "(" + emit(c.decl->value, target) + ")";
        scopes = std::move(saved_scopes);
        if (text.size() > MAX_INLINED_CONST)
          fail(e.line, "constant '" + e.text + "' is too long to write out at each use: give it a type");
        return c.inlined[target] = std::move(text);
      }
      case Expr::Unary: {
        std::string a = emit(e.args[0], target);
        // GLSL's ! takes a single bool only; vectors need the function not().
        if (e.text == "!" && t.k == Ty::Vec) return "not(" + a + ")";
        // The parentheses keep a double negation apart: - -x becomes (-(-x)), where plain joining
        // would produce the decrement operator.
        return "(" + e.text + a + ")";
      }
      case Expr::Binary: return emit_binary(e, target);
      case Expr::Member: return emit(e.args[0], Sc::None) + "." + member_name(e);
      case Expr::Index: return emit(e.args[0], Sc::None) + "[" + emit(e.args[1], Sc::I32) + "]";
      case Expr::Call: return emit_call(e, t, target);
    }
    fail(e.line, "unsupported expression");
  }

  // Struct members go through glsl_ident, as they do where the struct is declared, and the two
  // spellings must agree. Swizzle letters are GLSL's own and stay as they are.
  std::string member_name(const Expr& e) {
    Ty base = infer(e.args[0]);
    return base.k == Ty::Struct ? glsl_ident(e.text) : e.text;
  }

  std::string emit_binary(const Expr& e, Sc target) {
    Ty a = infer(e.args[0]), b = infer(e.args[1]);
    const std::string& op = e.text;
    Sc operand = common_scalar(a.s, b.s);
    // A comparison's own result is bool, which says nothing about its operands, so two abstract
    // operands take their default type. For arithmetic the wanted type is passed down: 1 + 2
    // wanted as F32 is written (1.0 + 2.0).
    if (is_abstract(operand)) operand = concretize(operand, is_comparison(op) ? Sc::None : target, e.line);
    Sc want_a = operand, want_b = operand;
    // The count of a shift is written as unsigned whatever the left side is, so x << 2 becomes a
    // shift by 2u.
    if (op == "<<" || op == ">>") want_a = target, want_b = Sc::U32;
    std::string l = emit(e.args[0], want_a), r = emit(e.args[1], want_b);
    // On vectors GLSL's == gives one bool for the whole and < is not defined, while WGSL compares
    // component by component; the named functions return the vector of bools.
    if (is_comparison(op) && a.k == Ty::Vec) {
      static constexpr std::pair<std::string_view, std::string_view> FNS[] = {
          {"==", "equal"}, {"!=", "notEqual"}, {"<", "lessThan"}, {">", "greaterThan"},
          {"<=", "lessThanEqual"}, {">=", "greaterThanEqual"}};
      for (auto [o, fn] : FNS)
        if (op == o) return std::string(fn) + "(" + l + ", " + r + ")";
    }
    // GLSL has no bitwise operators on bools. The logical ones give the same truth values, with !=
    // serving as exclusive or.
    if (a.s == Sc::Bool && (op == "&" || op == "|" || op == "^")) {
      if (a.k == Ty::Vec) fail(e.line, "bitwise operators on bool vectors are not supported");
      return "(" + l + (op == "&" ? " && " : op == "|" ? " || " : " != ") + r + ")";
    }
    // qv_fmod is declared only for two arguments of one type, so a scalar beside a vector is first
    // spread: v % 2.0 with a vec3 v becomes qv_fmod(v, vec3(2.0)).
    if (op == "%" && is_float(operand)) {
      needs_fmod = true;
      if (a.k == Ty::Vec && b.k == Ty::Scalar) r = glsl_type(with_scalar(a, Sc::F32)) + "(" + r + ")";
      if (b.k == Ty::Vec && a.k == Ty::Scalar) l = glsl_type(with_scalar(b, Sc::F32)) + "(" + l + ")";
      return "qv_fmod(" + l + ", " + r + ")";
    }
    // Parentheses go round the whole operation, so the tree's grouping survives without relying on
    // GLSL's precedence rules.
    return "(" + l + " " + op + " " + r + ")";
  }

  // Expects t to be what infer found for e, and target to be concrete where t was abstract.
  std::string emit_call(const Expr& e, const Ty& t, Sc target) {
    const std::string& n = e.text;
    bool type_call = e.ctor || n == "f32" || n == "i32" || n == "u32" || n == "bool" ||
                     n.compare(0, 3, "vec") == 0 || n.compare(0, 3, "mat") == 0 || struct_index.count(n);
    if (type_call && !fns.count(n)) {
      // The wanted scalar reaches the components: vec3(1, 2, 3) wanted as F32 becomes vec3(1.0,
      // 2.0, 3.0). A struct has no scalar of its own, so each of its values is emitted for its
      // member's type instead.
      Ty ct = with_scalar(t, t.k == Ty::Struct ? Sc::None : target);
      // GLSL constructors need arguments, so an empty WGSL constructor is written as an explicit
      // zero value.
      if (e.args.empty()) return zero_value(ct, e.line);
      if (ct.k == Ty::Struct) {
        const StructInfo& s = structs[ct.index];
        if (e.args.size() != s.types.size()) fail(e.line, "'" + n + "' needs " + std::to_string(s.types.size()) + " values");
        std::string out = glsl_type(ct) + "(";
        for (size_t i = 0; i < e.args.size(); ++i) out += (i ? ", " : "") + emit(e.args[i], s.types[i].s);
        return out + ")";
      }
      if (ct.k == Ty::Scalar) return glsl_type(ct) + "(" + emit(e.args[0], ct.s) + ")";
      return glsl_type(ct) + "(" + emit_args(e, ct.s) + ")";
    }
    auto f = fns.find(n);
    if (f != fns.end()) {
      // Translates the callee before the caller's text is finished, which puts its definition
      // earlier in fn_text, where GLSL needs it to be.
      ensure_function(*f->second);
      std::string out = glsl_ident(n) + "(";
      for (size_t i = 0; i < e.args.size(); ++i) {
        Ty p = resolve(f->second->params[i].type);
        Ty a = infer(e.args[i]);
        // Shapes must match exactly. A concrete scalar must be the parameter's own; the literal 1
        // may go to an f32 parameter and is written 1.0, but 1.5 may not go to an i32 one.
        if (with_scalar(p, Sc::None) != with_scalar(a, Sc::None) ||
            (!is_abstract(a.s) && a.s != p.s) || (a.s == Sc::AFloat && !is_float(p.s)))
          fail(e.args[i].line, "argument " + std::to_string(i + 1) + " of '" + n + "' must be " + type_name(p));
        out += (i ? ", " : "") + emit(e.args[i], p.s);
      }
      return out + ")";
    }
    // Not null here: infer_call has refused names that are neither a type, a function of the
    // module nor a built-in.
    const Builtin* b = find_builtin(n);
    switch (b->result) {
      case Builtin::TextureSample: return "texture(" + texture_pair(e) + ", " + emit(e.args[2], Sc::F32) + ")";
      case Builtin::Saturate: {
        Sc s = concretize(common_args(e, 1, true).s, target, e.line);
        // GLSL has no saturate, so clamp gets its bounds from two literals made up on the spot;
        // literal reads little more than their text. saturate(x) becomes clamp(x, 0.0, 1.0).
        Expr zero, one;
        zero.text = "0.0";
        one.text = "1.0";
        std::string z = literal(zero, s), o = literal(one, s);
        return "clamp(" + emit(e.args[0], s) + ", " + z + ", " + o + ")";
      }
      case Builtin::Select: {
        Ty c = infer(e.args[2]);
        Sc s = concretize(common_args(e, 2, false).s, target, e.line);
        // WGSL puts the false value first, so the order turns round: select(a, b, c) becomes (c ?
        // b : a). With a vector condition, mix picks per component, and GLSL 3.30 offers that form
        // for floats only.
        std::string f0 = emit(e.args[0], s), t1 = emit(e.args[1], s), cond = emit(e.args[2], Sc::Bool);
        if (c.k == Ty::Scalar) return "(" + cond + " ? " + t1 + " : " + f0 + ")";
        if (s != Sc::F32) fail(e.line, "select with a vector condition needs float values");
        return "mix(" + f0 + ", " + t1 + ", " + cond + ")";
      }
      case Builtin::Bool: return std::string(b->glsl) + "(" + emit(e.args[0], Sc::Bool) + ")";
      default: {
        Sc s = concretize(common_args(e, e.args.size(), b->float_only).s, target, e.line);
        return std::string(b->glsl) + "(" + emit_args(e, s) + ")";
      }
    }
  }

  // --- Section: statements

  void declare_local(const std::string& name, Ty t, bool mutable_, int line) {
    // Only the current scope is searched, so hiding a name from an outer scope stays legal while a
    // second declaration beside the first is an error.
    if (scopes.back().count(name)) fail(line, "'" + name + "' is declared twice in one scope");
    scopes.back()[name] = {t, glsl_ident(name), mutable_};
  }

  // Follows members and indexes down to the variable: for a.b[2].x it is a that must be a mutable
  // local. Uniforms and constants are not locals and fail, as do let names and parameters.
  Ty check_assignable(const Expr& e) {
    const Expr* root = &e;
    while (root->kind == Expr::Member || root->kind == Expr::Index) root = &root->args[0];
    if (root->kind != Expr::Ident) fail(e.line, "the left side of an assignment must be a variable");
    Local* l = find_local(root->text);
    if (!l || !l->mutable_) fail(e.line, "cannot assign to '" + root->text + "'");
    return infer(e);
  }

  // Accepts the same type, an abstract integer for a numeric target, or an abstract float for f32,
  // always with equal shape. A vector of integer literals can therefore initialise a vec3<f32>,
  // but a concrete i32 cannot initialise an f32.
  void check_value(const Ty& target, const Ty& value, int line, const std::string& what) {
    bool same_shape = with_scalar(target, Sc::None) == with_scalar(value, Sc::None);
    bool ok = same_shape && (value.s == target.s || (value.s == Sc::AInt && is_numeric(target) && target.s != Sc::Bool) ||
                             (value.s == Sc::AFloat && target.s == Sc::F32));
    if (!ok) fail(line, what + " must be " + type_name(target) + ", not " + type_name(value));
  }

  std::string declaration(const Stmt& s) {
    Ty t;
    if (s.type) {
      t = resolve(*s.type);
      if (!s.exprs.empty()) check_value(t, infer(s.exprs[0]), s.line, "the value of '" + s.name + "'");
    } else {
      Ty v = infer(s.exprs[0]);
      t = with_scalar(v, concretize(v.s, Sc::None, s.line));
    }
    if (t.k == Ty::Texture || t.k == Ty::Sampler) fail(s.line, "textures and samplers cannot be local variables");
    if (t.k == Ty::Void) fail(s.line, "'" + s.name + "' has no value");
    // The initial value is written before the name is declared, so let x = x + 1 in an inner scope
    // reads the outer x. A var without a value starts at zero in WGSL but is undefined in GLSL,
    // hence the explicit zero.
    std::string init = s.exprs.empty() ? zero_value(t, s.line) : emit(s.exprs[0], t.s);
    declare_local(s.name, t, s.kind == Stmt::Var, s.line);
    return declarator(t, glsl_ident(s.name)) + " = " + init;
  }

  // Returns the statement without indentation or semicolon, so that it also fits in the header of
  // a for loop, where statements of other kinds are refused.
  std::string simple(const Stmt& s) {
    switch (s.kind) {
      case Stmt::Let:
      case Stmt::Var:
      case Stmt::Const: return declaration(s);
      case Stmt::Assign: {
        Ty t = check_assignable(s.exprs[0]);
        Ty v = infer(s.exprs[1]);
        std::string lhs = emit(s.exprs[0], Sc::None);
        std::string rhs = emit(s.exprs[1], t.s);
        if (s.name == "=") {
          check_value(t, v, s.line, "the assigned value");
          return lhs + " = " + rhs;
        }
        // GLSL's %= is for integers only, so the float form is spelled out as an assignment: v %=
        // 2.0 on a vec3 becomes v = qv_fmod(v, vec3(2.0)).
        if (s.name == "%=" && is_float(t.s)) {
          needs_fmod = true;
          if (t.k == Ty::Vec && v.k == Ty::Scalar) rhs = glsl_type(t) + "(" + rhs + ")";
          return lhs + " = qv_fmod(" + lhs + ", " + rhs + ")";
        }
        return lhs + " " + s.name + " " + rhs;
      }
      case Stmt::Increment:
      case Stmt::Decrement: {
        Ty t = check_assignable(s.exprs[0]);
        if (t.k != Ty::Scalar || !is_int(t.s)) fail(s.line, "'++' and '--' need an integer variable");
        return emit(s.exprs[0], Sc::None) + (s.kind == Stmt::Increment ? "++" : "--");
      }
      case Stmt::CallStmt: return emit(s.exprs[0], Sc::None);
      default: fail(s.line, "this statement is not allowed here");
    }
  }

  // Opens a scope for the body and appends its lines to out; the braces are the caller's to write.
  // Names declared inside end with the block.
  void block(const std::vector<Stmt>& body, std::string& out, int indent) {
    scopes.emplace_back();
    for (const Stmt& s : body) statement(s, out, indent);
    scopes.pop_back();
  }

  std::string condition(const Expr& e) {
    if (infer(e) != scalar(Sc::Bool)) fail(e.line, "a condition must be bool");
    return emit(e, Sc::Bool);
  }

  void statement(const Stmt& s, std::string& out, int indent) {
    Deeper deeper(*this, s.line);
    std::string pad(static_cast<size_t>(indent) * 2, ' ');
    switch (s.kind) {
      case Stmt::If: {
        out += pad + "if (" + condition(s.exprs[0]) + ") {\n";
        block(s.body, out, indent + 1);
        if (!s.else_body.empty()) {
          out += pad + "} else {\n";
          block(s.else_body, out, indent + 1);
        }
        out += pad + "}\n";
        return;
      }
      case Stmt::For: {
        // The loop variable gets a scope round the body's own, so it is gone after the loop. The
        // update is translated before the body, so it cannot see names the body declares.
        scopes.emplace_back();
        std::string init = s.init.empty() ? "" : simple(s.init[0]);
        std::string cond = s.exprs.empty() ? "" : condition(s.exprs[0]);
        std::string update = s.update.empty() ? "" : simple(s.update[0]);
        out += pad + "for (" + init + "; " + cond + "; " + update + ") {\n";
        ++loop_depth;
        block(s.body, out, indent + 1);
        --loop_depth;
        scopes.pop_back();
        out += pad + "}\n";
        return;
      }
      case Stmt::Block:
        out += pad + "{\n";
        block(s.body, out, indent + 1);
        out += pad + "}\n";
        return;
      case Stmt::Return: {
        if (s.exprs.empty()) {
          if (return_ty) fail(s.line, "this function must return a value");
          out += pad + "return;\n";
          return;
        }
        if (!return_ty) fail(s.line, "this function returns no value");
        check_value(*return_ty, infer(s.exprs[0]), s.line, "the returned value");
        out += pad + "return " + emit(s.exprs[0], return_ty->s) + ";\n";
        return;
      }
      case Stmt::Discard:
        // A helper is translated anew for each entry point that reaches it, so one containing
        // discard is accepted under a fragment shader and refused under a vertex shader.
        if (stage != Stage::Fragment) fail(s.line, "discard is only allowed in fragment shaders");
        out += pad + "discard;\n";
        return;
      case Stmt::Break:
      case Stmt::Continue:
        // ensure_function sets the count to zero for each function, so a loop at the call site
        // does not make break legal inside the callee.
        if (loop_depth == 0) fail(s.line, std::string(s.kind == Stmt::Break ? "break" : "continue") + " outside a loop");
        out += pad + (s.kind == Stmt::Break ? "break;\n" : "continue;\n");
        return;
      default: out += pad + simple(s) + ";\n";
    }
  }

  // Translates f once per output, after the functions it calls. The saved state is not restored
  // when an error throws, which does no harm because the translation ends there.
  void ensure_function(const FnDecl& f) {
    if (fns_done.count(f.name)) return;
    if (fns_active.count(f.name)) fail(f.line, "recursion is not supported ('" + f.name + "')");
    Deeper deeper(*this, f.line);
    fns_active.insert(f.name);
    // Each function is translated in a scope of its own: save the caller's state.
    auto saved_scopes = std::move(scopes);
    auto saved_return = return_ty;
    int saved_loops = loop_depth;
    scopes.clear();
    scopes.emplace_back();
    loop_depth = 0;
    return_ty = f.ret ? std::optional<Ty>(resolve(*f.ret)) : std::nullopt;
    if (return_ty && (return_ty->k == Ty::Texture || return_ty->k == Ty::Sampler || return_ty->k == Ty::Array))
      fail(f.ret->line, "functions cannot return " + type_name(*return_ty));
    std::string params;
    for (const auto& p : f.params) {
      Ty t = resolve(p.type);
      if (t.k == Ty::Texture || t.k == Ty::Sampler) fail(p.line, "texture and sampler parameters are not supported");
      declare_local(p.name, t, false, p.line);
      params += (params.empty() ? "" : ", ") + glsl_type(t) + " " + glsl_ident(p.name);
    }
    // The body is gathered in a string of its own, because translating it may append whole
    // functions to fn_text; this function is added only when it is complete.
    std::string body;
    block(f.body, body, 1);
    fn_text += (return_ty ? glsl_type(*return_ty) : "void") + " " + glsl_ident(f.name) + "(" + params + ") {\n" + body + "}\n\n";
    scopes = std::move(saved_scopes);
    return_ty = saved_return;
    loop_depth = saved_loops;
    fns_active.erase(f.name);
    fns_done.insert(f.name);
  }

  // --- Section: entry points

  struct IoSlot {
    // When set, location means nothing and the slot is tied to GLSL's own position variables
    // instead.
    bool position = false;
    uint32_t location = 0;
    Ty ty;
  };

  // The locations and built-ins of an entry point's parameter, result or struct members.
  IoSlot io_slot(const std::vector<Attr>& attrs, const Ty& t, const std::string& what, int line) {
    check_attrs(attrs, {"location", "builtin"});
    IoSlot slot;
    slot.ty = t;
    if (const Attr* b = find_attr(attrs, "builtin")) {
      std::string name = b->args.empty() ? "" : b->args[0];
      if (name != "position") fail(b->line, "built-in '" + name + "' is not supported");
      if (t != vec(Sc::F32, 4)) fail(line, "the position built-in must be vec4<f32>");
      slot.position = true;
      return slot;
    }
    const Attr* loc = find_attr(attrs, "location");
    if (!loc) fail(line, what + " needs @location or @builtin(position)");
    if (t.k != Ty::Scalar && t.k != Ty::Vec) fail(line, what + " must be a scalar or a vector");
    if (t.s == Sc::Bool) fail(line, what + " cannot be bool");
    // Locations run from 0 to 15, for inputs, varyings and fragment outputs alike.
    slot.location = attr_number(*loc, 16);
    return slot;
  }

  // Keeps the members' order, which entry_point counts on twice: for the arguments of the struct
  // constructor and for matching a slot to the member it reads.
  std::vector<IoSlot> struct_slots(const Ty& t) {
    std::vector<IoSlot> out;
    const StructInfo& s = structs[t.index];
    for (size_t i = 0; i < s.types.size(); ++i) {
      const auto& mem = s.decl->members[i];
      out.push_back(io_slot(mem.attrs, s.types[i], "member '" + mem.name + "'", mem.line));
    }
    return out;
  }

  // io_slot has already refused bool, so what is neither f32 nor i32 can only be u32.
  static ScalarKind kind_of(Sc s) { return s == Sc::F32 ? ScalarKind::Float : s == Sc::I32 ? ScalarKind::Sint : ScalarKind::Uint; }

  // GLSL requires integer inputs of a fragment shader to be flat, as they cannot be interpolated.
  // Both stages build the name from the location alone, qv_loc3 for location 3, which is how a
  // vertex output finds its fragment input.
  std::string varying_decl(const char* dir, const IoSlot& slot) {
    std::string flat = slot.ty.s == Sc::F32 ? "" : "flat ";
    return flat + dir + " " + glsl_type(slot.ty) + " qv_loc" + std::to_string(slot.location) + ";\n";
  }

  // Clears the per-program state, translates f with all it reaches, then writes a main that
  // fetches the inputs, calls f and stores its results. The header comes last in time though first
  // in the text, since the sets it is written from are filled by the translation.
  EntryPoint entry_point(const FnDecl& f, Stage st) {
    stage = st;
    fns_done.clear();
    fn_text.clear();
    used_uniforms.clear();
    pairs.clear();
    used_textures.clear();
    used_samplers.clear();
    needs_fmod = false;
    forget_inlined();
    ensure_function(f);

    EntryPoint ep;
    ep.name = f.name;
    ep.stage = st;
    std::string io, call_args, main_body;
    std::set<uint32_t> seen;
    // seen spans all parameters, so two structs cannot share a location. It is emptied before the
    // outputs, whose locations are numbered independently of the inputs.
    auto unique = [&](uint32_t loc, int line) {
      if (!seen.insert(loc).second) fail(line, "@location(" + std::to_string(loc) + ") is used twice");
    };
    // Inputs.
    for (const auto& p : f.params) {
      Ty t = resolve(p.type);
      std::vector<IoSlot> slots;
      // A struct without attributes of its own is taken apart into one input per member and put
      // together again in the call: members at locations 0 and 1 of a vertex input become a
      // constructor call on qv_attr0 and qv_attr1.
      bool is_struct = t.k == Ty::Struct && p.attrs.empty();
      if (is_struct) {
        slots = struct_slots(t);
      } else {
        slots.push_back(io_slot(p.attrs, t, "parameter '" + p.name + "'", p.line));
      }
      std::string values;
      for (const IoSlot& slot : slots) {
        std::string value;
        if (slot.position) {
          if (st == Stage::Vertex) fail(p.line, "the position built-in is not a vertex input");
          value = "gl_FragCoord";
        } else if (st == Stage::Vertex) {
          unique(slot.location, p.line);
          std::string name = "qv_attr" + std::to_string(slot.location);
          io += "layout(location = " + std::to_string(slot.location) + ") in " + glsl_type(slot.ty) + " " + name + ";\n";
          ep.inputs.push_back({slot.location, kind_of(slot.ty.s), static_cast<uint8_t>(slot.ty.k == Ty::Vec ? slot.ty.n : 1)});
          value = name;
        } else {
          unique(slot.location, p.line);
          io += varying_decl("in", slot);
          ep.varyings.push_back(slot.location);
          value = "qv_loc" + std::to_string(slot.location);
        }
        values += (values.empty() ? "" : ", ") + value;
      }
      call_args += (call_args.empty() ? "" : ", ") + (is_struct ? glsl_type(t) + "(" + values + ")" : values);
    }
    std::string call = glsl_ident(f.name) + "(" + call_args + ")";
    // Outputs.
    std::vector<std::pair<IoSlot, std::string>> outs;  // slot and the expression that reads it
    if (f.ret) {
      Ty t = resolve(*f.ret);
      if (t.k == Ty::Struct && f.ret_attrs.empty()) {
        // The result is stored once and its members read from the variable, so the function is not
        // called again for each output.
        main_body += "  " + glsl_type(t) + " qv_result = " + call + ";\n";
        std::vector<IoSlot> slots = struct_slots(t);
        for (size_t i = 0; i < slots.size(); ++i)
          outs.push_back({slots[i], "qv_result." + glsl_ident(structs[t.index].decl->members[i].name)});
      } else {
        main_body += "  " + glsl_type(t) + " qv_result = " + call + ";\n";
        outs.push_back({io_slot(f.ret_attrs, t, "the result", f.ret->line), "qv_result"});
      }
    } else {
      main_body += "  " + call + ";\n";
    }
    seen.clear();
    bool has_position = false;
    for (const auto& [slot, value] : outs) {
      if (slot.position) {
        if (st == Stage::Fragment) fail(f.line, "the position built-in is not a fragment output");
        has_position = true;
        main_body += "  gl_Position = " + value + ";\n";
        continue;
      }
      unique(slot.location, f.line);
      std::string loc = std::to_string(slot.location);
      if (st == Stage::Vertex) {
        io += varying_decl("out", slot);
        ep.varyings.push_back(slot.location);
        main_body += "  qv_loc" + loc + " = " + value + ";\n";
      } else {
        io += "layout(location = " + loc + ") out " + glsl_type(slot.ty) + " qv_out" + loc + ";\n";
        ep.outputs.push_back(slot.location);
        main_body += "  qv_out" + loc + " = " + value + ";\n";
      }
    }
    if (st == Stage::Vertex) {
      // Without a position the rasteriser has nothing defined to draw, and the lines below adjust
      // gl_Position on the assumption that it was set.
      if (!has_position) fail(f.line, "a vertex entry point must return the position built-in");
      // Render targets hold their top row first: flip y so clip +1 lands on row 0.
      main_body += "  gl_Position.y = -gl_Position.y;\n";
      // Moves depth from WGSL's range of 0 to w to OpenGL's default range of -w to w. With w = 1,
      // z = 0 becomes -1, 0.25 becomes -0.5 and 1 stays 1.
      if (options.remap_depth) main_body += "  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n";
    }

    std::string text = "#version 330 core\n\n";
    for (const StructInfo& s : structs) {
      text += "struct " + glsl_ident(s.decl->name) + " {\n";
      for (size_t i = 0; i < s.types.size(); ++i) text += "  " + declarator(s.types[i], glsl_ident(s.decl->members[i].name)) + ";\n";
      text += "};\n\n";
    }
    // The block has no instance name, so its member is visible globally under the plain identifier
    // that emit writes in the bodies.
    for (const std::string& name : used_uniforms) {
      const GlobalInfo& g = globals.at(name);
      std::string block = "qv_block_g" + std::to_string(g.group) + "_b" + std::to_string(g.binding);
      text += "layout(std140) uniform " + block + " {\n  " + declarator(g.ty, glsl_ident(name)) + ";\n};\n";
      ep.uniform_blocks.push_back({block, g.group, g.binding});
      ep.bindings.push_back({ResourceBinding::UniformBuffer, g.group, g.binding, uniform_layout(g.ty, g.decl->line).first});
    }
    for (const auto& [name, pair] : pairs) {
      text += "uniform sampler2D " + name + ";\n";
      ep.samplers.push_back(pair);
    }
    // Besides the combined samplers, the WGSL textures and samplers are listed separately, each
    // once however many pairs it is part of.
    for (auto [group, binding] : used_textures) ep.bindings.push_back({ResourceBinding::Texture, group, binding});
    for (auto [group, binding] : used_samplers) ep.bindings.push_back({ResourceBinding::Sampler, group, binding});
    text += "\n";
    // const_order puts a constant after those its value uses, as GLSL needs. Abstract constants
    // are skipped because their text already stands at each use.
    for (const wgsl_parse::ConstDecl* c : const_order) {
      const ConstInfo& info = consts.at(c->name);
      if (info.ty && !is_abstract(info.ty->s)) text += "const " + declarator(*info.ty, glsl_ident(c->name)) + " = " + emit(c->value, info.ty->s) + ";\n";
    }
    // For -5.5 % 2.0 the quotient -2.75 truncates to -2 and the result is -1.5, where mod() would
    // floor it to -3 and give 0.5.
    if (needs_fmod) {
      // WGSL's % on floats truncates; GLSL's mod() floors.
      for (const char* t : {"float", "vec2", "vec3", "vec4"})
        text += std::string(t) + " qv_fmod(" + t + " a, " + t + " b) { return a - b * trunc(a / b); }\n";
    }
    text += io + "\n" + fn_text + "void main() {\n" + main_body + "}\n";
    ep.glsl = std::move(text);
    return ep;
  }

  // Produces the programs in the order their entry points are declared. Functions without
  // attributes yield no program of their own and may not carry attributes on parameters or
  // results, where they would have no effect.
  std::vector<EntryPoint> run() {
    declare_module();
    std::vector<EntryPoint> out;
    for (const auto& f : m.fns) {
      if (const Attr* a = find_attr(f.attrs, "compute")) fail(a->line, "compute entry points are not supported");
      check_attrs(f.attrs, {"vertex", "fragment"});
      if (find_attr(f.attrs, "vertex")) out.push_back(entry_point(f, Stage::Vertex));
      if (find_attr(f.attrs, "fragment")) out.push_back(entry_point(f, Stage::Fragment));
      if (f.attrs.empty()) {
        for (const auto& p : f.params)
          if (!p.attrs.empty()) fail(p.line, "attributes on parameters are only allowed on entry points");
        if (!f.ret_attrs.empty()) fail(f.line, "attributes on results are only allowed on entry points");
      }
    }
    // Functions no entry point reaches are still checked, each once.
    fns_done.clear();
    fn_text.clear();
    forget_inlined();
    for (const auto& f : m.fns) {
      if (!f.attrs.empty()) continue;
      // The fragment stage is the more permissive one, so a helper using discard is not refused
      // here. The text made in this pass is thrown away; only its errors matter.
      stage = Stage::Fragment;
      ensure_function(f);
    }
    return out;
  }
};

}  // namespace

// The module is a local that lives until run has returned, which keeps the Translator's pointers
// into it valid. Only SourceError is turned into an Error with its line; other exceptions pass on
// to the caller, and after an error no programs are returned, not even those already finished.
Translation translate(std::string_view source, const Options& options) {
  try {
    wgsl_parse::Module module = wgsl_parse::parse(source);
    Translator t(module, options);
    return t.run();
  } catch (const SourceError& e) {
    return Error{e.line, e.what()};
  }
}

}  // namespace gfx::wgsl
