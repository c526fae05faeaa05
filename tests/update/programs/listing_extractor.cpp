// An extractor for the updater's listing check: `-tf FILE` prints FILE's bytes as they are,
// as the archive's listing (CR LF line ends and all, as Windows' tar prints them), and
// `-xf ARCHIVE -C FOLDER` leaves a file "unpacked" in FOLDER and exits 0. It unpacks
// whatever it listed without complaint, so only the updater's own check can refuse.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);  // no CR put before each line feed
#endif
  if (argc == 3 && std::strcmp(argv[1], "-tf") == 0) {
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) return 1;
    const std::string listing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::fwrite(listing.data(), 1, listing.size(), stdout) == listing.size() ? 0 : 1;
  }
  if (argc == 5 && std::strcmp(argv[1], "-xf") == 0 && std::strcmp(argv[3], "-C") == 0) {
    std::ofstream out(std::string(argv[4]) + "/unpacked", std::ios::binary);
    out << "unpacked";
    return out ? 0 : 1;
  }
  return 2;
}
