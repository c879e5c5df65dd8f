// The stack of deleted lines, shared by the four buffers: Alt-D and F9 push, Alt-U pops.
#include "editor/delstack.h"

#include <cstring>

#include "editor/blocks.h"

namespace editor {

void pushDeleted(platform::Memory& memory, DeleteStackBlock& stack, std::uint32_t source, std::uint32_t n) {
  const std::uint32_t room = std::uint32_t{stack.stackSize} * 16;
  if (n > room || n == 0) return;
  const std::uint32_t base = platform::Memory::Linear(stack.stackBase, 0);
  std::uint32_t used = stack.stackUsed;
  if (used + n > room) {
    // The oldest lines go, whole, until the new one fits.
    const std::uint8_t* bytes = memory.At(base);
    std::uint32_t drop = 0;
    while (used - drop + n > room) {
      const void* lf = std::memchr(bytes + drop, kLf, used - drop);
      drop = lf ? static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(lf) - bytes) + 1 : used;
    }
    memory.Move(base, base + drop, used - drop);
    used -= drop;
  }
  memory.Move(base + used, source, n);
  stack.stackUsed = static_cast<std::uint16_t>(used + n);
}

EditContinue UndoDeletedLine(EditSession& s) {
  DeleteStackBlock& stack = s.pool.deleteStack();
  if (stack.stackUsed == 0) {
    s.message.ShowEditMessage("Delete Stack Empty");
    s.services.clock.RefusalBeep();
    return EditContinue::EditKeys;
  }
  // The newest line starts after the LF that ends the one before it.
  const std::uint32_t base = platform::Memory::Linear(stack.stackBase, 0);
  const std::uint8_t* bytes = s.services.computer.machine.memory().At(base);
  std::uint32_t start = stack.stackUsed - 1u;
  while (start > 0 && bytes[start - 1] != kLf) --start;
  const std::uint32_t n = stack.stackUsed - start;
  const int b = s.ActiveBuffer();
  EditBuffer& r = s.Active();
  if (!s.pool.insertText(b, r.cursorLinePos, base + start, n)) return EditContinue::EditKeys;
  stack.stackUsed = static_cast<std::uint16_t>(start);
  r.modified = 1;
  s.message.ShowEditMessage("");
  return LineAddedAtCursor(s);
}

}  // namespace editor
