/*
 * Turns the emulated video state into a grid of character cells and a cursor. On an IBM machine
 * the cells are copied from text memory; the Z-100 plane holds only pixels, so each cell's nine
 * scan-line bytes are looked up among the font's glyphs, with a nearest-match search behind that.
 * Decoding the Z-100 cells and assembling the screen are separate steps, so a caller can keep
 * decoded cells and redo only those that changed.
 */
#include "machine/screen_snapshot.h"

#include <algorithm>
#include <bit>
#include <string>
#include <unordered_map>

#include "machine/bios_data.h"
#include "machine/font.h"

namespace platform {
namespace {

using Cell = ScreenSnapshot::Cell;
constexpr std::uint8_t kNormal = 0x07, kInverse = 0x70;

// The key is binary and may contain NUL bytes, so its length is fixed at 9. The mask is XORed in
// just as the console driver does when it draws: 0x00 for normal, 0xFF for inverse.
std::string GlyphPattern(int ch, std::uint8_t mask) {
  std::string p(9, '\0');
  for (int s = 0; s < 9; ++s) p[s] = static_cast<char>(platform::kFont8x9[ch * 9 + s] ^ mask);
  return p;
}

// Every glyph, normal and inverse, by its nine bytes. Where patterns coincide the earlier
// entry wins: a blank reads as 20h, and a solid cell as an inverse blank (a reverse-video
// message) rather than the full block.
const std::unordered_map<std::string, Cell>& GlyphTable() {
  // Built on the first call and never freed. try_emplace leaves an existing key alone, so the
  // order of these inserts decides which character a shared pattern reads as.
  static const auto* const kTable = [] {
    auto* table = new std::unordered_map<std::string, Cell>();
    table->try_emplace(GlyphPattern(0x20, 0x00), Cell{0x20, kNormal});
    table->try_emplace(GlyphPattern(0x20, 0xFF), Cell{0x20, kInverse});
    for (int ch = 0; ch < 256; ++ch) table->try_emplace(GlyphPattern(ch, 0x00), Cell{static_cast<std::uint8_t>(ch), kNormal});
    for (int ch = 0; ch < 256; ++ch) table->try_emplace(GlyphPattern(ch, 0xFF), Cell{static_cast<std::uint8_t>(ch), kInverse});
    return table;
  }();
  return *kTable;
}

// The low five bits are scan lines: 6 to 7 differ by 1 and give an underline, 0 to 7 differ by 7
// and give a block. An end above the start line gives a negative difference, hence an underline.
CursorShape ShapeFrom(std::uint8_t start, std::uint8_t end) {
  if (start == 0xFF || (start & 0x20)) return CursorShape::Hidden;
  return (end & 0x1F) - (start & 0x1F) >= 3 ? CursorShape::Block : CursorShape::Underline;
}

}  // namespace

Cell DecodeZ100Cell(const Machine& m, int row, int col) {
  std::string lines(9, '\0');
  for (int s = 0; s < 9; ++s)
    lines[s] = static_cast<char>(
        m.memory().Read8(layout::kZ100Plane, layout::Z100PlaneByte(row, s, col)));
  const auto& table = GlyphTable();
  if (auto it = table.find(lines); it != table.end()) return it->second;
  // Not a glyph (a cell drawn over by something else): the glyph with the fewest differing pixels.
  Cell best{' ', kNormal};
  int bestDistance = 1 << 30;
  for (int inverse = 0; inverse < 2; ++inverse)
    for (int ch = 0; ch < 256; ++ch) {
      int distance = 0;
      for (int s = 0; s < 9; ++s)
        distance += std::popcount(static_cast<unsigned>(
            static_cast<std::uint8_t>(lines[s]) ^ platform::kFont8x9[ch * 9 + s] ^ (inverse ? 0xFF : 0)));
      // The strict comparison settles ties for the earlier candidate: normal before inverse, then
      // the lower character code.
      if (distance < bestDistance) {
        bestDistance = distance;
        best = {static_cast<std::uint8_t>(ch), inverse ? kInverse : kNormal};
      }
    }
  return best;
}

ScreenSnapshot Z100Snapshot(const Machine& m, const std::array<Cell, 2000>& planeCells) {
  ScreenSnapshot shot;
  const Memory& mem = m.memory();
  shot.cursorShape = ShapeFrom(m.CrtcRegister(10), m.CrtcRegister(11));
  const bool line25 = mem.Read8(layout::kZ100ConsoleData, z100::kLine25Enabled) != 0;
  // With the 25th line off, the last 80 cells keep their default, a normal blank.
  std::copy_n(planeCells.begin(), (line25 ? 25 : 24) * 80, shot.cells.begin());
  shot.cursorCol = mem.Read8(layout::kZ100ConsoleData, z100::kCursor);
  shot.cursorRow = mem.Read8(layout::kZ100ConsoleData, z100::kCursor + 1);
  return shot;
}

ScreenSnapshot TakeSnapshot(const Machine& m) {
  if (m.IsZ100()) {
    std::array<Cell, 2000> cells;
    for (int i = 0; i < 2000; ++i) cells[i] = DecodeZ100Cell(m, i / 80, i % 80);
    return Z100Snapshot(m, cells);
  }
  ScreenSnapshot shot;
  const Memory& mem = m.memory();
  shot.cursorShape = ShapeFrom(m.CrtcRegister(10), m.CrtcRegister(11));
  const std::uint16_t seg = layout::TextSegment(m.kind() == MachineKind::IbmMono);
  const int start = m.CrtcRegister(12) << 8 | m.CrtcRegister(13);
  for (int i = 0; i < 2000; ++i) {
    // The cast wraps within the 64 KB segment: cell 0x8000 is byte 0x10000, which becomes offset
    // 0.
    const auto off = static_cast<std::uint16_t>((start + i) * 2);
    shot.cells[i] = {mem.Read8(seg, off), mem.Read8(seg, off + 1)};
  }
  // Both register pairs count cells, not bytes. With start 80 and cursor 165 the difference is 85:
  // row 1, column 5.
  const int cursor = (m.CrtcRegister(14) << 8 | m.CrtcRegister(15)) - start;
  if (cursor < 0 || cursor >= 2000) shot.cursorShape = CursorShape::Hidden;
  shot.cursorRow = cursor >= 0 ? cursor / 80 : 0;
  shot.cursorCol = cursor >= 0 ? cursor % 80 : 0;
  return shot;
}

}  // namespace platform
