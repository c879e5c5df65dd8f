#pragma once
#include <cstdint>

namespace editor {

// The marked block: a range of whole lines of one buffer.
struct BlockMark {
  std::uint16_t markBuffer = 0;  // 1-4; 0: no block
  std::uint16_t markFirst = 0;
  std::uint16_t markLast = 0;    // 0 while only the first mark is set
};

}  // namespace editor
