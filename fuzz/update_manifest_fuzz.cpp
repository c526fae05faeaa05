// libFuzzer target for the update manifest reader: the body comes from the network, so no
// input may crash it, overflow the stack or break what it promises about its results.
//
// Built and run by scripts/fuzz.sh (scripts/fuzz.sh 600 update_manifest); seeds in fuzz/corpus/update_manifest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "update/manifest.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// Strings in the tree are valid UTF-8 and containers stay within the depth bound.
void check_tree(const update::Json& value, int depth) {
  require(depth <= update::kMaxJsonDepth);
  if (const auto* text = std::get_if<std::string>(&value.value)) require(update::valid_utf8(*text));
  if (const auto* items = std::get_if<update::JsonArray>(&value.value)) {
    for (const auto& item : *items) check_tree(item, depth + 1);
  }
  if (const auto* members = std::get_if<update::JsonObject>(&value.value)) {
    for (const auto& [key, member] : *members) {
      require(update::valid_utf8(key));
      check_tree(member, depth + 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t pos = 0;
  if (auto value = update::json_value(text, pos)) {
    require(pos <= text.size());
    check_tree(*value, 0);
  }
  if (auto manifest = update::read_manifest(text)) {
    for (const auto& [platform, entry] : manifest->downloads) {
      for (char c : entry.sha256) require(c < 'A' || c > 'Z');
    }
    for (unsigned char c : update::remove_controls(manifest->notes)) require(c >= 0x20 && c != 0x7F);
  }
  return 0;
}
