/*
 * Turns a small character drawing into colour bytes through a lookup table, then copies each
 * picture pixel into a square block of the output image and saves it. The output side is settled
 * first, as a whole multiple of the picture's side, so the block size divides it exactly and the
 * copy loops stay inside the picture. The success line is printed only after the write has
 * succeeded.
 */
#include "screenshot/icon.hpp"

#include <cstdio>
#include <cstdint>
#include <new>

#include "assets/png.hpp"
#include "base/fatal.hpp"

namespace screenshot {

namespace {

struct Key {
  char key;
  uint8_t r, g, b;
};
constexpr Key kKeys[] = {
    {'S', 116, 178, 235},  // sky
    {'G', 96, 180, 76},    // grass
    {'Y', 255, 214, 64},   // sun
    {'P', 230, 230, 230},  // flag pole
    {'F', 225, 60, 50},    // flag
    {'R', 126, 89, 45},    // roof
    {'W', 166, 120, 66},   // house wall
    {'D', 96, 66, 34},     // door
};

// Each character needs exactly one entry in kKeys. An unknown one would append no pixel and a
// doubled key two, shifting all that follows; a short picture would also have fewer than the 1024
// bytes icon reads.
constexpr const char* kRows[ICON_SIDE] = {
    "SSSSSSSSSSSSSSSS", "SSSSSSSSSSSSSSSS", "SSYYSSSSSSSSSSSS", "SSYYSSSPFFSSSSSS",
    "SSSSSSSPSSSSSSSS", "SSSSSSRRRRRRRSSS", "SSSSSRRRRRRRRRSS", "SSSSSSWWWWWWWSSS",
    "SSSSSSWWWDWWWSSS", "SSSSSSWWWDWWWSSS", "SSSSSSWWWDWWWSSS", "GGGGGGGGGGGGGGGG",
    "GGGGGGGGGGGGGGGG", "GGGGGGGGGGGGGGGG", "GGGGGGGGGGGGGGGG", "GGGGGGGGGGGGGGGG",
};

}  // namespace

std::vector<uint8_t> icon_picture() {
  std::vector<uint8_t> pixels;
  pixels.reserve(ICON_SIDE * ICON_SIDE * 4);
  for (const char* row : kRows) {
    for (int x = 0; x < ICON_SIDE; ++x) {
      for (const Key& k : kKeys) {
        if (k.key != row[x]) continue;
        pixels.insert(pixels.end(), {k.r, k.g, k.b, 255});
      }
    }
  }
  return pixels;
}

// A size of 100 gives scale 6 and side 96. A size of 10 gives scale 0, raised to 1, so icon never
// divides by zero.
uint32_t icon_side(uint32_t size) {
  const uint32_t scale = size / ICON_SIDE;
  return ICON_SIDE * (scale == 0 ? 1 : scale);
}

void icon(const std::string& path, uint32_t size) {
  const std::vector<uint8_t> picture = icon_picture();
  const uint32_t n = icon_side(size);
  const uint32_t scale = n / ICON_SIDE;
  // n is below 2^32, so n * n * 4 may still pass what memory can hold: fail as an
  // allocation would, before anything is written.
  const uint64_t side = n;
  // The limit is divided instead of multiplying the area by 4, because the square of a 32-bit side
  // fits in 64 bits but four times that may not.
  if (side * side > SIZE_MAX / 4) throw std::bad_alloc();
  std::vector<uint8_t> image(static_cast<size_t>(side * side * 4));
  for (uint64_t i = 0; i < side; ++i) {
    // With scale 6, output rows 0 to 5 read picture row 0 and row 95 reads picture row 15.
    const uint8_t* source_row = picture.data() + (i / scale) * ICON_SIDE * 4;
    uint8_t* row = image.data() + i * side * 4;
    for (uint64_t k = 0; k < side; ++k) {
      const uint8_t* source = source_row + (k / scale) * 4;
      row[4 * k] = source[0];
      row[4 * k + 1] = source[1];
      row[4 * k + 2] = source[2];
      row[4 * k + 3] = source[3];
    }
  }
  if (!assets::png::write(path, n, n, image)) base::fatal::fatal("save icon");
  std::printf("icon saved: %s (%ux%u)\n", path.c_str(), n, n);
  std::fflush(stdout);
}

}  // namespace screenshot
