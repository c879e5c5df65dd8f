/*
 * Drives the screen hardware directly for two kinds of machine: cells of character and attribute
 * on the IBM adapters, glyph scan lines in a graphics plane on the Z-100. SetUp must run first,
 * after machine and display are known, because it fixes the port, segment and cursor shapes used
 * afterwards. The cursor position lives in the machine's own memory: drawing and erasing start
 * from it, and drawing moves it on. Colours and the one-time highlight come from the state shared
 * with the console.
 */
#include "screen/video.h"

#include "machine/bios_data.h"
#include "machine/font.h"
#include "screen/wait.h"

namespace screen {
namespace {
namespace z100 = platform::z100;
using platform::InterruptsOff;
using platform::layout::kBiosData;
using platform::layout::kZ100Plane;
using platform::layout::TextCell;
using platform::layout::Z100PlaneByte;

constexpr std::uint16_t kRetraceStatus = 0x3DA;
constexpr std::uint16_t kZ100VideoControl = 0xD8;
constexpr std::uint16_t kZ100Keyboard = 0xF5;
}  // namespace

std::uint8_t VideoDriver::Z100Byte(std::uint16_t field) const {
  return computer_.machine.memory().Read8(consoleData_.segment, consoleData_.offset + field);
}
std::uint16_t VideoDriver::Z100Word(std::uint16_t field) const {
  return computer_.machine.memory().Read16(consoleData_.segment, consoleData_.offset + field);
}
void VideoDriver::Z100Write8(std::uint16_t field, std::uint8_t v) {
  computer_.machine.memory().Write8(consoleData_.segment, consoleData_.offset + field, v);
}
void VideoDriver::Z100Write16(std::uint16_t field, std::uint16_t v) {
  computer_.machine.memory().Write16(consoleData_.segment, consoleData_.offset + field, v);
}

void VideoDriver::SetUp() {
  platform::Memory& mem = computer_.machine.memory();
  switch (state_.display) {
    case DisplayKind::M:
      if (state_.machine == platform::MachineKind::Z100) {
        // This vector is used as the address of the console's data, on which the Z100 helpers base
        // their field offsets.
        consoleData_ = computer_.dos.GetVector(0xFF);
        port_ = 0xDC;
        segment_ = kZ100Plane;
        normalShape_[0] = normalShape_[1] = 0x48;
        insertShape_[0] = 0x40;
        insertShape_[1] = 0x48;
      } else {
        port_ = 0x3B4;
        segment_ = platform::layout::kMonoText;
        normalShape_[0] = 0x0C;
        normalShape_[1] = 0x0D;
        insertShape_[0] = 0x01;
        insertShape_[1] = 0x0C;
      }
      break;
    case DisplayKind::C:
    case DisplayKind::E: {
      port_ = 0x3D4;
      segment_ = platform::layout::kColorText;
      // Drawing starts at the segment's first byte, so page 0 must be shown: the BIOS data and the
      // controller's start address, registers 12 and 13, are both set to 0.
      mem.Write16(kBiosData, platform::bda::kPageOffset, 0);
      mem.Write8(kBiosData, platform::bda::kActivePage, 0);
      auto& m = computer_.machine;
      m.Out(port_, 12);
      m.Out(port_ + 1, 0);
      m.Out(port_, 13);
      m.Out(port_ + 1, 0);
      const bool colour = state_.display == DisplayKind::C;
      normalShape_[0] = colour ? 0x06 : 0x0B;
      normalShape_[1] = colour ? 0x07 : 0x0D;
      insertShape_[0] = colour ? 0x00 : 0x01;
      insertShape_[1] = colour ? 0x07 : 0x0C;
      retraceWait_ = colour;
      break;
    }
    case DisplayKind::Undetected:
      break;
  }
}

// Once per run: wait for the end of a display period and the start of a retrace, so that
// writing does not show as snow on the colour adapter.
void VideoDriver::WaitRetrace() {
  if (!retraceWait_) return;
  auto& m = computer_.machine;
  // A retrace already under way is let pass, so writing starts at the beginning of one and not
  // near its end.
  while (m.In(kRetraceStatus) & 1) {
  }
  while (!(m.In(kRetraceStatus) & 1)) {
  }
}

std::uint16_t VideoDriver::CursorWord() {
  if (state_.machine == platform::MachineKind::Z100) return Z100Word(z100::kCursor);
  return computer_.machine.memory().Read16(kBiosData, platform::bda::kCursor);
}

void VideoDriver::PlaceCursor(int row0, int col0) {
  // After a run that ends in the last column the cursor stays there: column 80 becomes 79.
  if (col0 >= 80) col0 = 79;
  auto& m = computer_.machine;
  // An interrupt must not come between selecting a register at port_ and writing its value at
  // port_ + 1.
  InterruptsOff off(m);
  const auto word = static_cast<std::uint16_t>(row0 << 8 | col0);
  // Counts cells, not bytes: row 2, column 5 is 165.
  const auto addr = static_cast<std::uint16_t>(row0 * 80 + col0);
  if (state_.machine == platform::MachineKind::Z100) {
    Z100Write16(z100::kCursor, word);
    Z100Write16(z100::kCursorAddress, static_cast<std::uint16_t>(addr + Z100Word(z100::kStartOffset)));
    Z100Write8(z100::kCursorChanged, 0xFF);
    return;
  }
  // Stored as well as sent to the controller, since CursorWord reads the position back from here.
  m.memory().Write16(kBiosData, platform::bda::kCursor, word);
  m.Out(port_, 14);
  m.Out(port_ + 1, static_cast<std::uint8_t>(addr >> 8));
  m.Out(port_, 15);
  m.Out(port_ + 1, static_cast<std::uint8_t>(addr));
}

void VideoDriver::WriteRun(const std::uint8_t* text, int length) {
  auto& m = computer_.machine;
  const std::uint16_t word = CursorWord();
  const int row = word >> 8, col = word & 0xFF;
  if (state_.machine == platform::MachineKind::Z100) {
    InterruptsOff off(m);
    m.Out(kZ100VideoControl, 0x08);
    // SetInverse makes the low byte 0 or FF hex; XOR with it leaves or inverts a glyph's scan
    // line.
    std::uint8_t mask = static_cast<std::uint8_t>(Z100Word(z100::kInverseMask));
    // The flag is used up by one run, which is drawn without inversion.
    if (state_.hiliteOnce) {
      state_.hiliteOnce = false;
      mask = 0;
    }
    std::uint8_t* plane = m.memory().At(platform::Memory::Linear(kZ100Plane, 0));
    for (int i = 0; i < length; ++i) {
      const std::uint8_t* glyph = &platform::kFont8x9[text[i] * 9];
      for (int s = 0; s < 9; ++s) plane[Z100PlaneByte(row, s, col + i)] = glyph[s] ^ mask;
    }
  } else {
    std::uint8_t a = state_.currentAttr;
    if (state_.hiliteOnce) {
      state_.hiliteOnce = false;
      a = state_.hiliteAttr;
    }
    // Line-drawing characters take the graphics colour on the run's background: attribute 0x12
    // with graphics colour 3 gives 0x13.
    const auto box = static_cast<std::uint8_t>((a & 0x70) | state_.graphicsColor);
    WaitRetrace();
    std::uint8_t* cell = m.memory().At(platform::Memory::Linear(segment_, TextCell(row, col)));
    for (int i = 0; i < length; ++i) {
      const std::uint8_t ch = text[i];
      cell[2 * i] = ch;
      cell[2 * i + 1] = ch >= 0xB3 && ch <= 0xDA ? box : a;
    }
  }
  PlaceCursor(row, col + length);
}

void VideoDriver::EraseCells(int count) {
  if (count < 1) return;
  auto& m = computer_.machine;
  InterruptsOff off(m);
  const std::uint16_t word = CursorWord();
  const int row = word >> 8, col = word & 0xFF;
  if (state_.machine == platform::MachineKind::Z100) {
    for (int s = 0; s < 9; ++s)
      for (int i = 0; i < count; ++i) m.memory().Write8(kZ100Plane, Z100PlaneByte(row, s, col + i), 0);
    return;
  }
  WaitRetrace();
  // Character in the low byte, attribute in the high one: 0x12 gives 0x1220. It takes normalAttr,
  // so erasing during reverse video still leaves normal cells.
  const auto blank = static_cast<std::uint16_t>(0x20 | (state_.normalAttr & 0x7F) << 8);
  for (int i = 0; i < count; ++i)
    m.memory().Write16(segment_, TextCell(row, col + i), blank);
}

void VideoDriver::ClearScreenIbm() {
  auto& m = computer_.machine;
  InterruptsOff off(m);
  const auto blank = static_cast<std::uint16_t>(0x20 | (state_.normalAttr & 0x7F) << 8);
  // The 2000 cells go in two halves, with a retrace wait before each; the second starts at byte
  // 2000.
  for (int half = 0; half < 2; ++half) {
    WaitRetrace();
    for (int i = 0; i < 1000; ++i)
      m.memory().Write16(segment_, (half * 1000 + i) * 2, blank);
  }
}

void VideoDriver::ScrollWindowUp(const TextWindow& w) {
  if (w.top > w.bottom) return;
  platform::Memory& mem = computer_.machine.memory();
  const int left = w.left - 1, width = w.right - w.left + 1;
  if (state_.machine == platform::MachineKind::Z100) {
    // Rows go top down so that each is copied before it is overwritten: a window of rows 3 to 5
    // copies row 4 to 3, then 5 to 4, and clears 5. A one-row window is only cleared.
    for (int r = w.top - 1; r < w.bottom - 1; ++r)
      for (int s = 0; s < 9; ++s)
        for (int c = 0; c < width; ++c)
          mem.Write8(kZ100Plane, Z100PlaneByte(r, s, left + c), mem.Read8(kZ100Plane, Z100PlaneByte(r + 1, s, left + c)));
    for (int s = 0; s < 9; ++s)
      for (int c = 0; c < width; ++c) mem.Write8(kZ100Plane, Z100PlaneByte(w.bottom - 1, s, left + c), 0);
    return;
  }
  for (int r = w.top - 1; r < w.bottom - 1; ++r) {
    WaitRetrace();
    for (int c = 0; c < width; ++c)
      mem.Write16(segment_, TextCell(r, left + c), mem.Read16(segment_, TextCell(r + 1, left + c)));
  }
  const auto blank = static_cast<std::uint16_t>(0x20 | (state_.normalAttr & 0x7F) << 8);
  for (int c = 0; c < width; ++c)
    mem.Write16(segment_, TextCell(w.bottom - 1, left + c), blank);
}

void VideoDriver::SetCursorShape(platform::CursorShape shape) {
  auto& m = computer_.machine;
  const std::uint8_t* regs = shape == platform::CursorShape::Block ? insertShape_ : normalShape_;
  std::uint8_t start = regs[0], end = regs[1];
  if (shape == platform::CursorShape::Hidden) start = end = 0xFF;
  InterruptsOff off(m);
  m.Out(port_, 10);
  m.Out(port_ + 1, start);
  m.Out(port_, 11);
  m.Out(port_ + 1, end);
}

void VideoDriver::SetInverse(bool on) {
  // On the IBM PC reverse video is held in currentAttr, so there is nothing to set.
  if (state_.machine == platform::MachineKind::Z100) Z100Write16(z100::kInverseMask, on ? 0xFFFF : 0x0000);
}

void VideoDriver::Beep() {
  auto& m = computer_.machine;
  if (state_.machine == platform::MachineKind::Z100) {
    while (m.In(kZ100Keyboard) & 0x02) {
    }
    m.Out(kZ100Keyboard, 0x07);
    return;
  }
  // Bits 0 and 1 connect timer channel 2 to the speaker; the other bits are kept, here and when
  // the sound ends.
  m.Out(0x61, static_cast<std::uint8_t>(m.In(0x61) | 0x03));
  m.Out(0x43, 0xB6);
  // The divisor goes low byte first: 0x0800 is 2048, about 583 Hz from the 1.19 MHz timer clock.
  m.Out(0x42, 0x00);
  m.Out(0x42, 0x08);
  WaitTicks(computer_.bios, 2);
  m.Out(0x61, static_cast<std::uint8_t>(m.In(0x61) & ~0x03));
}

}  // namespace screen
