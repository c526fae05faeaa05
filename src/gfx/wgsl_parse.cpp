/*
 * Turns WGSL source text into a syntax tree in two passes. The lexer first cuts the whole text
 * into tokens tagged with their line, ending in an End token, and a recursive-descent parser then
 * walks them with a single cursor and builds the Module. Statements and declarations call down
 * into expressions and types, and each method leaves the cursor on the first token it did not use.
 * Constructs outside the supported subset are refused by name where they are met. The first error
 * throws SourceError through all the callers, so there is no recovery and no partial tree.
 */
#include "gfx/wgsl_parse.hpp"

#include <algorithm>
#include <cctype>

namespace gfx::wgsl_parse {

namespace {

// Keywords are plain Ident tokens, told apart later by their text. Numbers keep their spelling,
// suffix included, so "3u" stays "3u" and no value or range is worked out here. End has empty
// text.
struct Token {
  enum Kind { Ident, Int, Float, Punct, End } kind = End;
  std::string text;
  int line = 0;
};

[[noreturn]] void fail(int line, const std::string& message) { throw SourceError(line, message); }

// The cast matters: passing a negative char to the cctype functions is undefined, and bytes from
// 0x80 up are negative where char is signed.
bool ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Longest first, so "<<=" wins over "<<" and "<".
constexpr std::string_view PUNCTS[] = {
    "<<=", ">>=", "->", "&&", "||", "==", "!=", "<=", ">=", "<<", ">>", "+=", "-=", "*=", "/=",
    "%=",  "&=",  "|=", "^=", "++", "--", "{",  "}",  "(",  ")",  "[",  "]",  "<",  ">",  ",",
    ";",   ":",   ".",  "=",  "+",  "-",  "*",  "/",  "%",  "&",  "|",  "^",  "~",  "!",  "@"};

// Each turn of the loop consumes one token, one newline or blank, or one comment. The order of the
// tests matters: comments go before punctuation, or "//" would come out as two divisions, and
// numbers go before it too, or ".5" would lose its dot.
std::vector<Token> lex(std::string_view src) {
  std::vector<Token> out;
  int line = 1;
  size_t i = 0;
  while (i < src.size()) {
    char c = src[i];
    if (c == '\n') {
      ++line;
      ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
      while (i < src.size() && src[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
      int start = line;
      int depth = 0;
      do {
        if (i + 1 < src.size() && src[i] == '/' && src[i + 1] == '*') {
          ++depth;
          i += 2;
        } else if (i + 1 < src.size() && src[i] == '*' && src[i + 1] == '/') {
          --depth;
          i += 2;
        } else {
          if (src[i] == '\n') ++line;
          ++i;
        }
      } while (depth > 0 && i < src.size());
      if (depth > 0) fail(start, "unterminated block comment");
      continue;
    }
    // Comments have been skipped by this point, so they may hold any bytes; only code is limited
    // to ASCII.
    if (static_cast<unsigned char>(c) >= 0x80) fail(line, "non-ASCII identifiers are not supported");
    if (ident_start(c)) {
      size_t start = i;
      while (i < src.size() && ident_char(src[i])) ++i;
      if (i < src.size() && static_cast<unsigned char>(src[i]) >= 0x80)
        fail(line, "non-ASCII identifiers are not supported");
      out.push_back({Token::Ident, std::string(src.substr(start, i - start)), line});
      continue;
    }
    bool digit = std::isdigit(static_cast<unsigned char>(c));
    // A dot starts a number only when a digit follows. ".5" is a float, while the dot in "v.x" is
    // left for the punctuation table.
    bool dot_digit = c == '.' && i + 1 < src.size() && std::isdigit(static_cast<unsigned char>(src[i + 1]));
    if (digit || dot_digit) {
      size_t start = i;
      bool is_float = false;
      if (c == '0' && i + 1 < src.size() && (src[i + 1] == 'x' || src[i + 1] == 'X')) {
        i += 2;
        // Hex digits include e and f, so "0x1f" is the integer 0x1f and not 0x1 with a float
        // suffix. Comparing with this position catches a bare "0x".
        size_t digits = i;
        while (i < src.size() && std::isxdigit(static_cast<unsigned char>(src[i]))) ++i;
        if (i == digits) fail(line, "malformed numeric literal");
        if (i < src.size() && (src[i] == '.' || src[i] == 'p' || src[i] == 'P'))
          fail(line, "hexadecimal float literals are not supported");
      } else {
        while (i < src.size() && std::isdigit(static_cast<unsigned char>(src[i]))) ++i;
        // Digits after the dot are optional, so "1." is a float. An exponent or an f suffix also
        // makes one without a dot, as in "1e5" and "2f".
        if (i < src.size() && src[i] == '.') {
          is_float = true;
          ++i;
          while (i < src.size() && std::isdigit(static_cast<unsigned char>(src[i]))) ++i;
        }
        if (i < src.size() && (src[i] == 'e' || src[i] == 'E')) {
          is_float = true;
          ++i;
          if (i < src.size() && (src[i] == '+' || src[i] == '-')) ++i;
          if (i >= src.size() || !std::isdigit(static_cast<unsigned char>(src[i])))
            fail(line, "malformed float literal");
          while (i < src.size() && std::isdigit(static_cast<unsigned char>(src[i]))) ++i;
        }
      }
      if (i < src.size() && src[i] == 'h') fail(line, "f16 literals are not supported");
      if (i < src.size() && src[i] == 'f') {
        is_float = true;
        ++i;
      } else if (!is_float && i < src.size() && (src[i] == 'u' || src[i] == 'i')) {
        ++i;
      }
      // Stops "12abc" from being read as the number 12 followed by the identifier abc.
      if (i < src.size() && ident_char(src[i])) fail(line, "malformed numeric literal");
      out.push_back({is_float ? Token::Float : Token::Int, std::string(src.substr(start, i - start)), line});
      continue;
    }
    bool matched = false;
    // The first match wins, which is why the table order counts. Near the end of the text substr
    // returns fewer characters, so a longer operator simply does not match.
    for (std::string_view p : PUNCTS) {
      if (src.substr(i, p.size()) == p) {
        out.push_back({Token::Punct, std::string(p), line});
        i += p.size();
        matched = true;
        break;
      }
    }
    if (!matched) fail(line, std::string("unexpected character '") + c + "'");
  }
  // peek() clamps to the last token, so the list must never be empty, even for empty source.
  out.push_back({Token::End, "", line});
  return out;
}

// Decides whether a "<" after a name opens a template list. primary() relies on it to tell
// vec2<f32>(x, y) from the comparison i < n. Short forms such as vec3f are not in the set and go
// through as ordinary names.
bool is_template_type(const std::string& name) {
  return name == "vec2" || name == "vec3" || name == "vec4" || name == "array" || name == "atomic" ||
         name == "ptr" || (name.size() == 6 && name.compare(0, 3, "mat") == 0 && name[4] == 'x') ||
         name.compare(0, 8, "texture_") == 0;
}

struct Parser {
  std::vector<Token> toks;
  size_t pos = 0;
  // One pair of brackets in an expression costs two levels, one in binary() and one in unary().
  int depth = 0;  // recursion of the parsing functions below

  // Held by each parsing function that can recurse: brackets, unary chains, nested
  // types, blocks and else-if chains.
  struct Nest {
    // The limit is tested before the increment. If the constructor throws, the destructor does not
    // run, so the count stays balanced.
    Parser& p;
    explicit Nest(Parser& parser) : p(parser) {
      if (p.depth >= MAX_NESTING) fail(p.line(), "nested too deeply");
      ++p.depth;
    }
    ~Nest() { --p.depth; }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;
  };

  // A node over its arguments: long operator and postfix chains deepen the tree
  // without recursing here, so the height is checked as it is built.
  static Expr& grown(Expr& e) {
    // The arguments must already be in place when this runs, since the height is taken from them.
    // In a + b + c the second plus sits above the first, so each further operator adds one level.
    for (const Expr& a : e.args) e.height = std::max(e.height, a.height + 1);
    if (e.height > MAX_NESTING) fail(e.line, "expression nested too deeply");
    return e;
  }

  // Reading past the end yields the End token again, so callers can look ahead without checking
  // bounds.
  const Token& peek(size_t ahead = 0) const { return toks[std::min(pos + ahead, toks.size() - 1)]; }
  bool is(std::string_view text) const { return peek().kind != Token::End && peek().text == text; }
  bool is_punct(std::string_view text) const { return peek().kind == Token::Punct && peek().text == text; }
  int line() const { return peek().line; }
  // Returns a copy and stays put on End, so a loop that calls it must test for End itself or it
  // would spin.
  Token next() {
    Token t = peek();
    if (pos < toks.size() - 1) ++pos;
    return t;
  }
  bool accept(std::string_view text) {
    if (peek().kind != Token::End && peek().text == text) {
      next();
      return true;
    }
    return false;
  }
  void expect(std::string_view text) {
    if (!accept(text)) {
      std::string got = peek().kind == Token::End ? "end of input" : "'" + peek().text + "'";
      fail(line(), "expected '" + std::string(text) + "', found " + got);
    }
  }
  // A '>' that closes a template list, splitting '>>', '>=' and '>>='.
  void expect_close_angle() {
    // Edits the token in place and leaves the cursor where it is. For array<vec4<f32>> the inner
    // call cuts ">>" down to ">" and the outer call consumes that. With "var a: vec2<f32>= b" the
    // ">=" becomes "=", which the declaration then reads as its initialiser.
    Token& t = toks[pos];
    if (t.kind == Token::Punct && t.text.size() > 1 && t.text[0] == '>') {
      t.text.erase(0, 1);
      return;
    }
    expect(">");
  }
  std::string ident() {
    if (peek().kind != Token::Ident) fail(line(), "expected an identifier, found '" + peek().text + "'");
    return next().text;
  }

  // Each argument is one raw token: @location(0) gives the name "location" and the argument "0".
  // Something like 1 + 1 fails at the closing bracket. A trailing comma is allowed.
  std::vector<Attr> attrs() {
    std::vector<Attr> out;
    while (accept("@")) {
      Attr a;
      a.line = line();
      a.name = ident();
      if (accept("(")) {
        while (!is_punct(")")) {
          Token t = next();
          if (t.kind == Token::End) fail(a.line, "unterminated attribute");
          a.args.push_back(t.text);
          if (!accept(",")) break;
        }
        expect(")");
      }
      out.push_back(std::move(a));
    }
    return out;
  }

  // Template parameters are themselves types, so this recurses. A name without "<" is returned as
  // it is, with no parameters.
  TypeRef type() {
    Nest nest(*this);
    TypeRef t;
    t.line = line();
    t.name = ident();
    if (t.name == "ptr") fail(t.line, "pointers are not supported");
    if (!is_punct("<")) return t;
    if (!is_template_type(t.name)) fail(t.line, "type '" + t.name + "' takes no template parameters");
    next();
    if (t.name == "array") {
      t.params.push_back(type());
      if (accept(",")) {
        // The count is taken as a single token because expr() would read the closing ">" as a
        // comparison. array<f32, 4> gives params {f32} and array_len "4"; array<f32> leaves
        // array_len untouched.
        Token n = next();
        if (n.kind != Token::Int && n.kind != Token::Ident) fail(n.line, "expected an array element count");
        t.array_len = n.text;
      }
    } else {
      t.params.push_back(type());
      while (accept(",")) t.params.push_back(type());
    }
    expect_close_angle();
    return t;
  }

  // --- Expressions
  Expr expr() { return binary(0); }

  // Higher numbers bind tighter. The result is -1 for anything else, including "=" and "+=", which
  // is what ends an expression. Levels start at 1 so that expr() can pass 0 to accept them all.
  static int precedence(const Token& t) {
    if (t.kind != Token::Punct) return -1;
    static constexpr std::pair<std::string_view, int> TABLE[] = {
        {"||", 1}, {"&&", 2}, {"|", 3},  {"^", 4},  {"&", 5},  {"==", 6}, {"!=", 6}, {"<", 7},
        {">", 7},  {"<=", 7}, {">=", 7}, {"<<", 8}, {">>", 8}, {"+", 9},  {"-", 9},  {"*", 10},
        {"/", 10}, {"%", 10}};
    for (auto [op, prec] : TABLE)
      if (t.text == op) return prec;
    return -1;
  }

  // Precedence climbing: takes operators that bind tighter than min_prec and leaves the rest to
  // the caller. In a + b * c, binary(9) reads b, sees 10 and takes the product as the right side.
  Expr binary(int min_prec) {
    Nest nest(*this);
    Expr lhs = unary();
    for (;;) {
      int prec = precedence(peek());
      // Stopping on equal precedence makes operators group to the left. In a - b - c the inner
      // call returns after b, so the loop builds a - b first and then subtracts c.
      if (prec < 0 || prec <= min_prec) return lhs;
      Token op = next();
      Expr rhs = binary(prec);
      Expr e;
      e.kind = Expr::Binary;
      e.text = op.text;
      e.line = op.line;
      e.args.push_back(std::move(lhs));
      e.args.push_back(std::move(rhs));
      lhs = std::move(grown(e));
    }
  }

  // The operand is parsed together with its suffixes, so -a.b negates a.b. Only a prefix "&" or
  // "*" is refused here; between two operands they are read by binary().
  Expr unary() {
    Nest nest(*this);
    if (is_punct("&") || is_punct("*")) fail(line(), "pointers are not supported");
    if (is_punct("-") || is_punct("!") || is_punct("~")) {
      Token op = next();
      Expr e;
      e.kind = Expr::Unary;
      e.text = op.text;
      e.line = op.line;
      e.args.push_back(unary());
      return grown(e);
    }
    return postfix(primary());
  }

  // A trailing comma is accepted, as in f(a, b,), because the bracket is tested again after each
  // comma.
  std::vector<Expr> call_args() {
    std::vector<Expr> args;
    expect("(");
    while (!is_punct(")")) {
      args.push_back(expr());
      if (!accept(",")) break;
    }
    expect(")");
    return args;
  }

  Expr primary() {
    Token t = peek();
    Expr e;
    e.line = t.line;
    if (t.kind == Token::Int || t.kind == Token::Float) {
      next();
      e.kind = Expr::Literal;
      e.text = t.text;
      return e;
    }
    if (is_punct("(")) {
      next();
      // No node is made for the brackets; grouping survives only in the shape of the tree. (a + b)
      // * c becomes a product whose first argument is the sum.
      Expr inner = expr();
      expect(")");
      return inner;
    }
    if (t.kind != Token::Ident) fail(t.line, "expected an expression, found '" + t.text + "'");
    if (t.text == "true" || t.text == "false") {
      next();
      e.kind = Expr::Literal;
      e.text = t.text;
      return e;
    }
    if (t.text == "bitcast") fail(t.line, "function 'bitcast' is not supported");
    if (is_template_type(t.text) && peek(1).kind == Token::Punct && peek(1).text == "<") {
      // The name has only been peeked at, so type() can read it again along with its parameters.
      TypeRef ty = type();
      e.kind = Expr::Call;
      // Copy the name before ty is moved into ctor on the next line.
      e.text = ty.name;
      e.ctor = std::move(ty);
      e.args = call_args();
      return grown(e);
    }
    next();
    if (is_punct("(")) {
      e.kind = Expr::Call;
      e.text = t.text;
      e.args = call_args();
      return grown(e);
    }
    e.kind = Expr::Ident;
    e.text = t.text;
    return e;
  }

  // Wraps the base in one node per suffix, so the last suffix ends up outermost. a.b[i] becomes
  // Index over Member b over a, with the base in args[0] and the index expression in args[1].
  Expr postfix(Expr base) {
    for (;;) {
      if (is_punct(".")) {
        int l = next().line;
        Expr e;
        e.kind = Expr::Member;
        e.line = l;
        e.text = ident();
        e.args.push_back(std::move(base));
        base = std::move(grown(e));
      } else if (is_punct("[")) {
        int l = next().line;
        Expr e;
        e.kind = Expr::Index;
        e.line = l;
        e.args.push_back(std::move(base));
        e.args.push_back(expr());
        expect("]");
        base = std::move(grown(e));
      } else {
        return base;
      }
    }
  }

  // --- Statements
  std::vector<Stmt> block() {
    Nest nest(*this);
    expect("{");
    std::vector<Stmt> out;
    while (!is_punct("}")) {
      // End is not a "}", so the loop would go on into statement() and fail there with a message
      // that hides the missing brace.
      if (peek().kind == Token::End) fail(line(), "expected '}', found end of input");
      if (accept(";")) continue;
      out.push_back(statement());
    }
    expect("}");
    return out;
  }

  // Expects the cursor on the keyword and leaves the closing ";" to the caller, because in a for
  // header the update part ends at ")" instead. A var that gets through without an initialiser is
  // sure to have a type.
  Stmt declaration(Stmt::Kind kind) {
    Stmt s;
    s.kind = kind;
    s.line = line();
    next();  // let / var / const
    if (kind == Stmt::Var && is_punct("<")) fail(s.line, "address spaces on function variables are not supported");
    s.name = ident();
    if (accept(":")) s.type = type();
    if (accept("=")) {
      s.exprs.push_back(expr());
    } else if (kind != Stmt::Var) {
      fail(s.line, "'" + s.name + "' needs an initialiser");
    } else if (!s.type) {
      fail(s.line, "'" + s.name + "' needs a type or an initialiser");
    }
    return s;
  }

  // Assignment, increment or call: the statements allowed in a for-loop header too.
  Stmt simple_statement() {
    if (is("let")) return declaration(Stmt::Let);
    if (is("var")) return declaration(Stmt::Var);
    if (is("const")) return declaration(Stmt::Const);
    Stmt s;
    s.line = line();
    if (is("_")) fail(s.line, "phony assignments are not supported");
    // unary() is enough for a target such as a.b[i] or for a call. It stops before binary
    // operators, so "a + b;" is turned away below.
    Expr lhs = unary();
    static constexpr std::string_view ASSIGN[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};
    for (std::string_view op : ASSIGN) {
      if (is_punct(op)) {
        next();
        s.kind = Stmt::Assign;
        // For an assignment, name holds the operator text, such as "+=", with the target in
        // exprs[0] and the value in exprs[1].
        s.name = std::string(op);
        s.exprs.push_back(std::move(lhs));
        s.exprs.push_back(expr());
        return s;
      }
    }
    if (accept("++")) {
      s.kind = Stmt::Increment;
      s.exprs.push_back(std::move(lhs));
      return s;
    }
    if (accept("--")) {
      s.kind = Stmt::Decrement;
      s.exprs.push_back(std::move(lhs));
      return s;
    }
    if (lhs.kind != Expr::Call) fail(s.line, "expected a statement");
    s.kind = Stmt::CallStmt;
    s.exprs.push_back(std::move(lhs));
    return s;
  }

  Stmt if_statement() {
    Nest nest(*this);
    Stmt s;
    s.kind = Stmt::If;
    s.line = line();
    expect("if");
    s.exprs.push_back(expr());
    s.body = block();
    if (accept("else")) {
      if (is("if")) {
        // An else-if is stored as a lone If inside else_body, the same shape that else { if ... }
        // gives.
        s.else_body.push_back(if_statement());
      } else {
        s.else_body = block();
      }
    }
    return s;
  }

  Stmt statement() {
    Stmt s;
    s.line = line();
    // The reference stays valid after next(), since toks is not resized once parsing starts. The
    // discard and continue branch reads t.text after advancing.
    const Token& t = peek();
    if (t.kind == Token::Ident) {
      static constexpr std::pair<std::string_view, std::string_view> REJECTED[] = {
          {"while", "while loops are not supported"},
          {"loop", "loop statements are not supported"},
          {"switch", "switch statements are not supported"},
          {"continuing", "continuing blocks are not supported"},
          {"const_assert", "const_assert is not supported"}};
      // These words are lexed as identifiers, so "while (x)" would otherwise parse as a call and
      // fail later with a misleading message.
      for (auto [word, message] : REJECTED)
        if (t.text == word) fail(t.line, std::string(message));
      if (t.text == "if") return if_statement();
      if (t.text == "for") {
        next();
        // init and update hold at most one statement and exprs at most one condition. For "for
        // (;;)" all three stay empty.
        s.kind = Stmt::For;
        expect("(");
        if (!is_punct(";")) s.init.push_back(simple_statement());
        expect(";");
        if (!is_punct(";")) s.exprs.push_back(expr());
        expect(";");
        if (!is_punct(")")) s.update.push_back(simple_statement());
        expect(")");
        s.body = block();
        return s;
      }
      if (t.text == "return") {
        next();
        s.kind = Stmt::Return;
        if (!is_punct(";")) s.exprs.push_back(expr());
        expect(";");
        return s;
      }
      if (t.text == "discard" || t.text == "continue") {
        next();
        s.kind = t.text == "discard" ? Stmt::Discard : Stmt::Continue;
        expect(";");
        return s;
      }
      if (t.text == "break") {
        next();
        if (is("if")) fail(s.line, "break-if is not supported");
        s.kind = Stmt::Break;
        expect(";");
        return s;
      }
    }
    if (is_punct("{")) {
      s.kind = Stmt::Block;
      s.body = block();
      return s;
    }
    if (is_punct("@")) fail(s.line, "attributes on statements are not supported");
    // Statements that end in a block have returned by now, so just the simple ones need the ";"
    // that follows.
    s = simple_statement();
    expect(";");
    return s;
  }

  // --- Module scope
  Module module() {
    Module m;
    while (peek().kind != Token::End) {
      if (accept(";")) continue;
      // Line of the first attribute if there is one, otherwise of the keyword. Attributes are read
      // before the kind of declaration is known, then stored by var and fn and refused by struct
      // and const.
      int l = line();
      std::vector<Attr> a = attrs();
      const Token& t = peek();
      if (t.kind != Token::Ident) fail(t.line, "expected a declaration, found '" + t.text + "'");
      if (t.text == "enable" || t.text == "requires" || t.text == "diagnostic")
        fail(t.line, "directive '" + t.text + "' is not supported");
      if (t.text == "alias") fail(t.line, "type aliases are not supported");
      if (t.text == "override") fail(t.line, "override declarations are not supported");
      if (t.text == "const_assert") fail(t.line, "const_assert is not supported");
      if (t.text == "let") fail(t.line, "let declarations at module scope are not supported");
      if (t.text == "struct") {
        if (!a.empty()) fail(l, "attributes on structs are not supported");
        next();
        StructDecl sd;
        sd.line = t.line;
        sd.name = ident();
        expect("{");
        while (!is_punct("}")) {
          Member mem;
          mem.attrs = attrs();
          mem.line = line();
          mem.name = ident();
          expect(":");
          mem.type = type();
          sd.members.push_back(std::move(mem));
          if (!accept(",")) break;
        }
        expect("}");
        m.structs.push_back(std::move(sd));
      } else if (t.text == "var") {
        next();
        GlobalVar g;
        g.attrs = std::move(a);
        g.line = t.line;
        if (accept("<")) {
          // Further names in the list, such as an access mode, are read and dropped, so
          // var<storage, read> reaches the message about storage buffers. Without a "<" the
          // address space keeps its default.
          g.address_space = ident();
          while (accept(",")) ident();
          expect_close_angle();
          if (g.address_space == "storage") fail(g.line, "storage buffers are not supported");
          if (g.address_space != "uniform") fail(g.line, "var<" + g.address_space + "> is not supported");
        }
        g.name = ident();
        if (!accept(":")) fail(line(), "module-scope variables need a type");
        g.type = type();
        if (is_punct("=")) fail(line(), "initialisers on module-scope variables are not supported");
        expect(";");
        m.globals.push_back(std::move(g));
      } else if (t.text == "const") {
        if (!a.empty()) fail(l, "attributes on constants are not supported");
        next();
        ConstDecl c;
        c.line = t.line;
        c.name = ident();
        if (accept(":")) c.type = type();
        expect("=");
        c.value = expr();
        expect(";");
        m.consts.push_back(std::move(c));
      } else if (t.text == "fn") {
        next();
        FnDecl f;
        f.attrs = std::move(a);
        f.line = t.line;
        f.name = ident();
        expect("(");
        while (!is_punct(")")) {
          Param p;
          p.attrs = attrs();
          p.line = line();
          p.name = ident();
          expect(":");
          p.type = type();
          f.params.push_back(std::move(p));
          if (!accept(",")) break;
        }
        expect(")");
        // Attributes come before the return type, as in -> @location(0) vec4<f32>. Without an
        // arrow, ret is left unset.
        if (accept("->")) {
          f.ret_attrs = attrs();
          f.ret = type();
        }
        f.body = block();
        m.fns.push_back(std::move(f));
      } else {
        fail(t.line, "unexpected '" + t.text + "' at module scope");
      }
    }
    return m;
  }
};

}  // namespace

// The whole text is lexed before any parsing, so a bad character near the end is reported ahead of
// a syntax error near the start.
Module parse(std::string_view source) {
  Parser p;
  p.toks = lex(source);
  return p.module();
}

}  // namespace gfx::wgsl_parse
