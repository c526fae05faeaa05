// tar.exe for a Wine prefix: Windows ships bsdtar as System32\tar.exe and the updater runs
// it by that path as `tar -tf <archive>` and `tar -xf <archive> -C <folder>`; Wine has none.
// This stand-in does what those commands do with the update's zip, no more: the first prints
// every member's name on a line of its own, whatever the name; the second unpacks every
// member (stored or deflated) below the folder, refuses ".." steps, checks each member's
// CRC-32, and exits 0 only when all of it was written. Like the real one, it takes an
// absolute name ("/x", "C:\x") for a relative one below the folder: refusing those is the
// updater's own business. A Unix tar started from Wine would not do: Wine neither waits
// for a Unix child nor reports its exit code.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

uint32_t le(const std::vector<unsigned char>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<size_t>(i)];
  return v;
}

// The name without what makes it absolute: a drive and the leading separators.
std::string relative_name(std::string name) {
  if (name.size() >= 2 && name[1] == ':') name.erase(0, 2);
  name.erase(0, name.find_first_not_of("/\\"));
  return name;
}

bool safe_name(const std::string& name) {
  if (name.empty() || name.find(':') != std::string::npos) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

bool inflate_raw(const unsigned char* in, size_t in_size, std::vector<unsigned char>& out) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  z.next_in = const_cast<unsigned char*>(in);
  z.avail_in = static_cast<uInt>(in_size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&z, Z_FINISH);
  const bool whole = result == Z_STREAM_END && z.avail_out == 0;
  inflateEnd(&z);
  return whole;
}

int fail(const char* why) {
  std::fprintf(stderr, "tar: %s\n", why);
  return 1;
}

}  // namespace

// wmain: the paths come as UTF-16, as the updater gave them (main's own are in the ANSI
// code page, which cannot hold every folder name).
int wmain(int argc, wchar_t** argv) {
  std::wstring archive, folder;
  bool list = false;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::wstring flag = argv[i];
    if (flag == L"-xf") archive = argv[++i];
    else if (flag == L"-tf") archive = argv[++i], list = true;
    else if (flag == L"-C") folder = argv[++i];
  }
  if (archive.empty() || (folder.empty() && !list)) return fail("usage: tar -tf ARCHIVE | -xf ARCHIVE -C FOLDER");
  std::ifstream file(fs::path(archive), std::ios::binary);
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (b.size() < 22) return fail("not a zip archive");
  // The end record, found from the back (a comment may follow it).
  size_t end = b.size() - 22;
  while (le(b, end, 4) != 0x06054b50) {
    if (end == 0 || b.size() - end > 22 + 65535) return fail("no zip end record");
    --end;
  }
  const uint32_t count = le(b, end + 10, 2);
  size_t at = le(b, end + 16, 4);
  const fs::path root(folder);
  for (uint32_t n = 0; n < count; ++n) {
    if (at + 46 > b.size() || le(b, at, 4) != 0x02014b50) return fail("damaged central directory");
    const uint32_t method = le(b, at + 10, 2), crc = le(b, at + 16, 4);
    const uint32_t packed = le(b, at + 20, 4), size = le(b, at + 24, 4);
    const uint32_t name_length = le(b, at + 28, 2), extra = le(b, at + 30, 2), comment = le(b, at + 32, 2);
    const uint32_t local = le(b, at + 42, 4);
    if (at + 46 + name_length > b.size()) return fail("damaged central directory");
    std::string name(reinterpret_cast<const char*>(&b[at + 46]), name_length);
    at += 46 + name_length + extra + comment;
    if (list) {
      std::printf("%s\n", name.c_str());
      continue;
    }
    name = relative_name(name);
    if (!safe_name(name)) return fail("a member's name leads outside the folder");
    // Zip names are UTF-8 (the archives made here set no other code page).
    const fs::path target = root / fs::path(std::u8string(name.begin(), name.end()));
    std::error_code error;
    if (name.back() == '/') {
      fs::create_directories(target, error);
      if (error) return fail("cannot make a folder");
      continue;
    }
    if (local + 30 > b.size() || le(b, local, 4) != 0x04034b50) return fail("damaged member header");
    const size_t data = local + 30 + le(b, local + 26, 2) + le(b, local + 28, 2);
    if (data + packed > b.size()) return fail("member past the archive's end");
    std::vector<unsigned char> out(size);
    if (method == 0 && packed == size) std::copy(b.begin() + static_cast<long>(data), b.begin() + static_cast<long>(data + size), out.begin());
    else if (method != 8 || !inflate_raw(&b[data], packed, out)) return fail("cannot unpack a member");
    if (crc32(0, out.data(), static_cast<uInt>(out.size())) != crc) return fail("a member's CRC-32 differs");
    fs::create_directories(target.parent_path(), error);
    std::ofstream written(target, std::ios::binary);
    written.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    written.close();
    if (!written) return fail("cannot write a member");
  }
  return 0;
}
