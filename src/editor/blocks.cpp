// The marked block and the commands on whole lines. Commands on many lines plan first how
// many lines fit, then move the text once, so that a block of any size costs one pass.
#include "editor/blocks.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "editor/windows.h"
#include "screen/format.h"

namespace editor {
namespace {
using platform::Memory;

std::uint32_t Room(const EditBuffer& r) { return std::uint32_t{r.capacity} * 16 - r.size; }

std::uint32_t CursorLine(const EditBuffer& r) { return r.topLine + r.cursorRow - 1u; }

// Where the CR LF that a line is given is copied from: the program's own image, after the
// line engine's work area.
constexpr std::uint16_t kLineEndOffset = 0x05E0;

// What the removal of lines does to the view of their buffer, counted line by line in the
// numbering before the removal.
struct Removal {
  std::uint32_t beforeCursor = 0, beforeTop = 0;  // bytes
  std::uint32_t linesAboveTop = 0, linesBetween = 0;

  void Count(const EditBuffer& view, std::uint32_t line, std::uint32_t length) {
    if (line >= CursorLine(view)) return;
    beforeCursor += length;
    if (line < view.topLine) {
      beforeTop += length;
      ++linesAboveTop;
    } else {
      ++linesBetween;
    }
  }
};

// The window keeps showing the same text.
void CorrectView(EditSession& s, int b, const Removal& removal) {
  EditBuffer& r = s.pool.buffer(b);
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

}  // namespace

LineSpan LineAt(std::span<const std::uint8_t> text, std::uint32_t pos) {
  if (pos >= text.size()) return {0, true};
  const void* lf = std::memchr(text.data() + pos, kLf, text.size() - pos);
  if (lf == nullptr) return {static_cast<std::uint32_t>(text.size() - pos), true};
  return {static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(lf) - text.data()) + 1 - pos, false};
}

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

void ShowProgress(EditSession& s, std::uint16_t& counter) {
  ++counter;
  const BlockMark& mark = s.mark;
  const std::string text = " " + std::to_string(counter) + " of " +
                           std::to_string(static_cast<std::uint16_t>(mark.markLast - mark.markFirst + 1));
  screen::Console& console = s.services.console;
  console.SaveCursor();
  console.FullWidthOnce();
  console.WriteReversed(text);
  console.RestoreCursor();
}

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
  if (!NeedsCompleteBlock(s) || RefusesTarget(s)) return EditContinue::EditKeys;
  BufferPool& pool = s.pool;
  BlockMark& mark = s.mark;
  s.message.ShowEditMessage("Copying");
  std::uint16_t counter = 0;
  const int source = mark.markBuffer, target = s.ActiveBuffer();
  EditBuffer& to = s.Active();
  const std::uint32_t at = to.cursorLinePos;
  const bool beforeBlock = source == target && CursorLine(to) <= mark.markFirst;
  const std::uint32_t blockStart = pool.lineStartOf(source, mark.markFirst);
  const std::span<const std::uint8_t> text = pool.text(source);

  // The lines that fit, in order; a copied last line gets a CR LF in place of its end marker.
  const std::uint32_t room = Room(to), lineRoom = kMaxLines - to.lineCount;
  std::uint32_t bytes = 0, lines = 0;
  bool endsText = false, full = false;
  for (std::uint32_t n = mark.markFirst; n <= mark.markLast && !endsText; ++n) {
    ++counter;
    const LineSpan line = LineAt(text, blockStart + bytes);
    if (bytes + line.length + (line.last ? 1 : 0) > room || lines + 1 > lineRoom) {
      full = true;
      break;
    }
    bytes += line.length;
    ++lines;
    endsText = line.last;
  }
  --counter;
  ShowProgress(s, counter);

  if (bytes != 0) {
    // Text of the same buffer after the insertion point is read where the insertion moved it.
    const std::uint32_t from = Memory::Linear(pool.buffer(source).base, blockStart + (beforeBlock ? bytes : 0));
    pool.insertText(target, at, from, bytes);
    if (endsText) {
      // The copied end marker becomes the CR of a line end.
      s.services.computer.machine.memory().Fill(Memory::Linear(to.base, at + bytes - 1), 1, kCr);
      InsertLineEnd(s, target, at + bytes, true);
    }
  }
  to.lineCount = static_cast<std::uint16_t>(to.lineCount + lines);
  if (beforeBlock) {
    mark.markFirst = static_cast<std::uint16_t>(mark.markFirst + lines);
    mark.markLast = static_cast<std::uint16_t>(mark.markLast + lines);
  }
  if (full) {
    MemoryFull(s);
  } else {
    s.message.ShowEditMessage("");
  }
  to.modified = 1;
  to.cursorColumn = 0;
  MakeCursorVisible(s, to, ActiveRect(s));
  Redraw(s);
  return EditContinue::EditKeys;
}

EditContinue MoveBlock(EditSession& s) {
  if (!NeedsCompleteBlock(s) || RefusesTarget(s)) return EditContinue::EditKeys;
  BufferPool& pool = s.pool;
  BlockMark& mark = s.mark;
  s.message.ShowEditMessage("Moving");
  std::uint16_t counter = 0;
  const int source = mark.markBuffer, target = s.ActiveBuffer();
  EditBuffer& from = pool.buffer(source);
  EditBuffer& to = s.Active();
  const std::uint32_t at = to.cursorLinePos;
  enum class Relation { OtherBuffer, BeforeBlock, AfterBlock };
  const Relation relation = source != target                       ? Relation::OtherBuffer
                            : CursorLine(to) <= mark.markFirst ? Relation::BeforeBlock
                                                               : Relation::AfterBlock;
  const std::uint32_t blockStart = pool.lineStartOf(source, mark.markFirst);
  const std::uint32_t sourceCursor = CursorLine(from);
  const bool cursorInBlock = mark.markFirst <= sourceCursor && sourceCursor <= mark.markLast;
  const std::span<const std::uint8_t> text = pool.text(source);

  // Each line is inserted in the target and then removed from the source: between two
  // buffers the target needs room for all of them, within one buffer for each in turn. The
  // source's last line first gets a CR LF, which needs room in the source.
  const std::uint32_t sourceRoom = Room(from), targetRoom = Room(to);
  const std::uint32_t lineRoom = relation == Relation::OtherBuffer ? kMaxLines - to.lineCount : kMaxLines;
  Removal removal;
  std::uint32_t bytes = 0, moved = 0, lastLength = 0;
  bool addCrLf = false, full = false;
  for (std::uint32_t n = mark.markFirst; n <= mark.markLast; ++n) {
    ++counter;
    LineSpan line = LineAt(text, blockStart + bytes);
    if (line.last) {
      const std::uint32_t freed = relation == Relation::OtherBuffer ? bytes : 0;
      if (sourceRoom + freed < 2) {
        full = true;
        break;
      }
      addCrLf = true;
      line.length += 1;  // the end marker stays; the line gets CR LF
    }
    const bool fits = relation == Relation::OtherBuffer
                          ? bytes + line.length <= targetRoom && moved + 1 <= lineRoom
                          : line.length <= sourceRoom - (addCrLf ? 2 : 0);
    if (!fits) {
      full = true;
      break;
    }
    if (relation != Relation::BeforeBlock) removal.Count(from, n, line.length);
    bytes += line.length;
    ++moved;
    if (line.last) {
      lastLength = line.length;
      break;
    }
  }
  --counter;
  ShowProgress(s, counter);

  if (moved != 0 && relation == Relation::OtherBuffer) {
    // The lines before the last first: their room in the source is what the CR LF may need.
    const std::uint32_t before = bytes - lastLength;
    pool.insertText(target, at, Memory::Linear(from.base, blockStart), before);
    pool.deleteText(source, blockStart, before);
    if (addCrLf) InsertLineEnd(s, source, from.size - 1);
    if (lastLength != 0) {
      pool.insertText(target, at + before, Memory::Linear(from.base, blockStart), lastLength);
      pool.deleteText(source, blockStart, lastLength);
    }
    from.lineCount = static_cast<std::uint16_t>(from.lineCount - moved);
    to.lineCount = static_cast<std::uint16_t>(to.lineCount + moved);
  } else {
    if (addCrLf) InsertLineEnd(s, source, from.size - 1);
    if (moved != 0) {
      std::uint8_t* t = s.services.computer.machine.memory().At(Memory::Linear(from.base, 0));
      if (relation == Relation::BeforeBlock) {
        std::rotate(t + at, t + blockStart, t + blockStart + bytes);
      } else {
        std::rotate(t + blockStart, t + blockStart + bytes, t + at);
      }
    }
  }
  if (addCrLf) ++from.lineCount;
  from.modified = to.modified = 1;
  if (moved != 0) {
    if (relation != Relation::BeforeBlock) CorrectView(s, source, removal);
    if (relation == Relation::OtherBuffer && cursorInBlock) from.cursorColumn = 0;
    const std::uint32_t first = CursorLine(to);
    mark = {static_cast<std::uint16_t>(target), static_cast<std::uint16_t>(first),
            static_cast<std::uint16_t>(first + moved - 1)};
  }
  if (full) {
    MemoryFull(s);
  } else {
    s.message.ShowEditMessage("");
  }
  to.cursorColumn = 0;
  MakeCursorVisible(s, to, ActiveRect(s));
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
  std::uint16_t counter = 0;
  const int b = mark.markBuffer;
  EditBuffer& r = pool.buffer(b);
  const std::uint32_t blockStart = pool.lineStartOf(b, mark.markFirst);
  const std::uint32_t cursor = CursorLine(r);
  const bool cursorInBlock = mark.markFirst <= cursor && cursor <= mark.markLast;
  const std::span<const std::uint8_t> text = pool.text(b);

  // Every line but the text's last goes in one move; the last first gets a CR LF.
  Removal removal;
  std::uint32_t bytes = 0, lines = 0, lastLine = 0;
  for (std::uint32_t n = mark.markFirst; n <= mark.markLast; ++n) {
    ++counter;
    const LineSpan line = LineAt(text, blockStart + bytes);
    if (line.last) {
      lastLine = n;
      break;
    }
    removal.Count(r, n, line.length);
    bytes += line.length;
    ++lines;
  }
  --counter;
  ShowProgress(s, counter);
  pool.deleteLines(b, blockStart, lines, true);
  bool done = true;
  if (lastLine != 0) {
    done = InsertLineEnd(s, b, r.size - 1);
    if (done) {
      ++r.lineCount;
      removal.Count(r, lastLine, pool.deleteLine(b, blockStart, true));
    }
  }
  if (done) s.message.ShowEditMessage("Marked Block Deleted");
  r.modified = 1;
  CorrectView(s, b, removal);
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
  if (!InsertLineEnd(s, s.ActiveBuffer(), r.cursorLinePos))
    return EditContinue::EditKeys;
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
