/*
 * Reads a JSON text into a Manifest with a small recursive reader. The reading functions share the
 * text and a position, which each moves past what it consumed; value_at picks a reader by the next
 * character, and array_at and object_at call it back for their contents. A failure is an empty
 * optional passed straight up, with the position left wherever reading stopped, so nothing may
 * read on after one. read_manifest accepts a body holding exactly one object and copies the keys
 * it knows, of which only the version is required.
 */
#include "update/manifest.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/num.hpp"

namespace update {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skip_space(std::string_view text, size_t& pos) {
  while (pos < text.size() && is_space(text[pos])) ++pos;
}

}  // namespace

// Rebuilds each code point from its bytes and checks the result. E2 82 AC gives 0x2, then 0x82,
// then 0x20AC, which is at least 0x800 and so valid for three bytes. Empty text is valid.
bool valid_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    int extra = 0;
    uint32_t code = 0, least = 0;
    // Starts at C2 because C0 and C1 could only begin an overlong form of an ASCII character.
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, code = lead & 0x07, least = 0x10000;
    } else {
      return false;
    }
    // The lead byte counts in text.size() - i, so equality already means that one byte is missing.
    if (text.size() - i <= static_cast<size_t>(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 gives 0, under 0x800), surrogates (ED A0 80 gives 0xD800)
    // and values past the end of Unicode (F4 90 80 80 gives 0x110000).
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

namespace {

// Covers code points up to 0xFFFF, all that four hexadecimal digits can give; the caller filters
// out surrogates first. 0xE9 becomes C3 A9.
void append_utf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Four bytes as a hexadecimal number; a leading "+" is accepted in place of one digit.
std::optional<uint32_t> hex4(std::string_view digits) {
  // Reads digits[0] unchecked, so the text must not be empty; json_string passes exactly four
  // bytes. "+041" gives 0x41.
  size_t i = digits[0] == '+' ? 1 : 0;
  if (i == digits.size()) return std::nullopt;
  uint32_t value = 0;
  for (; i < digits.size(); ++i) {
    const char c = digits[i];
    uint32_t nibble;
    if (c >= '0' && c <= '9') nibble = c - '0';
    else if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') nibble = c - 'A' + 10;
    else return std::nullopt;
    value = value * 16 + nibble;
  }
  return value;
}

// Whether a number the converter found out of range was too large (rather than too small):
// the decimal magnitude of its first non-zero digit, shifted by the exponent.
bool overflows(std::string_view run) {
  size_t i = (run[0] == '+' || run[0] == '-') ? 1 : 0;
  // Counts the digits before the point from the first non-zero one, or minus the zeros between the
  // point and that digit. "1e400" gives 1 + 400, above 0, so too large; "0.001e-400" gives -2 -
  // 400, so too small.
  int64_t magnitude = 0;
  bool seen_point = false, seen_digit = false;
  for (; i < run.size() && run[i] != 'e' && run[i] != 'E'; ++i) {
    if (run[i] == '.') {
      seen_point = true;
    } else if (!seen_digit && run[i] == '0') {
      if (seen_point) --magnitude;
    } else if (!seen_digit) {
      seen_digit = true;
      if (!seen_point) magnitude = 1;
    } else if (!seen_point) {
      ++magnitude;
    }
  }
  int64_t exponent = 0;
  bool negative = false;
  if (i < run.size()) {
    ++i;
    if (i < run.size() && (run[i] == '+' || run[i] == '-')) negative = run[i++] == '-';
    // The exponent stops growing at a billion, so a very long one cannot overflow the sum.
    for (; i < run.size(); ++i) exponent = std::min<int64_t>(exponent * 10 + (run[i] - '0'), 1'000'000'000);
  }
  return magnitude + (negative ? -exponent : exponent) > 0;
}

// Takes the longest run of number characters and requires all of it to convert. It is looser than
// JSON, since a leading plus or a leading zero passes. A character that starts no value gives an
// empty run, which is how value_at refuses it.
std::optional<double> json_number(std::string_view text, size_t& pos) {
  const size_t start = pos;
  auto in_run = [](char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
  };
  while (pos < text.size() && in_run(text[pos])) ++pos;
  std::string_view run = text.substr(start, pos - start);
  if (run.empty()) return std::nullopt;
  // The converter takes a minus sign only; a plus is allowed once, before the digits.
  std::string_view digits = run;
  if (digits[0] == '+') {
    digits.remove_prefix(1);
    if (digits.empty() || digits[0] == '+' || digits[0] == '-') return std::nullopt;
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Catches runs such as "1-2", where the converter stops at the second sign.
  if (end != digits.data() + digits.size()) return std::nullopt;
  // from_chars leaves value untouched when out of range, so the result is chosen here: infinity
  // for too large, zero for too small, with the sign kept.
  if (error == std::errc::result_out_of_range) {
    const bool minus = digits[0] == '-';
    const double limit = overflows(run) ? std::numeric_limits<double>::infinity() : 0.0;
    return minus ? -limit : limit;
  }
  if (error != std::errc()) return std::nullopt;
  return value;
}

// Does not look at what follows the word: "truex" leaves the "x", which the enclosing array,
// object or read_manifest then refuses. pos must not lie past the end of text, or substr throws.
bool literal(std::string_view text, size_t& pos, std::string_view word) {
  if (text.substr(pos, word.size()) != word) return false;
  pos += word.size();
  return true;
}

// Declared ahead because arrays and objects read their contents through it while it calls them.
std::optional<Json> value_at(std::string_view text, size_t& pos, int depth);

std::optional<Json> array_at(std::string_view text, size_t& pos, int depth) {
  ++pos;  // "["
  JsonArray items;
  skip_space(text, pos);
  // The empty array is handled only here. After a comma a value must follow, so "[1,]" fails when
  // value_at meets the bracket.
  if (pos < text.size() && text[pos] == ']') {
    ++pos;
    return Json{std::move(items)};
  }
  for (;;) {
    auto item = value_at(text, pos, depth);
    if (!item) return std::nullopt;
    items.push_back(std::move(*item));
    skip_space(text, pos);
    if (pos >= text.size()) return std::nullopt;
    const char next = text[pos++];
    if (next == ']') return Json{std::move(items)};
    if (next != ',') return std::nullopt;
  }
}

std::optional<Json> object_at(std::string_view text, size_t& pos, int depth) {
  ++pos;  // "{"
  JsonObject members;
  skip_space(text, pos);
  if (pos < text.size() && text[pos] == '}') {
    ++pos;
    return Json{std::move(members)};
  }
  for (;;) {
    skip_space(text, pos);
    auto key = json_string(text, pos);
    if (!key) return std::nullopt;
    skip_space(text, pos);
    if (pos >= text.size() || text[pos] != ':') return std::nullopt;
    ++pos;
    auto member = value_at(text, pos, depth);
    if (!member) return std::nullopt;
    // Members keep their order and repeated keys are all stored; Json::find returns the first.
    members.push_back(JsonMember{std::move(*key), std::move(*member)});
    skip_space(text, pos);
    if (pos >= text.size()) return std::nullopt;
    const char next = text[pos++];
    if (next == '}') return Json{std::move(members)};
    if (next != ',') return std::nullopt;
  }
}

// depth is the number of arrays and objects already open around this value. Refusing a new one at
// kMaxJsonDepth bounds the recursion, and with it the stack a deeply nested text can use.
std::optional<Json> value_at(std::string_view text, size_t& pos, int depth) {
  skip_space(text, pos);
  if (pos >= text.size()) return std::nullopt;
  switch (text[pos]) {
    case '"': {
      auto text_value = json_string(text, pos);
      if (!text_value) return std::nullopt;
      return Json{std::move(*text_value)};
    }
    case '[':
      if (depth >= kMaxJsonDepth) return std::nullopt;
      return array_at(text, pos, depth + 1);
    case '{':
      if (depth >= kMaxJsonDepth) return std::nullopt;
      return object_at(text, pos, depth + 1);
    case 't':
      if (!literal(text, pos, "true")) return std::nullopt;
      return Json{true};
    case 'f':
      if (!literal(text, pos, "false")) return std::nullopt;
      return Json{false};
    case 'n':
      if (!literal(text, pos, "null")) return std::nullopt;
      return Json{Json::Null{}};
    default: {
      auto number = json_number(text, pos);
      if (!number) return std::nullopt;
      return Json{*number};
    }
  }
}

std::string lower_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

// Returns null for a value that is no object as well as for a missing key, so callers need not
// check the kind first. The pointer leads into this Json and lasts only as long as the object
// stays alive and unchanged.
const Json* Json::find(std::string_view key) const {
  const auto* members = std::get_if<JsonObject>(&value);
  if (!members) return nullptr;
  for (const auto& [name, member] : *members) {
    if (name == key) return &member;
  }
  return nullptr;
}

// Reads one value and leaves pos right after it; whether anything may follow is for the caller to
// decide.
std::optional<Json> json_value(std::string_view text, size_t& pos) { return value_at(text, pos, 0); }

// Expects pos on the opening quote and leaves it after the closing one. Line breaks and other raw
// control characters inside the string are accepted as they are.
std::optional<std::string> json_string(std::string_view text, size_t& pos) {
  if (pos >= text.size() || text[pos] != '"') return std::nullopt;
  ++pos;
  std::string out;
  while (pos < text.size()) {
    const char c = text[pos++];
    if (c == '"') {
      // Checked once the string is complete, because bytes are copied singly and a character may
      // span several of them.
      if (!valid_utf8(out)) return std::nullopt;
      return out;
    }
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (pos >= text.size()) return std::nullopt;
    switch (text[pos++]) {
      case '"': out.push_back('"'); break;
      case '/': out.push_back('/'); break;
      case '\\': out.push_back('\\'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        // pos never exceeds text.size(), so the subtraction cannot wrap, and the test assures hex4
        // of its four bytes.
        if (text.size() - pos < 4) return std::nullopt;
        const auto code = hex4(text.substr(pos, 4));
        if (!code) return std::nullopt;
        pos += 4;
        // A lone half of a surrogate pair has no UTF-8 form; each half becomes "?".
        if (*code >= 0xD800 && *code <= 0xDFFF) out.push_back('?');
        else append_utf8(out, *code);
        break;
      }
      // Escapes not listed above, "\b" and "\f" included, fail the whole string.
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<Manifest> read_manifest(std::string_view body) {
  size_t pos = 0;
  auto document = json_value(body, pos);
  if (!document) return std::nullopt;
  skip_space(body, pos);
  // Only white space may follow the object; any other trailing text makes the body invalid.
  if (pos != body.size()) return std::nullopt;
  const auto* members = std::get_if<JsonObject>(&document->value);
  if (!members || members->empty()) return std::nullopt;

  Manifest manifest;
  const Json* version = document->find("version");
  if (!version || !std::holds_alternative<std::string>(version->value)) return std::nullopt;
  manifest.version = std::get<std::string>(version->value);
  if (const Json* protocol = document->find("protocol")) {
    // A protocol of another type is ignored and leaves the field at its default, unlike a bad
    // version, which fails the manifest. notes is treated the same way.
    if (const auto* number = std::get_if<double>(&protocol->value)) manifest.protocol = base::num::trunc_u32(*number);
  }
  if (const Json* notes = document->find("notes")) {
    if (const auto* text = std::get_if<std::string>(&notes->value)) manifest.notes = *text;
  }
  if (const Json* downloads = document->find("downloads")) {
    if (const auto* platforms = std::get_if<JsonObject>(&downloads->value)) {
      for (const auto& [platform, entry] : *platforms) {
        const Json* url = entry.find("url");
        const Json* sha256 = entry.find("sha256");
        // An entry without both texts is skipped alone, so one malformed platform does not cost
        // the others their downloads.
        if (!url || !sha256) continue;
        const auto* url_text = std::get_if<std::string>(&url->value);
        const auto* sha256_text = std::get_if<std::string>(&sha256->value);
        if (!url_text || !sha256_text) continue;
        // Lower-cased so that the hash can be compared directly with the lower-case digest that
        // download_file returns.
        manifest.downloads.emplace_back(platform, DownloadEntry{*url_text, lower_case(*sha256_text)});
      }
    }
  }
  return manifest;
}

// Drops control characters, including tabs and line breaks, and keeps the rest byte for byte. An
// escape sequence loses only its ESC byte: ESC "[31m" leaves "[31m" as plain text.
std::string remove_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if (byte < 0x20 || byte == 0x7F) continue;
    // U+0080..U+009F, encoded as C2 80..C2 9F: the 8-bit escape and CSI live here.
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<uint8_t>(text[i + 1]);
      // C2 85 is dropped as a pair, while C2 A9 is kept. Dropping only one of the two bytes would
      // leave broken UTF-8 behind.
      if (next >= 0x80 && next <= 0x9F) {
        ++i;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace update
