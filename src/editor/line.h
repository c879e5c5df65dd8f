#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "editor/pool.h"
#include "screen/console.h"
#include "screen/keyboard.h"

namespace editor {

// Why editLine returned: what the window loop is to do next.
enum class LineExit : std::uint8_t {
  Split = 0,              // Return: CR LF inserted at the cursor
  LineUp = 1,
  LineDown = 2,
  Joined = 3,             // Del on the line end removed the line's CR LF
  ScrollLeft = 4,         // Left from the first character shown
  ScrollRight = 5,        // Right or typing moved the cursor past the window's right column
  LineStartScrolled = 6,  // Ctrl-Left while the line is scrolled sideways
  LineEndBeyond = 7,      // Ctrl-Right to a line end beyond the window's right column
  AltKey = 8,             // Alt letter; its index 0-25 in the keyboard's LastKeyIndex
  FunctionKey = 9,        // F0-F12; the key number in the keyboard's LastKeyIndex
  BackspaceScrolled = 10, // Backspace from the first character shown
  TextTop = 11,
  TextEnd = 12,
  PageUp = 13,
  PageDown = 14,
  EscapeKey = 15,
};

// The display column after a byte at `column`: a TAB goes to the next multiple of 8, every
// other byte takes one column.
constexpr std::uint32_t NextColumn(std::uint32_t column, std::uint8_t byte) {
  return byte == kTab ? (column & ~7u) + 8 : column + 1;
}

// Where a short line is copied to be edited: 160 bytes in the program's own image (offset
// from its program segment prefix, on a paragraph boundary).
constexpr std::uint16_t kLineWorkOffset = 0x0540;
constexpr std::uint16_t kLineWorkParagraphs = 10;

// Edits one line of a text in the console's current window until a key needs more than the
// line. A line of at most 159 bytes with its line end is edited in a copy (copy mode), a
// longer one in the text itself (direct mode). Insert mode lasts as long as the engine, so the
// editor keeps one engine for the whole run.
class LineEngine {
 public:
  LineEngine(screen::Console& console, screen::Keyboard& keyboard);

  // Whether the text takes a character typed into it: asked with the byte of each character
  // key, and with 0 for a key the keyboard has no code for. A character it does not take has
  // had its refusal sounded and is dropped.
  using TypedCheck = std::function<bool(std::uint8_t)>;

  // Before the call the window is set and drawn and the cursor column is in view; afterwards
  // the text holds the edited line. The engine never changes lineCount: after Split and
  // Joined the caller counts the line it gained or lost.
  LineExit editLine(EditBuffer& record, const TypedCheck& takes = {});

 private:
  void Enter(EditBuffer& record);
  void Leave(EditBuffer& record);
  std::uint8_t* line();
  std::uint32_t LineLength() const;
  bool AtLineEnd(std::uint32_t index);
  std::uint32_t LineEnd();
  std::uint32_t ColumnOf(std::uint32_t index);
  void KeepColumn();
  int CursorScreenColumn();
  void PlaceCursor();
  void ShowCursorShape();
  void ShowLineIndicator();
  void ShowColumnIndicator();
  void RedrawRest();
  bool InsertByte(std::uint8_t byte);
  void DeleteBytes(std::uint32_t count);
  std::optional<LineExit> TypeCharacter(std::uint8_t ch);
  std::optional<LineExit> SpecialKey(std::uint8_t code);

  screen::Console& console_;
  screen::Keyboard& keyboard_;
  platform::Memory& memory_;
  const std::uint16_t workParagraph_;
  bool insertMode_ = false;
  EditBuffer work_;
  bool copyMode_ = false;
  std::uint32_t oldLineLength_ = 0;
  screen::TextWindow window_;
};

}  // namespace editor
