// Writes 8-bit RGB pictures as PNG files, compressed only by copies of runs and of the row
// above (deflate's fixed codes): enough for window pictures, and no compression library to carry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

// rgb: height rows of width pixels, three bytes each, top row first. False if the file cannot
// be written.
bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb);

}  // namespace ui
