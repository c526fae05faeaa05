// update_install.exe ARCHIVE EXE: installs a downloaded update archive over EXE by the
// updater's own steps after the download (the private working folder, the system's tar,
// the pick of the largest file and the check of its header, the swap that keeps EXE's old
// file as <stem>_old.exe), and prints the member it took. update_install.exe --cleanup EXE: what the next start
// does, removing the old file. For the package test under Wine: the archive is the one
// `scripts/windows.sh package` makes.
#include <cstdio>
#include <filesystem>
#include <string>

#include "update/swap.hpp"

namespace fs = std::filesystem;

namespace {

int fail(const char* step) {
  std::fprintf(stderr, "update_install: %s failed\n", step);
  return 1;
}

}  // namespace

// wmain: the paths come as UTF-16 (main's own are in the ANSI code page).
int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"--cleanup") {
    update::cleanup_old_exe(fs::path(argv[2]));
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: update_install ARCHIVE EXE | --cleanup EXE\n");
    return 2;
  }
  const fs::path archive(argv[1]), exe(argv[2]);
  std::error_code error;
  const auto folder = update::make_working_folder(fs::temp_directory_path(error));
  if (!folder) return fail("making the working folder");
  int status = 0;
  if (const auto chosen = update::install_archive(archive, *folder, exe); !chosen) {
    status = fail("the unpack, the pick or the swap");
  } else {
    const std::u8string name = chosen->generic_u8string();
    std::printf("installed %s\n", reinterpret_cast<const char*>(name.c_str()));
  }
  update::remove_working_folder(*folder);
  return status;
}
