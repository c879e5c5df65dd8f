#pragma once
#include <cstdint>
#include <optional>

namespace screen {

class Console;

// One-byte codes of the special keys, delivered with the character 0.
namespace keycode {
constexpr std::uint8_t kIns = 0x00, kDel = 0x01, kHome = 0x02, kEnd = 0x03, kPgUp = 0x04, kPgDn = 0x05;
constexpr std::uint8_t kLeft = 0x06, kRight = 0x07, kCtrlLeft = 0x08, kCtrlRight = 0x09, kUp = 0x0A, kDown = 0x0B;
constexpr std::uint8_t kCtrlX = 0x0C, kReturn = 0x0F, kBackspace = 0x10, kEscape = 0x11;
constexpr std::uint8_t kF0 = 0x14, kF1 = 0x15, kF10 = 0x1E, kF11 = 0x1F, kF12 = 0x20;
constexpr std::uint8_t kAltA = 0x28, kAltZ = 0x41, kNone = 0xFF;
}  // namespace keycode

// The command codes of GetCommandKey.
enum class CommandKey : std::uint8_t {
  Return = 0, Up, Down, Left, Right, Escape, Home, End, PgUp, PgDn, Function, AltLetter
};

// A key: a non-zero character, or character 0 and a code (a KeyCode from ReadKey, a
// CommandKey from GetCommandKey).
struct Key {
  std::uint8_t ch = 0;
  std::uint8_t code = 0;
  bool operator==(const Key&) const = default;
};

class Keyboard {
 public:
  explicit Keyboard(Console& console) : console_(console) {}

  Key ReadKey();
  Key GetCommandKey();
  std::uint16_t LastKeyIndex() const { return lastKeyIndex_; }
  void SetLastKeyIndex(std::uint8_t index) { lastKeyIndex_ = index; }
  std::optional<std::uint8_t> PollKey();

  static std::uint8_t IbmKeyCode(std::uint8_t scan);
  static std::uint8_t Z100KeyCode(std::uint8_t afterEsc);

 private:
  Key ReadKeyZ100();
  static Key CharacterRule(std::uint8_t ch);

  Console& console_;
  std::uint8_t lastKeyIndex_ = 0;
};

}  // namespace screen
