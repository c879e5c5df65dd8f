#include "machine/host_keys.h"

#include <string_view>

#include "machine/cp437.h"

namespace platform {
namespace {

using T = HostKeyType;

// US layout: a key's scan code is its row's first code plus its position.
struct KeyRow {
  std::string_view plain, shifted;
  std::uint8_t first;
};
constexpr KeyRow kRows[] = {
    {"1234567890-=", "!@#$%^&*()_+", 0x02},
    {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
};

// 0 for a character no key types.
std::uint8_t ScanOf(char c) {
  if (c == ' ') return 0x39;
  for (const KeyRow& row : kRows) {
    for (std::string_view keys : {row.plain, row.shifted}) {
      if (const auto i = keys.find(c); i != std::string_view::npos) return static_cast<std::uint8_t>(row.first + i);
    }
  }
  return 0;
}

std::optional<PcKeyEvent> IbmChar(const HostKey& k) {
  if (k.ch >= 0x80) {  // typed as on a PC with Alt and the keypad
    const auto c = UnicodeToCp437(k.ch);
    if (!c || k.alt) return std::nullopt;
    return PcKeyEvent{*c, 0};
  }
  const auto c = static_cast<std::uint8_t>(k.ch);
  // A control code is its key pressed with Ctrl: 01h is Ctrl-A, 1Ch Ctrl-\, ...
  const std::uint8_t scan = ScanOf(static_cast<char>(c < 0x20 ? c | 0x40 : c));
  if (scan == 0) return std::nullopt;
  if (!k.alt || c == ' ') return PcKeyEvent{c, scan};
  if (c < 0x20) return std::nullopt;
  if (scan <= 0x0D) return PcKeyEvent{0, static_cast<std::uint8_t>(scan + 0x76)};  // Alt-1..Alt-= are 78h-83h
  return PcKeyEvent{0, scan};
}

// Editing keys: plain, with Ctrl, with Alt (enhanced keyboard); Shift changes nothing.
struct NavScan {
  T type;
  std::uint8_t plain, ctrl, alt;
};
constexpr NavScan kNavScans[] = {
    {T::Home, 0x47, 0x77, 0x97}, {T::Up, 0x48, 0x8D, 0x98},    {T::PgUp, 0x49, 0x84, 0x99},
    {T::Left, 0x4B, 0x73, 0x9B}, {T::Right, 0x4D, 0x74, 0x9D}, {T::End, 0x4F, 0x75, 0x9F},
    {T::Down, 0x50, 0x91, 0xA0}, {T::PgDn, 0x51, 0x76, 0xA1},  {T::Insert, 0x52, 0x92, 0xA2},
    {T::Delete, 0x53, 0x93, 0xA3},
};

}  // namespace

std::optional<PcKeyEvent> ToIbmKey(const HostKey& k) {
  // The BIOS lets Alt win over Ctrl, and Ctrl over Shift.
  switch (k.type) {
    case T::Char: return IbmChar(k);
    case T::Enter: return k.alt ? PcKeyEvent{0, 0x1C} : PcKeyEvent{0x0D, 0x1C};
    case T::Backspace: return k.alt ? PcKeyEvent{0, 0x0E} : PcKeyEvent{0x08, 0x0E};
    case T::Escape: return k.alt ? PcKeyEvent{0, 0x01} : PcKeyEvent{0x1B, 0x01};
    case T::Tab:
      if (k.alt) return PcKeyEvent{0, 0xA5};
      return k.shift ? PcKeyEvent{0, 0x0F} : PcKeyEvent{0x09, 0x0F};
    case T::F: {
      const bool low = k.f >= 1 && k.f <= 10;
      if (!low && k.f != 11 && k.f != 12) return std::nullopt;
      std::uint8_t base = low ? 0x3B : 0x85;
      if (k.alt) {
        base = low ? 0x68 : 0x8B;
      } else if (k.ctrl) {
        base = low ? 0x5E : 0x89;
      } else if (k.shift) {
        base = low ? 0x54 : 0x87;
      }
      return PcKeyEvent{0, static_cast<std::uint8_t>(base + k.f - (low ? 1 : 11))};
    }
    default:
      for (const NavScan& n : kNavScans) {
        if (n.type == k.type) return PcKeyEvent{0, k.alt ? n.alt : k.ctrl ? n.ctrl : n.plain};
      }
      return std::nullopt;
  }
}

std::string ToZ100Bytes(const HostKey& k) {
  // Besides Shift-F1 (F0) and three Alt letters the Z-100 has no modified keys
  // to offer; Shift alone is ignored on the keys it does not change there.
  if (k.alt) {
    if (k.type != T::Char) return "";
    switch (k.ch) {
      case 'd': case 'D': return "\x1bM";
      case 'i': case 'I': return "\x1bL";
      case 'h': case 'H': return "\x1b~";
      default: return "";
    }
  }
  switch (k.type) {
    case T::Char: {
      // NUL would read as the start of a special key.
      if (k.ch == 0) return "";
      const auto c = k.ch < 0x80 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(k.ch)) : UnicodeToCp437(k.ch);
      return c ? std::string(1, static_cast<char>(*c)) : "";
    }
    case T::Enter: return "\r";
    case T::Backspace: return "\b";
    case T::Tab: return "\t";
    case T::Escape: return "\x1b";
    case T::F: {
      static constexpr const char* kF[] = {"\x1bS", "\x1bT", "\x1bU", "\x1bV", "\x1bW", "\x1bP",
                                           "\x1bQ", "\x1bR", "\x1b" "0I", "\x1b" "0J", "\x1b" "0K", "\x1b" "0L"};
      if (k.ctrl || k.f < 1 || k.f > 12) return "";
      if (k.shift) return k.f == 1 ? "\x1bJ" : "";
      return kF[k.f - 1];
    }
    default: break;
  }
  if (k.ctrl) return "";
  switch (k.type) {
    case T::Up: return "\x1b" "A";
    case T::Down: return "\x1b" "B";
    case T::Right: return "\x1b" "C";
    case T::Left: return "\x1b" "D";
    case T::Home: return "\x1bH";
    case T::Insert: return "\x1b@";
    case T::Delete: return "\x1bN";
    default: return "";  // End, PgUp, PgDn
  }
}

}  // namespace platform
