// PNG files of 8-bit RGBA pixels, rows from the top (the atlas, the icon, screenshots).
#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace assets::png {

// Writes width x height pixels of R, G, B, A bytes to the file that path, UTF-8 text,
// names. Returns false when the file cannot be written or the size is unusable (zero, or
// beyond what PNG allows); no partial file is left behind then. rgba must hold exactly
// width * height * 4 bytes.
bool write(const std::string& path, uint32_t width, uint32_t height, std::span<const uint8_t> rgba);

}  // namespace assets::png
