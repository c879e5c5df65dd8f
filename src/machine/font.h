#pragma once
#include <array>
#include <cstdint>

namespace platform {

// Code page 437 in 8 x 9 cells: glyph n at byte 9n, byte k is scan line k (top first), bit 7 leftmost.
extern const std::array<std::uint8_t, 2304> kFont8x9;

}  // namespace platform
