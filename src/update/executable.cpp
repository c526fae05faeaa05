#include "update/executable.hpp"

#include <fstream>
#include <vector>

namespace update {

namespace {

// A little-endian field of `bytes` bytes at `at`; nothing when the head is shorter.
bool field(std::span<const uint8_t> head, size_t at, int bytes, uint32_t& value) {
  if (at > head.size() || head.size() - at < static_cast<size_t>(bytes)) return false;
  value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | head[at + static_cast<size_t>(i)];
  return true;
}

bool is_linux_program(std::span<const uint8_t> head) {
  constexpr uint8_t ELF_CLASS_64 = 2, ELF_LITTLE_ENDIAN = 1, ELF_VERSION = 1;
  constexpr uint32_t EXECUTABLE = 2, POSITION_INDEPENDENT = 3, X86_64 = 62;
  if (head.size() < 64) return false;  // the whole 64-bit file header
  if (head[0] != 0x7f || head[1] != 'E' || head[2] != 'L' || head[3] != 'F') return false;
  if (head[4] != ELF_CLASS_64 || head[5] != ELF_LITTLE_ENDIAN || head[6] != ELF_VERSION) return false;
  uint32_t type = 0, machine = 0, version = 0;
  field(head, 16, 2, type);
  field(head, 18, 2, machine);
  field(head, 20, 4, version);
  // A shared library has the position-independent type too; it would not start either, but
  // an archive that puts one in the program's place is a broken build, not an attack.
  return (type == EXECUTABLE || type == POSITION_INDEPENDENT) && machine == X86_64 && version == ELF_VERSION;
}

bool is_windows_program(std::span<const uint8_t> head) {
  constexpr uint32_t AMD64 = 0x8664, PE32_PLUS = 0x20b, GUI = 2, CONSOLE = 3;
  constexpr uint32_t EXECUTABLE_IMAGE = 0x0002, DLL = 0x2000;
  if (head.size() < 64 || head[0] != 'M' || head[1] != 'Z') return false;
  uint32_t pe = 0;
  field(head, 0x3c, 4, pe);
  uint32_t signature = 0, machine = 0, optional_size = 0, characteristics = 0, magic = 0, subsystem = 0;
  // The optional header's subsystem field sits 68 bytes into it.
  if (!field(head, pe, 4, signature) || signature != 0x00004550) return false;  // "PE\0\0"
  if (!field(head, size_t{pe} + 4, 2, machine) || !field(head, size_t{pe} + 20, 2, optional_size) ||
      !field(head, size_t{pe} + 22, 2, characteristics) || !field(head, size_t{pe} + 24, 2, magic) ||
      !field(head, size_t{pe} + 24 + 68, 2, subsystem)) {
    return false;
  }
  return machine == AMD64 && optional_size >= 70 && (characteristics & EXECUTABLE_IMAGE) && !(characteristics & DLL) &&
         magic == PE32_PLUS && (subsystem == GUI || subsystem == CONSOLE);
}

}  // namespace

bool is_program_for(Platform platform, std::span<const uint8_t> head) {
  if (head.size() > HEADER_BYTES) head = head.first(HEADER_BYTES);
  return platform == Platform::Linux64 ? is_linux_program(head) : is_windows_program(head);
}

bool file_is_program_for(Platform platform, const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<uint8_t> head(HEADER_BYTES);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  if (in.bad()) return false;
  head.resize(static_cast<size_t>(in.gcount()));
  return is_program_for(platform, head);
}

}  // namespace update
