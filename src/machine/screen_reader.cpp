#include "machine/screen_reader.h"

#include <algorithm>
#include <cstring>

#include "machine/bios_data.h"

namespace platform {
namespace {

constexpr std::size_t kCrtcBytes = 32;
constexpr std::size_t kZ100Cursor = 3;  // the 25th-line flag, the cursor's column and row
constexpr std::size_t kZ100Plane = kCrtcBytes + kZ100Cursor;
constexpr int kScanLines = 9, kRowBytes = 0x800, kScanBytes = 0x80, kCols = 80, kRows = 25;

// Calls `piece` with the runs of bytes a screen is made of, in order: the display
// controller's registers, then the IBM text cells from the display's start address on, as the
// snapshot reads them, or the Z-100 console driver's 25th-line flag and cursor and the
// plane's glyph bytes row by row, scan line by scan line.
template <typename Piece>
void ForEachInput(const Machine& m, Piece piece) {
  std::uint8_t head[kCrtcBytes + kZ100Cursor];
  for (std::size_t reg = 0; reg < kCrtcBytes; ++reg) head[reg] = m.CrtcRegister(static_cast<int>(reg));
  const Memory& mem = m.memory();
  if (m.IsZ100()) {
    head[kCrtcBytes] = mem.Read8(layout::kZ100ConsoleData, z100::kLine25Enabled);
    head[kCrtcBytes + 1] = mem.Read8(layout::kZ100ConsoleData, z100::kCursor);
    head[kCrtcBytes + 2] = mem.Read8(layout::kZ100ConsoleData, z100::kCursor + 1);
    piece(head, kZ100Plane);
    const std::uint8_t* plane = mem.At(Memory::Linear(layout::kZ100Plane, 0));
    for (int r = 0; r < kRows; ++r)
      for (int s = 0; s < kScanLines; ++s) piece(plane + r * kRowBytes + s * kScanBytes, kCols);
    return;
  }
  piece(head, kCrtcBytes);
  const std::uint16_t seg = m.kind() == MachineKind::IbmMono ? layout::kMonoText : layout::kColorText;
  const std::uint32_t start = ((m.CrtcRegister(12) << 8 | m.CrtcRegister(13)) * 2u) & 0xFFFF;
  const std::uint8_t* text = mem.At(Memory::Linear(seg, 0));
  constexpr std::uint32_t kScreenBytes = 4000, kSegment = 0x10000;
  const std::uint32_t first = std::min(kScreenBytes, kSegment - start);  // the rest wraps to offset 0
  piece(text + start, first);
  if (first < kScreenBytes) piece(text, kScreenBytes - first);
}

// Whether the bytes differ from `copy`, without copying them.
bool InputsDiffer(const Machine& m, const std::vector<std::uint8_t>& copy) {
  std::size_t at = 0;
  bool differ = false;
  ForEachInput(m, [&](const std::uint8_t* bytes, std::size_t n) {
    differ = differ || at + n > copy.size() || std::memcmp(copy.data() + at, bytes, n) != 0;
    at += n;
  });
  return differ || at != copy.size();
}

void GatherInputs(const Machine& m, std::vector<std::uint8_t>& out) {
  out.clear();
  ForEachInput(m, [&out](const std::uint8_t* bytes, std::size_t n) {
    const std::size_t at = out.size();
    out.resize(at + n);
    std::memcpy(out.data() + at, bytes, n);
  });
}

bool CellChanged(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int row, int col) {
  for (int s = 0; s < kScanLines; ++s) {
    const std::size_t at = kZ100Plane + (row * kScanLines + s) * kCols + col;
    if (a[at] != b[at]) return true;
  }
  return false;
}

}  // namespace

bool ScreenReader::Update(const Machine& m) {
  if (!InputsDiffer(m, inputs_)) return false;
  GatherInputs(m, next_);
  if (m.IsZ100()) {
    const bool all = inputs_.size() != next_.size();
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c)
        if (all || CellChanged(inputs_, next_, r, c)) planeCells_[r * kCols + c] = DecodeZ100Cell(m, r, c);
    shot_ = Z100Snapshot(m, planeCells_);
  } else {
    shot_ = TakeSnapshot(m);
  }
  inputs_.swap(next_);
  return true;
}

}  // namespace platform
