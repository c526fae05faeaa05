// Keeps Mesa's driver in memory for the whole test process. SDL unloads its EGL library
// when a test's video subsystem shuts down, and Mesa then unloads its driver and the
// libraries the driver pulled in; the leak check at exit finds the driver's own lasting
// allocations with frames in no module, which no suppression by library name can match.
// Held here, they keep their names, scripts/lsan.supp matches them, and a leak of our
// own still shows (the leak canary test proves that).
#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <string>

namespace {

// Every DRI driver of a Mesa build is one file under many names, so holding one name
// holds whichever the context loads.
std::string driver_folder() {
  if (const char* path = std::getenv("LIBGL_DRIVERS_PATH"); path && *path) {
    std::string first = path;
    return first.substr(0, first.find(':'));
  }
  // The drivers sit in dri/ beside Mesa's EGL vendor library, whatever the multiarch folder.
  void* vendor = dlopen("libEGL_mesa.so.0", RTLD_NOW | RTLD_NODELETE);
  if (!vendor) return {};
  link_map* map = nullptr;
  if (dlinfo(vendor, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
  std::string library = map->l_name;
  return library.substr(0, library.rfind('/')) + "/dri";
}

const bool gl_driver_pinned = [] {
  const std::string folder = driver_folder();
  return !folder.empty() && dlopen((folder + "/swrast_dri.so").c_str(), RTLD_NOW | RTLD_NODELETE) != nullptr;
}();

}  // namespace
