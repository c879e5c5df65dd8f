#pragma once
#include <cstdint>
#include <span>

#include "editor/block_mark.h"

namespace editor {

class Editor;
enum class EditContinue;

// A line from its start through its LF, or, for the last line, through the end marker.
struct LineSpan {
  std::uint32_t length = 0;
  bool last = false;
};
LineSpan LineAt(std::span<const std::uint8_t> text, std::uint32_t pos);

// How the marked block follows a line inserted before line L, or line L deleted, in buffer b.
void LineInsertedAt(BlockMark& mark, int b, std::uint32_t line);
void LineDeletedAt(BlockMark& mark, int b, std::uint32_t line);

// The marked block and whole-line commands: F8, Alt-C, Alt-M, F9, Alt-G and F6, Alt-I, Alt-D.
class BlockCommands {
 public:
  explicit BlockCommands(Editor& editor) : e_(editor) {}

  EditContinue MarkBlock();
  EditContinue CopyBlock();
  EditContinue MoveBlock();
  EditContinue DeleteBlock();
  EditContinue GotoLine();
  EditContinue InsertLine();
  EditContinue DeleteCursorLine();

  // After a line was inserted at the start of the cursor line (Alt-I, Alt-U): the block, the
  // count and the cursor follow.
  EditContinue LineAddedAtCursor();
  // " n of m" after the running message, n being the lines done (counted first).
  void ShowProgress(std::uint16_t& counter);

 private:
  struct Removal;
  bool NeedsCompleteBlock();
  bool RefusesTarget();
  void MemoryFull();
  void CorrectView(int b, const Removal& removal);
  bool InsertLineEnd(int b, std::uint32_t pos, bool lfOnly = false);

  Editor& e_;
};

}  // namespace editor
