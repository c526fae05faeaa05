// The update manifest: a small JSON reader of its own (standard JSON plus a few liberal
// forms, no \b or \f escapes) and the manifest fields read from its tree. Pure functions of
// the text; the body comes from the network, so nesting is bounded to keep the stack safe.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace update {

// Containers nested deeper than this make the document unreadable; the manifest itself
// nests three levels, and each level is one frame of recursion on the check thread.
inline constexpr int kMaxJsonDepth = 32;

struct Json;
struct JsonMember;
using JsonArray = std::vector<Json>;
using JsonObject = std::vector<JsonMember>;  // document order, duplicates kept

struct Json {
  struct Null {
    bool operator==(const Null&) const = default;
  };
  // Null, Bool, Number, String (valid UTF-8), Array, Object: in this order.
  std::variant<Null, bool, double, std::string, JsonArray, JsonObject> value;

  // The first member with this key; none when this is not an object or the key is missing.
  const Json* find(std::string_view key) const;
};

struct JsonMember {
  std::string key;
  Json value;
};

// One value at pos, after optional whitespace; pos ends just past it. Nothing on a syntax
// error or when containers nest deeper than kMaxJsonDepth (pos is then unspecified).
std::optional<Json> json_value(std::string_view text, size_t& pos);
// A string; the byte at pos must be the opening double quote. pos ends past the closing one.
std::optional<std::string> json_string(std::string_view text, size_t& pos);

struct DownloadEntry {
  std::string url;
  std::string sha256;  // hexadecimal digest, lower-cased when read
  bool operator==(const DownloadEntry&) const = default;
};

struct Manifest {
  std::string version;  // as written
  uint32_t protocol = 0;
  std::vector<std::pair<std::string, DownloadEntry>> downloads;  // (platform, entry), document order
  std::string notes;
};

// The whole response body: one object, then only whitespace. Nothing when the document is
// unusable (bad JSON, not an object, no string "version").
std::optional<Manifest> read_manifest(std::string_view body);

// Strict UTF-8: no overlong forms, no encoded surrogates, nothing past U+10FFFF.
bool valid_utf8(std::string_view text);

// The text with every control character (C0, DEL and the C1 range) removed, so notes from
// the server cannot move the cursor or recolour the terminal they are printed to.
std::string remove_controls(std::string_view text);

}  // namespace update
