// The WGSL front end: tokens and a syntax tree for the subset of WGSL that the
// program's shaders are written in. Anything outside that subset is rejected here or
// by the translator (gfx/wgsl.hpp) with the line and the construct it met.
#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace gfx::wgsl_parse {

// How deep blocks, types and expressions may nest. Every pass over the tree recurses,
// so without a bound a long enough input would overflow the stack; real shaders stay
// far below it.
constexpr int MAX_NESTING = 128;

// A rejected construct or a syntax error; thrown inside the front end and the
// translator, handed to callers as a value by gfx::wgsl::translate.
struct SourceError : std::runtime_error {
  int line;
  SourceError(int line_, const std::string& message) : std::runtime_error(message), line(line_) {}
};

struct Attr {
  std::string name;               // "location", "builtin", "group", "binding", "vertex", ...
  std::vector<std::string> args;  // the argument tokens as written
  int line = 0;
};

// A type as written: a name with template parameters (vec3<f32>, array<vec4<f32>, 8>).
struct TypeRef {
  std::string name;
  std::vector<TypeRef> params;
  std::string array_len;  // the element count of array<T, N>, as written
  int line = 0;
};

struct Expr {
  enum Kind { Literal, Ident, Unary, Binary, Call, Member, Index } kind = Literal;
  std::string text;  // literal text, identifier, operator, callee or member name
  std::vector<Expr> args;
  std::optional<TypeRef> ctor;  // a call through a type with template parameters: vec4<f32>(...)
  int line = 0;
  int height = 1;  // levels from here to the deepest leaf, at most MAX_NESTING
};

struct Stmt {
  enum Kind { Let, Var, Const, Assign, Increment, Decrement, CallStmt, If, For, Return, Discard, Break, Continue, Block } kind = Block;
  int line = 0;
  std::string name;              // declared name, or the assignment operator ("=", "+=", ...)
  std::optional<TypeRef> type;   // declared type of let/var/const
  std::vector<Expr> exprs;       // initialiser; lhs and rhs; condition; return value; call
  std::vector<Stmt> body;        // block, if-branch or loop body
  std::vector<Stmt> else_body;   // else branch (an else-if is a nested If)
  std::vector<Stmt> init, update;  // for-loop header statements (0 or 1 each)
};

struct Member {
  std::vector<Attr> attrs;
  std::string name;
  TypeRef type;
  int line = 0;
};

struct StructDecl {
  std::string name;
  std::vector<Member> members;
  int line = 0;
};

struct GlobalVar {
  std::vector<Attr> attrs;
  std::string name;
  std::string address_space;  // "uniform" or empty for textures and samplers
  TypeRef type;
  int line = 0;
};

struct ConstDecl {
  std::string name;
  std::optional<TypeRef> type;
  Expr value;
  int line = 0;
};

struct Param {
  std::vector<Attr> attrs;
  std::string name;
  TypeRef type;
  int line = 0;
};

struct FnDecl {
  std::vector<Attr> attrs;
  std::string name;
  std::vector<Param> params;
  std::optional<TypeRef> ret;
  std::vector<Attr> ret_attrs;
  std::vector<Stmt> body;
  int line = 0;
};

struct Module {
  std::vector<StructDecl> structs;
  std::vector<GlobalVar> globals;
  std::vector<ConstDecl> consts;
  std::vector<FnDecl> fns;
};

// Parses a whole module; throws SourceError.
Module parse(std::string_view source);

}  // namespace gfx::wgsl_parse
