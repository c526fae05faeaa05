#include "assets/png.hpp"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/assert.hpp"
#include "base/file_safety.hpp"

namespace assets::png {

namespace {

// libpng reports errors by longjmp, so nothing here may own a C++ object with a
// destructor between setjmp and the writes.
// Failures are reported as a result; libpng's own messages would only clutter the
// tools' standard error.
void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

bool encode(std::FILE* file, uint32_t width, uint32_t height, const uint8_t* rgba) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t stride = static_cast<size_t>(width) * 4;
  for (uint32_t y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(rgba + stride * y));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write(const std::string& path, uint32_t width, uint32_t height, std::span<const uint8_t> rgba) {
  QV_ASSERT(static_cast<uint64_t>(width) * height * 4 == rgba.size() && "PNG pixels do not match the size");
  // PNG sides are 31-bit; libpng also refuses sides past its own limits, checked in encode.
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return false;
  const std::filesystem::path name = base::file_safety::utf8_path(path);
  std::FILE* file = base::file_safety::open(name, base::file_safety::Access::Write);
  if (file == nullptr) return false;
  bool ok = encode(file, width, height, rgba.data());
  ok = std::fflush(file) == 0 && ok;
  ok = std::ferror(file) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  if (!ok) {
    std::error_code ignored;
    std::filesystem::remove(name, ignored);
  }
  return ok;
}

}  // namespace assets::png
