#pragma once
#include <cstdint>

#include "editor/edit_session.h"
#include "editor/pool.h"

namespace editor {

// Puts one deleted line (its n bytes at the linear address `source`, CR LF included) on top of
// the stack, dropping the oldest lines until it fits; a line longer than the whole block is
// not kept.
void pushDeleted(platform::Memory& memory, DeleteStackBlock& stack, std::uint32_t source, std::uint32_t n);

// Alt-U: the newest deleted line comes back above the cursor line.
EditContinue UndoDeletedLine(EditSession& s);

}  // namespace editor
