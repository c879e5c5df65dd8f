/*
 * Writes text to the screen in a window, keeping colours, modes and one-time flags in a state
 * shared with the video driver. Text is split into runs of plain characters and control bytes:
 * runs are cut at the window edge and drawn by the driver, while control bytes move the cursor,
 * scroll, sound the bell or change reverse video. Machine detection has to come before the screen
 * is touched, since ports, memory segment and cursor shapes depend on it. Callers count rows and
 * columns from 1, the driver's cursor from 0.
 */
#include "screen/console.h"

#include <algorithm>
#include <cstring>

#include "machine/bios_data.h"

namespace screen {
namespace {
constexpr std::uint8_t kTab = 0x09, kLf = 0x0A, kCr = 0x0D, kSub = 0x1A, kEsc = 0x1B, kBel = 0x07;
// With showControls the fill starts at the first entry, a visible mark; otherwise at the second.
// Nine entries leave eight blanks after the mark for a full tab of 8.
constexpr std::uint8_t kTabFill[9] = {0xFA, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
constexpr std::size_t kMaxString = 1999;
}  // namespace

bool Console::DetectMachine() {
  // A known machine ends the call here, so the colour defaults below are set once and do not undo
  // later choices.
  if (state_.machine) return state_.machine == platform::MachineKind::Z100;
  const platform::Memory& mem = computer_.machine.memory();
  const std::uint16_t port = mem.Read16(platform::layout::kBiosData, platform::bda::kCrtcPort);
  if (port == 0x3B4) {
    state_.machine = platform::MachineKind::IbmMono;
    state_.display = DisplayKind::M;
  } else if (port == 0x3D4) {
    const std::uint8_t ega = mem.Read8(platform::layout::kBiosData, platform::bda::kEgaInfo);
    // The BIOS byte is zero without an EGA, and bit 3 is set when the EGA is not the active
    // display; both cases count as a plain colour adapter.
    const bool isEga = ega != 0 && !(ega & 0x08);
    state_.machine = isEga ? platform::MachineKind::IbmEga : platform::MachineKind::IbmColor;
    state_.display = isEga ? DisplayKind::E : DisplayKind::C;
  } else {
    state_.machine = platform::MachineKind::Z100;
    state_.display = DisplayKind::M;
  }
  if (state_.display != DisplayKind::M) {
    state_.foreground = 2;
    state_.normalAttr = state_.currentAttr = static_cast<std::uint8_t>((state_.background * 16 + 2) & 0x7F);
    state_.graphicsColor = 3;
  }
  video_.SetUp();
  return state_.machine == platform::MachineKind::Z100;
}

void Console::WriteString(const std::uint8_t* text) {
  const void* nul = std::memchr(text, 0, kMaxString + 1);
  const std::size_t length = nul ? static_cast<const std::uint8_t*>(nul) - text : kMaxString;
  WriteText(text, length);
}

void Console::WriteRepeated(std::uint8_t ch, int count) {
  std::uint8_t buffer[82];
  count = std::clamp(count, 0, 80);
  std::fill_n(buffer, count, ch);
  WriteText(buffer, static_cast<std::size_t>(count));
}

// Cuts a run at the window's right column (unless full-width-once) and draws it.
void Console::WriteRun(const std::uint8_t* text, std::size_t length) {
  // With the cursor in column 75, a right edge of 80 and 10 characters, 75 + 10 - 1 = 84 is too
  // far, so 80 - 75 + 1 = 6 are drawn. A cursor already past the edge gives 0.
  const int col = (video_.CursorWord() & 0xFF) + 1;
  int n = static_cast<int>(std::min<std::size_t>(length, 80));
  if (state_.fullWidthOnce) {
    state_.fullWidthOnce = false;
    n = std::min(n, 80 - col + 1);
  } else if (col + n - 1 > state_.window.right) {
    n = std::max(0, state_.window.right - col + 1);
  }
  video_.WriteRun(text, n);
}

// The length of an in-band reverse code at text[0] (an ESC), or 0 when there is none.
std::size_t Console::InBandCode(const std::uint8_t* text, std::size_t remaining) {
  if (state_.machine == platform::MachineKind::Z100) {
    if (remaining < 2 || (text[1] != 0x70 && text[1] != 0x71)) return 0;
    const bool on = text[1] == 0x70;
    video_.SetInverse(on);
    // Zero bytes after the two-byte code are its padding from GetReverseCodes and are swallowed
    // with it.
    std::size_t n = 2;
    while (n < remaining && text[n] == 0) ++n;
    return n;
  }
  if (remaining < 3 || text[1] != 0x5B || (text[2] != 0x30 && text[2] != 0x37)) return 0;
  // Reverse swaps the two colours: foreground 2 on background 0 becomes 0x20. The mask drops bit
  // 7, so a bright foreground loses its intensity as a background.
  state_.currentAttr = text[2] == 0x37
                           ? static_cast<std::uint8_t>((state_.foreground * 16 + state_.background) & 0x7F)
                           : state_.normalAttr;
  return std::min<std::size_t>(4, remaining);
}

void Console::LineFeed() {
  const std::uint16_t word = video_.CursorWord();
  // row counts from 1 while PlaceCursor counts from 0, so passing row unchanged moves one line
  // down. The column is kept; a carriage return is what goes to the left edge.
  const int row = (word >> 8) + 1, col0 = word & 0xFF;
  if (row == state_.window.bottom) {
    video_.ScrollWindowUp(state_.window);
  } else {
    video_.PlaceCursor(row, col0);
  }
}

void Console::WriteText(const std::uint8_t* text, std::size_t length) {
  DetectMachine();
  // Bytes from runStart up to i are waiting to be drawn. A case that ends in break leaves its byte
  // in that run, so it appears as a glyph; a case that handles its byte restarts the run after it.
  std::size_t runStart = 0;
  auto flush = [&](std::size_t end) {
    if (end > runStart) WriteRun(text + runStart, end - runStart);
  };
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t c = text[i];
    std::uint8_t substitute = 0;
    switch (c) {
      case kTab: {
        flush(i);
        const int col = (video_.CursorWord() & 0xFF) + 1;
        // Tab stops count from the window's left edge: three columns past it, 8 - 3 = 5 cells
        // reach the next stop.
        const int cells = 8 - (col - state_.window.left) % 8;
        WriteRun(state_.showControls ? kTabFill : kTabFill + 1, static_cast<std::size_t>(cells));
        runStart = i + 1;
        continue;
      }
      case kCr:
        flush(i);
        runStart = i + 1;
        if (state_.showControls) {
          substitute = 0x16;
        } else if (state_.controlMode) {
          video_.PlaceCursor(video_.CursorWord() >> 8, state_.window.left - 1);
          continue;
        } else {
          substitute = ' ';
        }
        WriteRun(&substitute, 1);
        continue;
      case kLf:
        if (!state_.controlMode) break;  // shown as its glyph
        flush(i);
        runStart = i + 1;
        LineFeed();
        continue;
      case kSub:
        flush(i);
        runStart = i + 1;
        substitute = state_.showControls ? 0x04 : !state_.controlMode ? ' ' : kSub;
        WriteRun(&substitute, 1);
        continue;
      case kBel:
        if (!state_.controlMode) break;
        flush(i);
        runStart = i + 1;
        computer_.dos.DirectConsoleOutput(kBel);
        continue;
      case kEsc: {
        const std::size_t code = InBandCode(text + i, length - i);
        if (code > 0) {
          flush(i);
          i += code - 1;
          runStart = i + 1;
          continue;
        }
        if (!state_.controlMode) break;  // shown as its glyph
        // Earlier text must be on the screen before the driver takes over; the return below skips
        // the final flush, so nothing is written twice.
        flush(i);
        // Not ours: the console driver interprets the rest of the text.
        for (std::size_t j = i; j < length; ++j) computer_.dos.DirectConsoleOutput(text[j]);
        return;
      }
      default:
        break;
    }
  }
  flush(length);
}

void Console::SetCursor(int row, int col) {
  DetectMachine();
  video_.PlaceCursor(row - 1, std::min(col, 80) - 1);
}

std::pair<int, int> Console::GetCursor() {
  DetectMachine();
  const std::uint16_t word = video_.CursorWord();
  return {(word >> 8) + 1, (word & 0xFF) + 1};
}

void Console::CursorLeft() {
  const auto [row, col] = GetCursor();
  if (col > 1) SetCursor(row, col - 1);
}

void Console::CursorRight() {
  const auto [row, col] = GetCursor();
  if (col < 80) SetCursor(row, col + 1);
}

void Console::SaveCursor() {
  DetectMachine();
  state_.savedCursor = video_.CursorWord();
}

void Console::RestoreCursor() {
  DetectMachine();
  video_.PlaceCursor(state_.savedCursor >> 8, state_.savedCursor & 0xFF);
}

void Console::EraseToEndOfLine() {
  DetectMachine();
  int right = state_.window.right;
  if (state_.fullWidthOnce) {
    state_.fullWidthOnce = false;
    right = 80;
  }
  // The low byte is the column from 0: at column 71 with edge 80, 80 - 70 = 10 cells, the cursor's
  // own included. A result below 1 erases nothing.
  video_.EraseCells(right - (video_.CursorWord() & 0xFF));
}

// Row 25 first, then the whole screen: on the Z-100 through its console driver (ESC x 1
// enables the 25th line, ESC E clears), on the IBM PC by filling the text memory or by setting the video mode again.
void Console::Clear(bool resetMode) {
  // SetCursor detects the machine, which the test below needs. Full width makes the erase reach
  // column 80 even when the window is narrower.
  SetCursor(25, 1);
  FullWidthOnce();
  EraseToEndOfLine();
  SetCursor(1, 1);
  if (state_.machine == platform::MachineKind::Z100) {
    for (std::uint8_t b : {0x1B, 0x78, 0x31, 0x1B, 0x45}) computer_.dos.DirectConsoleOutput(b);
  } else if (resetMode) {
    computer_.bios.SetVideoMode(computer_.bios.GetVideoMode());
  } else {
    video_.ClearScreenIbm();
  }
}

void Console::ClearScreen() { Clear(false); }
void Console::ResetScreen() { Clear(true); }

void Console::Beep() {
  DetectMachine();
  video_.Beep();
}

void Console::CursorNormal() {
  DetectMachine();
  video_.SetCursorShape(platform::CursorShape::Underline);
}

void Console::CursorInsert() {
  DetectMachine();
  video_.SetCursorShape(platform::CursorShape::Block);
}

void Console::CursorHide() {
  DetectMachine();
  video_.SetCursorShape(platform::CursorShape::Hidden);
}

void Console::GetReverseCodes(std::uint8_t on[4], std::uint8_t off[4]) {
  static constexpr std::uint8_t kIbmOn[4] = {0x1B, 0x5B, 0x37, 0x6D}, kIbmOff[4] = {0x1B, 0x5B, 0x30, 0x6D};
  static constexpr std::uint8_t kZOn[4] = {0x1B, 0x70, 0, 0}, kZOff[4] = {0x1B, 0x71, 0, 0};
  const bool z = DetectMachine();
  std::memcpy(on, z ? kZOn : kIbmOn, 4);
  std::memcpy(off, z ? kZOff : kIbmOff, 4);
}

void Console::WriteReverseCode(bool on) {
  std::uint8_t codes[2][4];
  GetReverseCodes(codes[0], codes[1]);
  const std::uint8_t* code = codes[on ? 0 : 1];
  // Stops at the first zero, so the Z-100 code goes out as 2 bytes and the IBM one as all 4.
  WriteText(code, static_cast<std::size_t>(std::find(code, code + 4, 0) - code));
}

void Console::WriteReversed(std::string_view text) {
  WriteReverseCode(true);
  WriteText(text.data(), text.size());
  WriteReverseCode(false);
}

bool Console::ColoursApply() {
  DetectMachine();
  return state_.display != DisplayKind::M;
}

void Console::SetForeground(int colour) {
  // Detection must come before the store, because it sets colour defaults that would overwrite an
  // earlier choice.
  if (colour < 0 || colour > 15 || !ColoursApply()) return;
  state_.foreground = colour;
  state_.normalAttr = state_.currentAttr = static_cast<std::uint8_t>((state_.background * 16 + colour) & 0x7F);
}

void Console::SetBackground(int colour) {
  if (colour < 0 || colour > 7 || !ColoursApply()) return;
  state_.background = colour;
  state_.hiliteAttr = static_cast<std::uint8_t>(((state_.hiliteAttr & 0x0F) | colour << 4) & 0x7F);
  state_.normalAttr = state_.currentAttr = static_cast<std::uint8_t>((colour * 16 + state_.foreground) & 0x7F);
}

void Console::SetGraphicsColor(int colour) {
  if (colour < 0 || colour > 15 || !ColoursApply()) return;
  state_.graphicsColor = colour;
}

void Console::SetHiliteColor(int colour) {
  if (colour < 0 || colour > 15 || !ColoursApply()) return;
  state_.hiliteAttr = static_cast<std::uint8_t>((state_.background * 16 + colour) & 0x7F);
}

void Console::SetIntensity(bool on) {
  DetectMachine();
  if (state_.display != DisplayKind::M) return;
  if (on) {
    state_.foreground |= 8;
    // The background gets the bit too because reverse makes it the foreground: 15 and 8 give (15 *
    // 16 + 8) & 0x7F = 0x78.
    state_.background |= 8;
    state_.currentAttr |= 8;
  } else {
    state_.foreground &= ~8;
    state_.background &= ~8;
    state_.currentAttr &= ~8;
  }
}

}  // namespace screen
