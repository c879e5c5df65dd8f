#pragma once
#include <cstdint>

#include "editor/block_mark.h"
#include "editor/edit_session.h"

namespace editor {

// How the marked block follows a line inserted before line L, or line L deleted, in buffer b.
void LineInsertedAt(BlockMark& mark, int b, std::uint32_t line);
void LineDeletedAt(BlockMark& mark, int b, std::uint32_t line);

// The marked block and whole-line commands: F8, Alt-C, Alt-M, F9, Alt-G and F6, Alt-I, Alt-D.
EditContinue MarkBlock(EditSession& s);
EditContinue CopyBlock(EditSession& s);
EditContinue MoveBlock(EditSession& s);
EditContinue DeleteBlock(EditSession& s);
EditContinue GotoLine(EditSession& s);
EditContinue InsertLine(EditSession& s);
EditContinue DeleteCursorLine(EditSession& s);

// After a line was inserted at the start of the cursor line (Alt-I, Alt-U): the block, the
// count and the cursor follow.
EditContinue LineAddedAtCursor(EditSession& s);
// " n of m" after the running message, n being the lines done (counted first).
void ShowProgress(EditSession& s, std::uint16_t& counter);

}  // namespace editor
