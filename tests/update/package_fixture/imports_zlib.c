// A DLL that needs zlib1.dll, as the game did while it linked zlib's import library: Wine
// has a zlib1.dll of its own, Windows has none.
#include <zlib.h>

__declspec(dllexport) const char* fixture_zlib_version(void) { return zlibVersion(); }
