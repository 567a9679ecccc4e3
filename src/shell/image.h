#pragma once
// Decoded images: 8-bit RGBA pixels, rows without padding.
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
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

// An encoded image that is decoded the first time it is asked for: a large
// icon that nothing shows costs nothing. Copies share the decoded pixels.
class LazyImage {
 public:
  // `encoded` must outlive every copy (compiled-in data does).
  explicit LazyImage(std::span<const unsigned char> encoded);
  // The pixels, or why they cannot be decoded; decodes once, any thread.
  const std::expected<Image, std::string>& get() const;

 private:
  struct State {
    std::span<const unsigned char> encoded;
    std::once_flag once;
    std::expected<Image, std::string> image = std::unexpected(std::string());
  };
  std::shared_ptr<State> state_;
};

}  // namespace shell
