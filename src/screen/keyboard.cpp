/*
 * Turns key input from the IBM BIOS or from Z-100 character polling into one form: a plain
 * character, or character 0 with a key code. IBM special keys are looked up by scan code, Z-100
 * ones mainly by the characters that follow ESC. GetCommandKey builds on ReadKey: it upper-cases
 * letters, maps codes to commands and beeps at other keys until a usable one comes.
 */
#include "screen/keyboard.h"

#include <array>

#include "screen/console.h"

namespace screen {
namespace {
using namespace keycode;

constexpr std::array<std::uint8_t, 0x78> MakeIbmTable() {
  std::array<std::uint8_t, 0x78> t{};
  t.fill(kNone);
  // Scan codes 3B to 44 hex become kF1 to kF10, 15 to 1E hex.
  for (int f = 0; f < 10; ++f) t[0x3B + f] = static_cast<std::uint8_t>(kF1 + f);
  t[0x47] = kHome;
  t[0x48] = kUp;
  t[0x49] = kPgUp;
  t[0x4B] = kLeft;
  t[0x4D] = kRight;
  t[0x4F] = kEnd;
  t[0x50] = kDown;
  t[0x51] = kPgDn;
  t[0x52] = kIns;
  t[0x53] = kDel;
  t[0x73] = kCtrlLeft;
  t[0x74] = kCtrlRight;
  // Alt with a letter gives the scan code of the letter's key.
  constexpr const char* kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  constexpr int kFirstScan[] = {0x10, 0x1E, 0x2C};
  // Q is key 0 of the first row, scan 0x10; its letter offset 16 gives 0x28 + 16 = 0x38.
  for (int r = 0; r < 3; ++r)
    for (int i = 0; kRows[r][i]; ++i) t[kFirstScan[r] + i] = static_cast<std::uint8_t>(kAltA + (kRows[r][i] - 'A'));
  return t;
}
constexpr auto kIbmTable = MakeIbmTable();

// Indexed by the character after ESC minus 40h.
constexpr std::uint8_t kZ100Table[26] = {
    kIns, kUp, kDown, kRight, kLeft, kNone, kNone, kNone, kHome, kNone, kF0, kNone, kAltA + ('I' - 'A'),
    kAltA + ('D' - 'A'), kDel, kNone, 0x1A, 0x1B, 0x1C, 0x15, 0x16, 0x17, 0x18, 0x19, kNone, kNone};

// Polls allowed for the next byte of a sequence before it counts as absent.
constexpr int kEscPolls = 10;
}  // namespace

std::uint8_t Keyboard::IbmKeyCode(std::uint8_t scan) { return scan < kIbmTable.size() ? kIbmTable[scan] : kNone; }

std::uint8_t Keyboard::Z100KeyCode(std::uint8_t afterEsc) {
  // ESC S is 0x53 - 0x40 = 19, the entry 0x15, which is kF1.
  return afterEsc >= 0x40 && afterEsc <= 0x59 ? kZ100Table[afterEsc - 0x40] : kNone;
}

Key Keyboard::CharacterRule(std::uint8_t ch) {
  switch (ch) {
    case 0x0D: return {0, kReturn};
    case 0x08: return {0, kBackspace};
    case 0x18: return {0, kCtrlX};
    case 0x1B: return {0, kEscape};
    default: return {ch, 0};
  }
}

std::optional<std::uint8_t> Keyboard::PollKey() { return console_.computer().dos.DirectConsoleInput(); }

Key Keyboard::ReadKey() {
  if (console_.DetectMachine()) return ReadKeyZ100();
  const platform::PcKeyEvent e = console_.computer().bios.ReadKeyboard();
  if (e.ch == 0) return {0, IbmKeyCode(e.scan)};
  return CharacterRule(e.ch);
}

Key Keyboard::ReadKeyZ100() {
  std::optional<std::uint8_t> c;
  while (!(c = PollKey())) {
  }
  if (*c == 0x1B) {
    std::optional<std::uint8_t> next;
    for (int i = 0; i < kEscPolls && !next; ++i) next = PollKey();
    // Nothing followed in time, so this was the Escape key itself.
    if (!next) return CharacterRule(0x1B);
    if (*next == '0') {
      std::optional<std::uint8_t> third;
      for (int i = 0; i < kEscPolls && !third; ++i) third = PollKey();
      if (!third) return {0, kNone};
      // J gives 0x4A - 0x2C = 0x1E, kF10. An int keeps bytes below 0x2C negative, so the range
      // test rejects them.
      const int code = *third - 0x2C;
      return {0, code >= 0x1D && code <= kF12 ? static_cast<std::uint8_t>(code) : kNone};
    }
    if (*next == '~') return {0, kAltA + ('H' - 'A')};
    return {0, Z100KeyCode(*next)};
  }
  if (*c == 0x7F) return {0, kDel};
  return CharacterRule(*c);
}

Key Keyboard::GetCommandKey() {
  for (;;) {
    const Key k = ReadKey();
    if (k.ch != 0) {
      const std::uint8_t ch = k.ch >= 'a' && k.ch <= 'z' ? static_cast<std::uint8_t>(k.ch - 0x20) : k.ch;
      return {ch, 0};
    }
    if (k.code == kNone || k.code > kAltZ) {
      console_.Beep();
      continue;
    }
    // Ranges are tested from the top down, as Alt codes would also pass the kF0 test. The caller
    // learns which key it was from LastKeyIndex: Alt-C leaves 2, kF1 leaves 1.
    if (k.code >= kAltA) {
      lastKeyIndex_ = static_cast<std::uint8_t>(k.code - kAltA);
      return {0, static_cast<std::uint8_t>(CommandKey::AltLetter)};
    }
    if (k.code >= kF0) {
      lastKeyIndex_ = static_cast<std::uint8_t>(k.code - kF0);
      return {0, static_cast<std::uint8_t>(CommandKey::Function)};
    }
    std::optional<CommandKey> command;
    switch (k.code) {
      case kReturn: command = CommandKey::Return; break;
      case kUp: command = CommandKey::Up; break;
      case kDown: command = CommandKey::Down; break;
      case kLeft: command = CommandKey::Left; break;
      case kRight: command = CommandKey::Right; break;
      case kEscape: command = CommandKey::Escape; break;
      case kHome: command = CommandKey::Home; break;
      case kEnd: command = CommandKey::End; break;
      case kPgUp: command = CommandKey::PgUp; break;
      case kPgDn: command = CommandKey::PgDn; break;
      default: break;
    }
    if (command) return {0, static_cast<std::uint8_t>(*command)};
    // Editing keys such as Ins or Backspace are no commands, so the loop waits for another key.
    console_.Beep();
  }
}

}  // namespace screen
