/*
 * Carries out the BIOS services on the simulated machine's memory and ports. The BIOS data area is
 * the shared state: video mode, cursor and tick count are read from and written to it, so programs
 * that look there directly see the same values. Console output splits by machine, to the Z-100
 * console or to the teletype, which writes into text memory and then places the cursor.
 */
#include "machine/bios.h"

#include <algorithm>

#include "machine/bios_data.h"

namespace platform {
namespace {
using layout::kBiosData;
}

Bios::Bios(Machine& machine) : machine_(machine), z100Console_(machine) {
  if (machine_.IsZ100()) {
    // Packs the time into registers, hours and minutes in CX, seconds and hundredths in DX: 13:05
    // gives CX = 0D05h. The handler captures this, so the object must stay at its address while
    // the handler is installed.
    machine_.SetHandlerAt(layout::kZ100TimeOfDay, [this](Registers& r) {
      const TimeOfDay t = Z100TimeOfDay();
      r.cx = static_cast<std::uint16_t>(t.hours << 8 | t.minutes);
      r.dx = static_cast<std::uint16_t>(t.seconds << 8 | t.hundredths);
    });
  }
}

std::uint8_t Bios::GetVideoMode() {
  machine_.Service();
  return machine_.memory().Read8(kBiosData, bda::kVideoMode);
}

void Bios::SetVideoMode(std::uint8_t mode) {
  machine_.Service();
  if (machine_.IsZ100()) return;
  Memory& mem = machine_.memory();
  const bool mono = mode == 7;
  mem.Write8(kBiosData, bda::kVideoMode, mode);
  mem.Write16(kBiosData, bda::kPageOffset, 0);
  mem.Write8(kBiosData, bda::kActivePage, 0);
  for (int page = 0; page < 8; ++page) mem.Write16(kBiosData, bda::kCursor + 2 * page, 0);
  const std::uint16_t seg = layout::TextSegment(mono);
  // Fills 80 by 25 cells with a space in attribute 7.
  for (std::uint16_t i = 0; i < 2000; ++i) mem.Write16(seg, i * 2, 0x0720);
  const std::uint16_t shape = mono ? 0x0B0C : 0x0607;
  mem.Write16(kBiosData, bda::kCursorShape, shape);
  const std::uint16_t port = mem.Read16(kBiosData, bda::kCrtcPort);
  // Display controller registers: 10 and 11 take the cursor shape, 12 and 13 the start address, 14
  // and 15 the cursor address. Each index goes to the port and its value to the port after it, in
  // that order.
  const std::uint8_t regs[][2] = {{10, static_cast<std::uint8_t>(shape >> 8)}, {11, static_cast<std::uint8_t>(shape)},
                                  {12, 0}, {13, 0}, {14, 0}, {15, 0}};
  for (const auto& r : regs) {
    machine_.Out(port, r[0]);
    machine_.Out(static_cast<std::uint16_t>(port + 1), r[1]);
  }
}

PcKeyEvent Bios::ReadKeyboard() {
  for (;;) {
    machine_.Service();
    if (auto key = machine_.TakeIbmKey()) return *key;
    machine_.WaitForKeyOrTick();
  }
}

std::uint32_t Bios::ReadTickCount() {
  machine_.Service();
  const std::uint32_t count = machine_.memory().Read32(kBiosData, bda::kTickCount);
  machine_.IdlePoll(WaitKind::Time);  // programs read it in a loop to wait
  return count;
}

TimeOfDay Bios::Z100TimeOfDay() {
  const std::int64_t ns = machine_.TimeOfDayNanos();
  // Works in hundredths of a second: 372345 gives 1 hour, 62 % 60 = 2 minutes, 3723 % 60 = 3
  // seconds and 45 hundredths.
  const std::int64_t centis = ns / 10'000'000;
  return {static_cast<std::uint8_t>(centis / 360000), static_cast<std::uint8_t>(centis / 6000 % 60),
          static_cast<std::uint8_t>(centis / 100 % 60), static_cast<std::uint8_t>(centis % 100)};
}

void Bios::ConsoleOutput(std::uint8_t byte) {
  if (machine_.IsZ100()) {
    z100Console_.Output(byte);
  } else {
    machine_.consoleLog().push_back(static_cast<char>(byte));
    TeletypeOutput(byte);
  }
}

// Keeps the cursor in the data area and the one in the display controller in step. The controller
// wants a cell number: row 24, column 79 is 1999 = 07CFh, sent as 07h and CFh.
void Bios::PlaceTeletypeCursor(int row, int col) {
  Memory& mem = machine_.memory();
  mem.Write8(kBiosData, bda::kCursor, static_cast<std::uint8_t>(col));
  mem.Write8(kBiosData, bda::kCursor + 1, static_cast<std::uint8_t>(row));
  const auto addr = static_cast<std::uint16_t>(row * 80 + col);
  const std::uint16_t port = mem.Read16(kBiosData, bda::kCrtcPort);
  machine_.Out(port, 14);
  machine_.Out(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(addr >> 8));
  machine_.Out(port, 15);
  machine_.Out(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(addr));
}

// The teletype of interrupt 10h, 0Eh: writes at the page 0 cursor, keeping each cell's
// attribute, and scrolls the whole screen at the bottom.
void Bios::TeletypeOutput(std::uint8_t byte) {
  Memory& mem = machine_.memory();
  const std::uint16_t seg = layout::TextSegment(machine_.kind() == MachineKind::IbmMono);
  int col = mem.Read8(kBiosData, bda::kCursor);
  int row = mem.Read8(kBiosData, bda::kCursor + 1);
  bool lineFeed = false;
  switch (byte) {
    case 0x07:
      // The bell moves nothing, so it returns without placing the cursor.
      machine_.StartTone(Tone::Source::Bell, 896);
      machine_.StopTone();
      return;
    case 0x08:
      // Backspace only moves left; it erases no cell and stops at column 0.
      if (col > 0) --col;
      break;
    case 0x0A:
      lineFeed = true;
      break;
    case 0x0D:
      col = 0;
      break;
    default:
      mem.Write8(seg, layout::TextCell(row, col), byte);
      // The line wraps as soon as column 79 is written, so a character in the last cell of row 24
      // scrolls the screen at once.
      if (++col == 80) {
        col = 0;
        lineFeed = true;
      }
      break;
  }
  if (lineFeed) {
    if (row < 24) {
      ++row;
    } else {
      std::uint8_t* text = mem.At(Memory::Linear(seg, 0));
      // Moves rows 1 to 24 up by one row of 160 bytes. The ranges overlap, but a forward copy to a
      // lower address reads each byte before it is overwritten.
      std::copy(text + 160, text + 4000, text);
      for (int c = 0; c < 80; ++c) mem.Write16(seg, layout::TextCell(24, c), 0x0720);
    }
  }
  PlaceTeletypeCursor(row, col);
}

}  // namespace platform
