#pragma once
#include <array>
#include <cstdint>

#include "machine/machine.h"

namespace platform {

enum class CursorShape { Hidden, Underline, Block };

// What the emulated display shows, read back from video memory and the display controller.
struct ScreenSnapshot {
  struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;  // IBM attribute byte; on the Z-100 07h, or 70h when inverse
    bool operator==(const Cell&) const = default;
  };
  std::array<Cell, 2000> cells{};
  int cursorRow = 0, cursorCol = 0;  // 0-based
  CursorShape cursorShape = CursorShape::Underline;
  bool operator==(const ScreenSnapshot&) const = default;

  const Cell& at(int row, int col) const { return cells[row * 80 + col]; }
};

ScreenSnapshot TakeSnapshot(const Machine& machine);

// The Z-100 plane cell (0-based row and column) matched against the font: the character and
// whether it is drawn inverse. A pattern that is no glyph gives the nearest one.
ScreenSnapshot::Cell DecodeZ100Cell(const Machine& machine, int row, int col);

// The Z-100 screen from the cells of all 25 plane rows as decoded: the 25th row shows only
// while the console driver has it enabled.
ScreenSnapshot Z100Snapshot(const Machine& machine, const std::array<ScreenSnapshot::Cell, 2000>& planeCells);

}  // namespace platform
