// The marked block and the commands on whole lines. Commands on many lines plan first how
// many lines fit (block_plan), then move the text once, so that a block of any size costs one
// pass.
#include "editor/blocks.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "editor/block_plan.h"
#include "editor/windows.h"
#include "screen/format.h"

namespace editor {
namespace {
using platform::Memory;

// Bytes still free in the buffer. The capacity counts 16-byte paragraphs, so 4096 of them hold
// 65536 bytes, a number that needs the 32-bit arithmetic. The size includes the end marker.
std::uint32_t Room(const EditBuffer& r) { return std::uint32_t{r.capacity} * 16 - r.size; }

std::uint32_t CursorLine(const EditBuffer& r) { return r.topLine + r.cursorRow - 1u; }

// Where the CR LF that a line is given is copied from: the program's own image, after the
// line engine's work area.
constexpr std::uint16_t kLineEndOffset = 0x05E0;

// The view as a removal of lines counts from it.
Removal ViewOf(const EditBuffer& r) { return {.topLine = r.topLine, .cursorLine = CursorLine(r)}; }

// The window keeps showing the same text.
void CorrectView(EditBuffer& r, const Removal& removal) {
  r.topLinePos -= removal.beforeTop;
  r.cursorLinePos -= removal.beforeCursor;
  r.topLine = static_cast<std::uint16_t>(r.topLine - removal.linesAboveTop);
  r.cursorRow = static_cast<std::uint16_t>(r.cursorRow - removal.linesBetween);
}

// CR LF (or the LF alone) at `pos`; false after "Memory Full, Operation Aborted".
bool InsertLineEnd(EditSession& s, int b, std::uint32_t pos, bool lfOnly = false) {
  platform::Computer& computer = s.services.computer;
  const std::uint32_t source = Memory::Linear(computer.dos.ProgramPsp(), kLineEndOffset);
  computer.machine.memory().Fill(source, 1, kCr);
  computer.machine.memory().Fill(source + 1, 1, kLf);
  return lfOnly ? s.pool.insertText(b, pos, source + 1, 1) : s.pool.insertText(b, pos, source, 2);
}

bool NeedsCompleteBlock(EditSession& s) {
  if (s.mark.markLast != 0) return true;
  s.message.ShowEditMessage("No Source Block");
  s.services.clock.RefusalBeep();
  return false;
}

bool RefusesTarget(EditSession& s) {
  const BlockMark& mark = s.mark;
  const std::uint32_t line = CursorLine(s.Active());
  if (!s.MarkIn(s.ActiveBuffer()) || line <= mark.markFirst || line > mark.markLast) return false;
  s.message.ShowEditMessage("Can't Target Within a Block");
  s.services.clock.RefusalBeep();
  return true;
}

void MemoryFull(EditSession& s) {
  s.message.ShowEditMessage(kMemoryFull);
  s.message.ErrorTone();
}

// " n of m" after the running message: n lines done of the block's m.
void ShowCount(EditSession& s, std::uint16_t done) {
  const BlockMark& mark = s.mark;
  const std::string text = " " + std::to_string(done) + " of " +
                           std::to_string(static_cast<std::uint16_t>(mark.markLast - mark.markFirst + 1));
  screen::Console& console = s.services.console;
  console.SaveCursor();
  console.FullWidthOnce();
  console.WriteReversed(text);
  console.RestoreCursor();
}

// Alt-C and Alt-M: the block's buffer, the target (the active buffer) and where in it.
struct Transfer {
  int source = 0, target = 0;
  std::uint32_t at = 0;  // the start of the target's cursor line
  MoveTarget where = MoveTarget::OtherBuffer;
  BlockLines block;
};

// Alt-C's change of the texts; true when memory ran out first.
bool CopyLines(EditSession& s, const Transfer& t) {
  BlockMark& mark = s.mark;
  EditBuffer& to = s.pool.buffer(t.target);
  const BlockPlan plan = PlanCopy(t.block, Room(to), kMaxLines - to.lineCount);
  ShowCount(s, plan.looked);
  if (plan.bytes != 0) {
    // Text of the same buffer after the insertion point is read where the insertion moved it.
    const bool before = t.where == MoveTarget::BeforeBlock;
    const std::uint32_t from = Memory::Linear(s.pool.buffer(t.source).base, t.block.start + (before ? plan.bytes : 0));
    s.pool.insertText(t.target, t.at, from, plan.bytes);
    if (plan.addCrLf) {
      // The copied end marker becomes the CR of a line end.
      s.services.computer.machine.memory().Fill(Memory::Linear(to.base, t.at + plan.bytes - 1), 1, kCr);
      InsertLineEnd(s, t.target, t.at + plan.bytes, true);
    }
  }
  to.lineCount = static_cast<std::uint16_t>(to.lineCount + plan.lines);
  if (t.where == MoveTarget::BeforeBlock) {
    mark.markFirst = static_cast<std::uint16_t>(mark.markFirst + plan.lines);
    mark.markLast = static_cast<std::uint16_t>(mark.markLast + plan.lines);
  }
  to.modified = 1;
  return plan.full;
}

// Alt-M's change of the texts; true when memory ran out first.
bool MoveLines(EditSession& s, const Transfer& t) {
  BufferPool& pool = s.pool;
  const int source = t.source;
  EditBuffer& from = pool.buffer(source);
  EditBuffer& to = pool.buffer(t.target);
  const std::uint32_t at = t.at, blockStart = t.block.start;
  const bool other = t.where == MoveTarget::OtherBuffer;
  const std::uint32_t sourceCursor = CursorLine(from);
  const bool cursorInBlock = s.mark.markFirst <= sourceCursor && sourceCursor <= s.mark.markLast;
  const BlockPlan plan = PlanMove(t.block, t.where, Room(from), Room(to), kMaxLines - to.lineCount, ViewOf(from));
  ShowCount(s, plan.looked);

  if (plan.lines != 0 && other) {
    // The lines before the last first: their room in the source is what the CR LF may need.
    const std::uint32_t before = plan.bytes - plan.lastLength;
    pool.insertText(t.target, at, Memory::Linear(from.base, blockStart), before);
    pool.deleteText(source, blockStart, before);
    if (plan.addCrLf) InsertLineEnd(s, source, from.size - 1);
    if (plan.lastLength != 0) {
      pool.insertText(t.target, at + before, Memory::Linear(from.base, blockStart), plan.lastLength);
      pool.deleteText(source, blockStart, plan.lastLength);
    }
    from.lineCount = static_cast<std::uint16_t>(from.lineCount - plan.lines);
    to.lineCount = static_cast<std::uint16_t>(to.lineCount + plan.lines);
  } else {
    if (plan.addCrLf) InsertLineEnd(s, source, from.size - 1);
    if (plan.lines != 0) {
      std::uint8_t* text = s.services.computer.machine.memory().At(Memory::Linear(from.base, 0));
      if (t.where == MoveTarget::BeforeBlock) {
        std::rotate(text + at, text + blockStart, text + blockStart + plan.bytes);
      } else {
        std::rotate(text + blockStart, text + blockStart + plan.bytes, text + at);
      }
    }
  }
  if (plan.addCrLf) ++from.lineCount;
  from.modified = to.modified = 1;
  if (plan.lines != 0) {
    if (t.where != MoveTarget::BeforeBlock) CorrectView(from, plan.removal);
    if (other && cursorInBlock) from.cursorColumn = 0;
    const std::uint32_t first = CursorLine(to);
    s.mark = {static_cast<std::uint16_t>(t.target), static_cast<std::uint16_t>(first),
              static_cast<std::uint16_t>(first + plan.lines - 1)};
  }
  return plan.full;
}

// Alt-C and Alt-M: the checks and the running message, the change of the texts, and the
// ending, the message and the cursor at the start of its line in view. False when refused.
bool TransferBlock(EditSession& s, const char* running, bool (*change)(EditSession&, const Transfer&)) {
  if (!NeedsCompleteBlock(s) || RefusesTarget(s)) return false;
  s.message.ShowEditMessage(running);
  const BlockMark& mark = s.mark;
  const int source = mark.markBuffer, target = s.ActiveBuffer();
  EditBuffer& to = s.Active();
  const MoveTarget where = source != target                   ? MoveTarget::OtherBuffer
                           : CursorLine(to) <= mark.markFirst ? MoveTarget::BeforeBlock
                                                              : MoveTarget::AfterBlock;
  const BlockLines block{s.pool.text(source), s.pool.lineStartOf(source, mark.markFirst), mark.markFirst,
                         mark.markLast};
  if (change(s, Transfer{source, target, to.cursorLinePos, where, block})) {
    MemoryFull(s);
  } else {
    s.message.ShowEditMessage("");
  }
  to.cursorColumn = 0;
  MakeCursorVisible(s, to, ActiveRect(s));
  return true;
}

}  // namespace

void LineInsertedAt(BlockMark& mark, int b, std::uint32_t line) {
  if (mark.markBuffer != b) return;
  if (line < mark.markFirst) {
    ++mark.markFirst;
    if (mark.markLast) ++mark.markLast;
  } else if (mark.markLast && line <= mark.markLast) {
    ++mark.markLast;
  }
}

void LineDeletedAt(BlockMark& mark, int b, std::uint32_t line) {
  if (mark.markBuffer != b) return;
  if (line < mark.markFirst) {
    --mark.markFirst;
    if (mark.markLast) --mark.markLast;
  } else if (mark.markLast && line <= mark.markLast) {
    if (--mark.markLast < mark.markFirst) mark = {};
  }
}

void ShowProgress(EditSession& s, std::uint16_t& counter) { ShowCount(s, ++counter); }

EditContinue MarkBlock(EditSession& s) {
  BlockMark& mark = s.mark;
  const int b = s.ActiveBuffer();
  const std::uint32_t line = CursorLine(s.Active());
  if (mark.markBuffer != 0 && mark.markBuffer != b) {
    mark = {};
    RedrawAllWindows(s);
  }
  if (mark.markBuffer == 0) {
    mark = {static_cast<std::uint16_t>(b), static_cast<std::uint16_t>(line), 0};
    s.message.ShowEditMessage("Second Mark ...");
  } else if (mark.markLast != 0) {
    mark = {};
    Redraw(s);
  } else {
    mark.markLast = static_cast<std::uint16_t>(std::max<std::uint32_t>(mark.markFirst, line));
    mark.markFirst = static_cast<std::uint16_t>(std::min<std::uint32_t>(mark.markFirst, line));
    s.message.ShowEditMessage("");
    Redraw(s);
  }
  return EditContinue::EditKeys;
}

EditContinue CopyBlock(EditSession& s) {
  if (TransferBlock(s, "Copying", CopyLines)) Redraw(s);
  return EditContinue::EditKeys;
}

EditContinue MoveBlock(EditSession& s) {
  if (!TransferBlock(s, "Moving", MoveLines)) return EditContinue::EditKeys;
  RedrawAllWindows(s);
  return EditContinue::EditRefresh;
}

EditContinue DeleteBlock(EditSession& s) {
  if (!NeedsCompleteBlock(s)) return EditContinue::EditKeys;
  if (!s.message.AskYesNo("Confirm Deleting Marked Block? ", false)) {
    s.message.ShowEditMessage("");
    return EditContinue::EditRefresh;
  }
  BufferPool& pool = s.pool;
  BlockMark& mark = s.mark;
  s.message.ShowEditMessage("Deleting");
  const int b = mark.markBuffer;
  EditBuffer& r = pool.buffer(b);
  const std::uint32_t blockStart = pool.lineStartOf(b, mark.markFirst);
  const std::uint32_t cursor = CursorLine(r);
  const bool cursorInBlock = mark.markFirst <= cursor && cursor <= mark.markLast;
  BlockPlan plan = PlanDelete({pool.text(b), blockStart, mark.markFirst, mark.markLast}, ViewOf(r));
  ShowCount(s, plan.looked);
  pool.DeleteLines(b, blockStart, plan.lines, true);
  bool done = true;
  if (plan.addCrLf) {
    done = InsertLineEnd(s, b, r.size - 1);
    if (done) {
      ++r.lineCount;
      plan.removal.Count(mark.markFirst + plan.lines, pool.deleteLine(b, blockStart, true));
    }
  }
  if (done) s.message.ShowEditMessage("Marked Block Deleted");
  r.modified = 1;
  CorrectView(r, plan.removal);
  if (cursorInBlock) r.cursorColumn = 0;
  mark = {};
  RedrawAllWindows(s);
  return EditContinue::EditRefresh;
}

EditContinue GotoLine(EditSession& s) {
  screen::Console& console = s.services.console;
  prompt::Prompt& prompt = s.services.prompt;
  WholeScreen(s);
  s.message.ShowEditMessage("");
  console.SetCursor(25, 2);
  console.WriteString("Line: ");
  std::uint8_t field[5] = {' ', ' ', ' ', ' ', ' '};
  prompt.SetOptions({.width = 5, .digits = true});
  prompt.PromptInput(field);
  if (prompt.PromptEndedByEscape()) {
    s.message.ShowEditMessage("");
    return EditContinue::EditRefresh;
  }
  // The whole number counts: 65537 is no line, not line 1.
  std::int32_t target = 0;
  screen::TextToNumber(field, 5, screen::NumberType::I, &target);
  if (target == 0) {
    if (!s.MarkIn(s.ActiveBuffer())) {
      s.message.ShowEditMessage("No Source Block");
      s.services.clock.RefusalBeep();
      return EditContinue::EditRefresh;
    }
    target = s.mark.markFirst;
  } else if (target < 1 || target > s.Active().lineCount) {
    s.message.ShowEditMessage("Invalid Line Number");
    s.services.clock.RefusalBeep();
    return EditContinue::EditRefresh;
  }
  s.message.ShowEditMessage("");
  BringLineIntoView(s, static_cast<std::uint32_t>(target), 0, 0);
  return EditContinue::EditRefresh;
}

EditContinue InsertLine(EditSession& s) {
  EditBuffer& r = s.Active();
  if (!InsertLineEnd(s, s.ActiveBuffer(), r.cursorLinePos)) return EditContinue::EditKeys;
  return LineAddedAtCursor(s);
}

EditContinue LineAddedAtCursor(EditSession& s) {
  EditBuffer& r = s.Active();
  LineInsertedAt(s.mark, s.ActiveBuffer(), CursorLine(r));
  ++r.lineCount;
  r.modified = 1;
  r.cursorColumn = 0;
  MakeCursorVisible(s, r, ActiveRect(s));
  Redraw(s);
  return EditContinue::EditKeys;
}

EditContinue DeleteCursorLine(EditSession& s) {
  BufferPool& pool = s.pool;
  const int b = s.ActiveBuffer();
  EditBuffer& r = s.Active();
  if (LineAt(pool.text(b), r.cursorLinePos).last) {
    // The last line gets a CR LF, so that it goes whole onto the stack and an empty line stays.
    if (!InsertLineEnd(s, b, r.size - 1)) return EditContinue::EditKeys;
    ++r.lineCount;
  } else {
    LineDeletedAt(s.mark, b, CursorLine(r));
  }
  pool.deleteLine(b, r.cursorLinePos, true);
  r.modified = 1;
  r.cursorColumn = 0;
  MakeCursorVisible(s, r, ActiveRect(s));
  Redraw(s);
  return EditContinue::EditKeys;
}

}  // namespace editor
