#pragma once
#include <cstdint>

#include "editor/pool.h"

namespace editor {

class Editor;
enum class EditContinue;

// Puts one deleted line (its n bytes at the linear address `source`, CR LF included) on top of
// the stack, dropping the oldest lines until it fits; a line longer than the whole block is
// not kept.
void pushDeleted(platform::Memory& memory, DeleteStackBlock& stack, std::uint32_t source, std::uint32_t n);

// Alt-U: the newest deleted line comes back above the cursor line.
class UndoCommand {
 public:
  explicit UndoCommand(Editor& editor) : e_(editor) {}
  EditContinue UndoDeletedLine();

 private:
  Editor& e_;
};

}  // namespace editor
