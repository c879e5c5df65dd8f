#pragma once
#include <cstdint>

namespace platform {

class Machine;

// The Z-100 console driver: draws MS-DOS console output into the video plane with the
// machine's font at the cursor of its data block, and obeys the escape sequences that
// programs send it (ESC E clear, ESC x 1 / ESC y 1 25th line on and off, ESC p / ESC q
// inverse video, ESC H home, ESC Y row column, ESC K erase to end of line).
class Z100Console {
 public:
  explicit Z100Console(Machine& machine) : machine_(machine) {}
  void Output(std::uint8_t byte);
  // Draws one glyph at a character cell with an inverse mask.
  static void DrawGlyph(Machine& machine, int row, int col, std::uint8_t ch, std::uint8_t mask);

 private:
  void Print(std::uint8_t ch);
  void Escape(std::uint8_t ch);
  void LineFeed();
  void MoveCursor(int row, int col);
  void ClearCells(int row, int fromCol, int toCol);
  int Row() const;
  int Col() const;

  Machine& machine_;
  enum class State { Text, Esc, EscX, EscY, EscRow, EscCol } state_ = State::Text;
  int pendingRow_ = 0;
};

}  // namespace platform
