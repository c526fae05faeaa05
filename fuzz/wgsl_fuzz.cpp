// Any text given to the WGSL translator must come back as GLSL or as an error line:
// an exception, a crash, a hang or runaway memory here is a fault in the translator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "gfx/wgsl.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view source(reinterpret_cast<const char*>(data), size);
  for (bool remap_depth : {false, true}) {
    gfx::wgsl::Translation result = gfx::wgsl::translate(source, {.remap_depth = remap_depth});
    if (auto* error = std::get_if<gfx::wgsl::Error>(&result)) {
      if (error->message.empty() || error->line < 1) std::abort();
      continue;
    }
    for (const gfx::wgsl::EntryPoint& ep : std::get<std::vector<gfx::wgsl::EntryPoint>>(result))
      if (ep.glsl.find("void main()") == std::string::npos) std::abort();
  }
  return 0;
}
