// The block commands' plans: pure functions of a text, its block and the room there is.
#include "editor/block_plan.h"

#include <cstring>

#include "editor/pool.h"

namespace editor {

LineSpan LineAt(std::span<const std::uint8_t> text, std::uint32_t pos) {
  if (pos >= text.size()) return {0, true};
  const void* lf = std::memchr(text.data() + pos, kLf, text.size() - pos);
  if (lf == nullptr) return {static_cast<std::uint32_t>(text.size() - pos), true};
  return {static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(lf) - text.data()) + 1 - pos, false};
}

void Removal::Count(std::uint32_t line, std::uint32_t length) {
  if (line >= cursorLine) return;
  beforeCursor += length;
  if (line < topLine) {
    beforeTop += length;
    ++linesAboveTop;
  } else {
    ++linesBetween;
  }
}

BlockPlan PlanCopy(const BlockLines& block, std::uint32_t room, std::uint32_t lineRoom) {
  BlockPlan plan;
  for (std::uint32_t n = block.first; n <= block.last && !plan.addCrLf; ++n) {
    ++plan.looked;
    const LineSpan line = LineAt(block.text, block.start + plan.bytes);
    if (plan.bytes + line.length + (line.last ? 1 : 0) > room || plan.lines + 1 > lineRoom) {
      plan.full = true;
      break;
    }
    plan.bytes += line.length;
    ++plan.lines;
    plan.addCrLf = line.last;
  }
  return plan;
}

BlockPlan PlanMove(const BlockLines& block, MoveTarget target, std::uint32_t sourceRoom, std::uint32_t targetRoom,
                   std::uint32_t lineRoom, Removal view) {
  BlockPlan plan;
  plan.removal = view;
  const bool other = target == MoveTarget::OtherBuffer;
  for (std::uint32_t n = block.first; n <= block.last; ++n) {
    ++plan.looked;
    LineSpan line = LineAt(block.text, block.start + plan.bytes);
    if (line.last) {
      // Between two buffers the lines before it have left the source first.
      const std::uint32_t freed = other ? plan.bytes : 0;
      if (sourceRoom + freed < 2) {
        plan.full = true;
        break;
      }
      plan.addCrLf = true;
      line.length += 1;  // the end marker stays; the line gets CR LF
    }
    const bool fits = other ? plan.bytes + line.length <= targetRoom && plan.lines + 1 <= lineRoom
                            : line.length <= sourceRoom - (plan.addCrLf ? 2 : 0);
    if (!fits) {
      plan.full = true;
      break;
    }
    if (target != MoveTarget::BeforeBlock) plan.removal.Count(n, line.length);
    plan.bytes += line.length;
    ++plan.lines;
    if (line.last) {
      plan.lastLength = line.length;
      break;
    }
  }
  return plan;
}

BlockPlan PlanDelete(const BlockLines& block, Removal view) {
  BlockPlan plan;
  plan.removal = view;
  for (std::uint32_t n = block.first; n <= block.last; ++n) {
    ++plan.looked;
    const LineSpan line = LineAt(block.text, block.start + plan.bytes);
    if (line.last) {
      plan.addCrLf = true;
      break;
    }
    plan.removal.Count(n, line.length);
    plan.bytes += line.length;
    ++plan.lines;
  }
  return plan;
}

}  // namespace editor
