/*
 * Consumes console output one byte at a time: a small state machine picks out escape sequences,
 * and other bytes become glyphs or cursor movements. The cursor, the inverse mask and the
 * 25th-line flag live in emulated memory, so code that reads or writes that data block shares them
 * with the driver. The object itself remembers only how far into an escape sequence it is.
 */
#include "machine/z100_console.h"

#include "machine/bios_data.h"
#include "machine/font.h"
#include "machine/machine.h"

namespace platform {
namespace {
using layout::kZ100ConsoleData;
using layout::kZ100Plane;
// Rows count from 0: rows 0 to 23 scroll, and row 24 is the 25th line.
constexpr int kLastScrollRow = 23;
}  // namespace

void Z100Console::DrawGlyph(Machine& m, int row, int col, std::uint8_t ch, std::uint8_t mask) {
  for (int s = 0; s < 9; ++s)
    m.memory().Write8(kZ100Plane, layout::Z100PlaneByte(row, s, col),
                      static_cast<std::uint8_t>(platform::kFont8x9[ch * 9 + s] ^ mask));
}

int Z100Console::Row() const { return machine_.memory().Read8(kZ100ConsoleData, z100::kCursor + 1); }
int Z100Console::Col() const { return machine_.memory().Read8(kZ100ConsoleData, z100::kCursor); }

// Keeps the derived address in step with the column and row bytes: row 2, column 5 gives 165 plus
// the start offset. Nothing is clamped, so callers must pass a position on the screen.
void Z100Console::MoveCursor(int row, int col) {
  Memory& mem = machine_.memory();
  mem.Write8(kZ100ConsoleData, z100::kCursor, static_cast<std::uint8_t>(col));
  mem.Write8(kZ100ConsoleData, z100::kCursor + 1, static_cast<std::uint8_t>(row));
  mem.Write16(kZ100ConsoleData, z100::kCursorAddress,
              static_cast<std::uint16_t>(row * 80 + col + mem.Read16(kZ100ConsoleData, z100::kStartOffset)));
  mem.Write8(kZ100ConsoleData, z100::kCursorChanged, 0xFF);
}

// Both columns are inclusive. The cells become zero pixels even while inverse video is on.
void Z100Console::ClearCells(int row, int fromCol, int toCol) {
  for (int s = 0; s < 9; ++s)
    for (int c = fromCol; c <= toCol; ++c) machine_.memory().Write8(kZ100Plane, layout::Z100PlaneByte(row, s, c), 0);
}

void Z100Console::Output(std::uint8_t ch) {
  machine_.consoleLog().push_back(static_cast<char>(ch));
  switch (state_) {
    case State::Text:
      break;
    case State::Esc:
      // Reset before the call, because Escape may itself choose a state that waits for more bytes;
      // resetting afterwards would lose ESC x, ESC y and ESC Y.
      state_ = State::Text;
      Escape(ch);
      return;
    case State::EscX:
    case State::EscY:
      // A parameter other than '1' is swallowed without effect.
      if (ch == '1') machine_.memory().Write8(kZ100ConsoleData, z100::kLine25Enabled, state_ == State::EscX ? 1 : 0);
      state_ = State::Text;
      return;
    case State::EscRow:
      // Row and column arrive with 32 added: bytes 37 and 42 mean row 5, column 10. The range is
      // checked only once the column is in, so a bad position still uses up both bytes and leaves
      // the cursor alone.
      pendingRow_ = ch - 32;
      state_ = State::EscCol;
      return;
    case State::EscCol:
      state_ = State::Text;
      if (pendingRow_ >= 0 && pendingRow_ < 25 && ch >= 32 && ch < 32 + 80) MoveCursor(pendingRow_, ch - 32);
      return;
  }
  switch (ch) {
    case 0x07:
      machine_.StartTone(Tone::Source::Bell, 1000);
      machine_.StopTone();
      break;
    case 0x08:
      if (Col() > 0) MoveCursor(Row(), Col() - 1);
      break;
    case 0x0A:
      LineFeed();
      break;
    case 0x0D:
      MoveCursor(Row(), 0);
      break;
    case 0x1B:
      state_ = State::Esc;
      break;
    default:
      if (ch >= 0x20) Print(ch);
      break;
  }
}

void Z100Console::Print(std::uint8_t ch) {
  const auto mask = static_cast<std::uint8_t>(machine_.memory().Read16(kZ100ConsoleData, z100::kInverseMask));
  DrawGlyph(machine_, Row(), Col(), ch, mask);
  if (Col() < 79) {
    MoveCursor(Row(), Col() + 1);
  } else {
    // The wrap happens as soon as column 79 is filled. On the 25th line LineFeed does nothing, so
    // printing goes on from column 0 of the same row.
    MoveCursor(Row(), 0);
    LineFeed();
  }
}

void Z100Console::LineFeed() {
  const int row = Row();
  if (row < kLastScrollRow) {
    MoveCursor(row + 1, Col());
    return;
  }
  if (row > kLastScrollRow) return;  // the 25th line does not scroll
  Memory& mem = machine_.memory();
  // Rows are copied from the top down, so each is read before it is overwritten. The cursor stays
  // on row 23, which is then cleared.
  for (int r = 0; r < kLastScrollRow; ++r)
    for (int s = 0; s < 9; ++s)
      for (int c = 0; c < 80; ++c)
        mem.Write8(kZ100Plane, layout::Z100PlaneByte(r, s, c), mem.Read8(kZ100Plane, layout::Z100PlaneByte(r + 1, s, c)));
  ClearCells(kLastScrollRow, 0, 79);
}

void Z100Console::Escape(std::uint8_t ch) {
  Memory& mem = machine_.memory();
  switch (ch) {
    case 'E':
      for (int r = 0; r < 25; ++r) ClearCells(r, 0, 79);
      MoveCursor(0, 0);
      break;
    case 'H':
      MoveCursor(0, 0);
      break;
    case 'K':
      ClearCells(Row(), Col(), 79);
      break;
    case 'p':
      mem.Write16(kZ100ConsoleData, z100::kInverseMask, 0xFFFF);
      break;
    case 'q':
      mem.Write16(kZ100ConsoleData, z100::kInverseMask, 0x0000);
      break;
    case 'x':
      state_ = State::EscX;
      break;
    case 'y':
      state_ = State::EscY;
      break;
    case 'Y':
      state_ = State::EscRow;
      break;
    default:
      break;  // sequences this driver does not know are dropped
  }
}

}  // namespace platform
