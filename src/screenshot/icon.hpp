// The --icon tool: the program's 16 x 16 icon picture, enlarged by an integer factor with
// nearest-neighbour blocks and written as a PNG. Runs on the calling thread, no window.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace screenshot {

constexpr int ICON_SIDE = 16;

// The picture's R, G, B, A bytes, rows from the top (alpha always 255).
std::vector<uint8_t> icon_picture();
// The output side for a requested size: size rounded down to a multiple of 16, at least 16.
uint32_t icon_side(uint32_t size);
// Writes the icon and prints "icon saved: <path> (<n>x<n>)"; a file that cannot be written
// ends the program with "save icon" and nothing on standard output.
void icon(const std::string& path, uint32_t size);

}  // namespace screenshot
