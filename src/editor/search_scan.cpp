#include "editor/search_scan.h"

#include <algorithm>

namespace editor {

Pattern PatternOf(std::span<const std::uint8_t> text) {
  Pattern pattern;
  pattern.length = static_cast<std::uint32_t>(std::min(text.size(), pattern.bytes.size()));
  for (std::uint32_t i = 0; i < pattern.length; ++i) pattern.bytes[i] = Upper(text[i]);
  return pattern;
}

}  // namespace editor
