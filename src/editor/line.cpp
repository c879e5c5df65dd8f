#include "editor/line.h"

#include <algorithm>
#include <cstring>

#include "screen/format.h"

namespace editor {
namespace {
using platform::Memory;
using namespace screen::keycode;

constexpr std::uint32_t kWorkBytes = kLineWorkParagraphs * 16;
// cursorIndex is 16-bit: the engine sees at most this much of a longer line.
constexpr std::uint32_t kMaxIndex = 0xFFFF;
constexpr int kStatusRow = 25;
constexpr int kColumnField = 65, kLineField = 70, kSlash = 75, kCountField = 76;

std::uint16_t Saturated(std::uint32_t value) { return static_cast<std::uint16_t>(std::min<std::uint32_t>(value, 0xFFFF)); }

// Line numbers are unsigned: written as 32-bit numbers, so that lines above 32,767 show as
// they are.
void WriteStatusNumber(screen::Console& console, int column, std::uint32_t value, int width, bool right) {
  const std::uint16_t words[2] = {static_cast<std::uint16_t>(value), static_cast<std::uint16_t>(value >> 16)};
  console.SetCursor(kStatusRow, column);
  console.FullWidthOnce();
  console.HiliteOnce();
  if (right) {
    screen::WriteNumberRight(console, words, screen::NumberType::I, width, false);
  } else {
    screen::WriteNumber(console, words, screen::NumberType::I, width, false);
  }
}
}  // namespace

LineEngine::LineEngine(screen::Console& console, screen::Keyboard& keyboard)
    : console_(console),
      keyboard_(keyboard),
      memory_(console.computer().machine.memory()),
      workParagraph_(static_cast<std::uint16_t>(console.computer().dos.ProgramPsp() + kLineWorkOffset / 16)) {}

LineExit LineEngine::editLine(EditBuffer& record, const TypedCheck& takes) {
  Enter(record);
  for (;;) {
    ShowColumnIndicator();
    const screen::Key key = keyboard_.ReadKey();
    if (takes && (key.ch != 0 || key.code == screen::keycode::kNone) && !takes(key.ch)) continue;
    const std::optional<LineExit> exit = key.ch != 0 ? TypeCharacter(key.ch) : SpecialKey(key.code);
    if (exit) {
      Leave(record);
      return *exit;
    }
  }
}

// A line that ends within the work area, with its LF or end marker, is edited there.
void LineEngine::Enter(EditBuffer& record) {
  work_ = record;
  const std::span<const std::uint8_t> text = TextOf(memory_, record);
  const std::uint32_t start = std::min<std::uint32_t>(record.cursorLinePos, static_cast<std::uint32_t>(text.size()));
  work_.cursorLinePos = start;
  const std::uint32_t available = std::min<std::uint32_t>(static_cast<std::uint32_t>(text.size()) - start, kWorkBytes);
  const auto* first = text.data() + start;
  const auto* end = std::find_if(first, first + available, [](std::uint8_t b) { return b == kLf || b == kEndMarker; });
  const auto copied = static_cast<std::uint32_t>(end - first) + (end != first + available ? 1 : 0);
  copyMode_ = end != first + available && copied < kWorkBytes;
  if (copyMode_) {
    oldLineLength_ = copied;
    memory_.Copy(Memory::Linear(workParagraph_, 0), Memory::Linear(record.base, start), copied);
    const int room = record.capacity - paragraphsFor(record.size - copied);
    work_.base = workParagraph_;
    work_.cursorLinePos = 0;
    work_.size = copied;
    work_.capacity = static_cast<std::uint16_t>(std::clamp<int>(room, 0, kLineWorkParagraphs));
  }
  window_ = console_.window();

  std::uint32_t index = 0, column = 0;
  for (; !AtLineEnd(index) && column < work_.cursorColumn; ++index) column = NextColumn(column, line()[index]);
  work_.cursorIndex = static_cast<std::uint16_t>(index);
  // A cursor column beyond the window: back to the last byte that starts inside it.
  if (CursorScreenColumn() > window_.right) {
    std::uint32_t at = work_.shownIndex;
    const std::uint32_t shownColumn = ColumnOf(at);
    for (column = shownColumn; at < work_.cursorIndex; ++at) {
      const std::uint32_t next = NextColumn(column, line()[at]);
      if (window_.left + (next - shownColumn) > static_cast<std::uint32_t>(window_.right)) break;
      column = next;
    }
    work_.cursorIndex = static_cast<std::uint16_t>(at);
  }
  PlaceCursor();
  ShowCursorShape();
  ShowLineIndicator();
}

void LineEngine::Leave(EditBuffer& record) {
  if (!copyMode_) {
    record = work_;
  } else {
    record.cursorColumn = work_.cursorColumn;
    record.cursorIndex = work_.cursorIndex;
    record.modified = work_.modified;
    const std::uint32_t lineStart = Memory::Linear(record.base, record.cursorLinePos);
    const std::uint32_t restStart = record.cursorLinePos + oldLineLength_;
    memory_.Move(lineStart + work_.size, lineStart + oldLineLength_, record.size - restStart);
    record.size = record.size - oldLineLength_ + work_.size;
    memory_.Copy(lineStart, Memory::Linear(workParagraph_, 0), work_.size);
  }
  console_.CursorNormal();
}

std::uint8_t* LineEngine::line() { return memory_.At(Memory::Linear(work_.base, work_.cursorLinePos)); }

std::uint32_t LineEngine::LineLength() const {
  if (copyMode_) return work_.size;
  if (work_.cursorLinePos >= work_.size) return 0;
  return std::min(work_.size - work_.cursorLinePos, kMaxIndex);
}

// The line ends at its CR or end marker, or where the text (or what the engine sees of it)
// ends, whatever bytes it holds.
bool LineEngine::AtLineEnd(std::uint32_t index) {
  return index >= LineLength() || line()[index] == kCr || line()[index] == kEndMarker;
}

std::uint32_t LineEngine::LineEnd() {
  std::uint32_t index = 0;
  while (!AtLineEnd(index)) ++index;
  return index;
}

std::uint32_t LineEngine::ColumnOf(std::uint32_t index) {
  const std::uint8_t* bytes = line();
  std::uint32_t column = 0;
  for (std::uint32_t i = 0, n = std::min(index, LineLength()); i < n; ++i) column = NextColumn(column, bytes[i]);
  return column;
}

void LineEngine::KeepColumn() { work_.cursorColumn = Saturated(ColumnOf(work_.cursorIndex)); }

int LineEngine::CursorScreenColumn() {
  if (work_.cursorIndex <= work_.shownIndex) return window_.left;
  const std::uint32_t width = ColumnOf(work_.cursorIndex) - ColumnOf(work_.shownIndex);
  return window_.left + static_cast<int>(std::min<std::uint32_t>(width, 0xFFFF));
}

void LineEngine::PlaceCursor() {
  console_.SetCursor(window_.top + work_.cursorRow - 1, std::min(CursorScreenColumn(), 80));
}

void LineEngine::ShowCursorShape() {
  if (insertMode_) {
    console_.CursorInsert();
  } else {
    console_.CursorNormal();
  }
}

void LineEngine::ShowLineIndicator() {
  console_.SaveCursor();
  console_.CursorHide();
  WriteStatusNumber(console_, kLineField, std::uint32_t{work_.topLine} + work_.cursorRow - 1, 5, true);
  console_.SetCursor(kStatusRow, kSlash);
  console_.FullWidthOnce();
  console_.HiliteOnce();
  console_.WriteChar('/');
  WriteStatusNumber(console_, kCountField, work_.lineCount, 5, false);
  console_.RestoreCursor();
  ShowCursorShape();
}

void LineEngine::ShowColumnIndicator() {
  console_.SaveCursor();
  console_.CursorHide();
  WriteStatusNumber(console_, kColumnField, ColumnOf(work_.cursorIndex) + 1, 3, true);
  console_.RestoreCursor();
  ShowCursorShape();
}

// From the cursor through the line's CR or end marker.
void LineEngine::RedrawRest() {
  console_.SaveCursor();
  console_.CursorHide();
  const std::uint32_t end = LineEnd();
  const std::uint32_t through = end < LineLength() ? end + 1 : end;
  console_.WriteText(line() + work_.cursorIndex, through - work_.cursorIndex);
  console_.EraseToEndOfLine();
  ShowCursorShape();
  console_.RestoreCursor();
}

bool LineEngine::InsertByte(std::uint8_t byte) {
  if (work_.size / 16 >= work_.capacity) {
    console_.Beep();
    return false;
  }
  work_.modified = 1;
  const std::uint32_t at = work_.cursorLinePos + work_.cursorIndex;
  const std::uint32_t address = Memory::Linear(work_.base, at);
  memory_.Move(address + 1, address, work_.size - at);
  memory_.Fill(address, 1, byte);
  ++work_.size;
  return true;
}

void LineEngine::DeleteBytes(std::uint32_t count) {
  if (count == 0) return;
  work_.modified = 1;
  const std::uint32_t at = work_.cursorLinePos + work_.cursorIndex;
  const std::uint32_t address = Memory::Linear(work_.base, at);
  memory_.Move(address, address + count, work_.size - at - count);
  work_.size -= count;
}

std::optional<LineExit> LineEngine::TypeCharacter(std::uint8_t ch) {
  if (ch == kLf || ch == kEndMarker || work_.cursorIndex >= kMaxIndex) {
    console_.Beep();
    return std::nullopt;
  }
  bool redraw = true;
  if (AtLineEnd(work_.cursorIndex) || insertMode_) {
    if (!InsertByte(ch)) return std::nullopt;
  } else {
    std::uint8_t& under = line()[work_.cursorIndex];
    redraw = under == kTab || ch == kTab;
    under = ch;
    work_.modified = 1;
  }
  console_.WriteChar(ch);
  ++work_.cursorIndex;
  KeepColumn();
  PlaceCursor();
  if (CursorScreenColumn() > window_.right) return LineExit::ScrollRight;
  if (redraw) RedrawRest();
  return std::nullopt;
}

std::optional<LineExit> LineEngine::SpecialKey(std::uint8_t code) {
  std::uint16_t& index = work_.cursorIndex;
  switch (code) {
    case kIns:
      insertMode_ = !insertMode_;
      ShowCursorShape();
      return std::nullopt;
    case kDel:
      KeepColumn();
      if (index >= LineLength() || line()[index] == kEndMarker) return std::nullopt;
      if (line()[index] == kCr) {
        DeleteBytes(std::uint32_t{index} + 1 < LineLength() && line()[index + 1] == kLf ? 2 : 1);
        return LineExit::Joined;
      }
      DeleteBytes(1);
      RedrawRest();
      return std::nullopt;
    case kLeft:
      if (index == 0) {
        KeepColumn();
        return std::nullopt;
      }
      --index;
      KeepColumn();
      if (index + 1 <= work_.shownIndex) return LineExit::ScrollLeft;
      PlaceCursor();
      return std::nullopt;
    case kRight:
      if (AtLineEnd(index)) {
        KeepColumn();
        return std::nullopt;
      }
      ++index;
      PlaceCursor();
      KeepColumn();
      if (CursorScreenColumn() > window_.right) return LineExit::ScrollRight;
      return std::nullopt;
    case kCtrlLeft:
      index = 0;
      KeepColumn();
      if (work_.shownIndex != 0) return LineExit::LineStartScrolled;
      PlaceCursor();
      return std::nullopt;
    case kCtrlRight:
      index = static_cast<std::uint16_t>(LineEnd());
      KeepColumn();
      PlaceCursor();
      if (CursorScreenColumn() > window_.right) return LineExit::LineEndBeyond;
      return std::nullopt;
    case kCtrlX:
      KeepColumn();
      DeleteBytes(LineEnd() - index);
      RedrawRest();
      return std::nullopt;
    case kReturn:
      // A text may not get more lines than a line number counts: refused as when it is full.
      if (work_.lineCount >= kMaxLines) {
        console_.Beep();
        return std::nullopt;
      }
      if (!InsertByte(kLf)) return std::nullopt;
      if (!InsertByte(kCr)) {
        DeleteBytes(1);
        return std::nullopt;
      }
      work_.cursorColumn = 0;
      return LineExit::Split;
    case kBackspace:
      if (index == 0) {
        KeepColumn();
        return std::nullopt;
      }
      --index;
      DeleteBytes(1);
      KeepColumn();
      if (index < work_.shownIndex) return LineExit::BackspaceScrolled;
      PlaceCursor();
      RedrawRest();
      return std::nullopt;
    case kUp: return LineExit::LineUp;
    case kDown: return LineExit::LineDown;
    case kHome: return LineExit::TextTop;
    case kEnd: return LineExit::TextEnd;
    case kPgUp: return LineExit::PageUp;
    case kPgDn: return LineExit::PageDown;
    case kEscape: return LineExit::EscapeKey;
    default: break;
  }
  if (code >= kF0 && code < kAltA) {
    keyboard_.SetLastKeyIndex(static_cast<std::uint8_t>(code - kF0));
    return LineExit::FunctionKey;
  }
  if (code >= kAltA && code <= kAltZ) {
    keyboard_.SetLastKeyIndex(static_cast<std::uint8_t>(code - kAltA));
    return LineExit::AltKey;
  }
  console_.Beep();
  return std::nullopt;
}

}  // namespace editor
