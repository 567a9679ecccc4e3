#pragma once
// Decoded images: 8-bit RGBA pixels, rows without padding.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace shell {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// Decodes PNG, ICO or BMP bytes, the format recognised from the content.
std::expected<Image, std::string> decode_image(std::span<const unsigned char> bytes);

}  // namespace shell
