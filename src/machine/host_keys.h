#pragma once
#include <cstdint>
#include <optional>
#include <string>

// Keys as the host delivers them, and what each emulated machine's keyboard delivers for
// them.
namespace platform {

enum class HostKeyType { Char, Enter, Backspace, Tab, Escape, F, Insert, Delete, Home, End, PgUp, PgDn, Up, Down, Left, Right };

struct HostKey {
  HostKeyType type = HostKeyType::Char;
  char32_t ch = 0;  // Char: the Unicode character (a Ctrl-letter is its control code 01h-1Ah)
  int f = 0;        // F: 1-12 (F13-F20 of some terminals arrive as Shift-F1..F8)
  bool shift = false, ctrl = false, alt = false;
  bool operator==(const HostKey&) const = default;
};

// A key as the IBM PC BIOS keyboard service returns it.
struct PcKeyEvent {
  std::uint8_t ch;
  std::uint8_t scan;
  bool operator==(const PcKeyEvent&) const = default;
};

// nullopt: the key has no IBM PC equivalent (swallowed).
std::optional<PcKeyEvent> ToIbmKey(const HostKey& k);

// The bytes the Z-100 console input delivers; empty when it has no such key.
std::string ToZ100Bytes(const HostKey& k);

}  // namespace platform
