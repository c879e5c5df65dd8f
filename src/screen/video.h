#pragma once
#include <cstdint>
#include <optional>

#include "dos/computer.h"
#include "machine/screen_snapshot.h"

namespace screen {

enum class DisplayKind { Undetected, M, C, E };

struct TextWindow {
  int top = 1, left = 1, bottom = 25, right = 80;
};

// The colour state and modes of the console, shared by the console and the video driver.
struct VideoState {
  std::optional<platform::MachineKind> machine;  // none until detected
  DisplayKind display = DisplayKind::Undetected;
  int foreground = 7;
  int background = 0;
  std::uint8_t normalAttr = 0x07;
  std::uint8_t currentAttr = 0x07;
  int graphicsColor = 7;
  std::uint8_t hiliteAttr = 0x07;
  bool hiliteOnce = false;
  bool fullWidthOnce = false;
  TextWindow window;
  bool controlMode = false;
  bool showControls = false;
  std::uint16_t savedCursor = 0;  // column byte, row byte, 0-based, as the machine keeps it
};

// Draws into the video hardware of the two machines: the IBM text memory and 6845
// controller, or the Z-100 plane with the 8 x 9 font and its console driver's data.
class VideoDriver {
 public:
  VideoDriver(platform::Computer& computer, VideoState& state) : computer_(computer), state_(state) {}

  void SetUp();
  // Draws a run at the cursor (already clipped) and moves the cursor past it.
  void WriteRun(const std::uint8_t* text, int length);
  void PlaceCursor(int row0, int col0);
  std::uint16_t CursorWord();
  void EraseCells(int count);
  void ClearScreenIbm();
  void ScrollWindowUp(const TextWindow& w);
  // Underline is the normal cursor, Block the insert cursor.
  void SetCursorShape(platform::CursorShape shape);
  void SetInverse(bool on);
  void Beep();

 private:
  void WaitRetrace();
  std::uint8_t Z100Byte(std::uint16_t field) const;
  void Z100Write8(std::uint16_t field, std::uint8_t v);
  void Z100Write16(std::uint16_t field, std::uint16_t v);
  std::uint16_t Z100Word(std::uint16_t field) const;

  platform::Computer& computer_;
  VideoState& state_;
  std::uint16_t port_ = 0;
  std::uint16_t segment_ = 0;
  std::uint8_t normalShape_[2] = {0, 0};
  std::uint8_t insertShape_[2] = {0, 0};
  bool retraceWait_ = false;
  platform::FarPtr consoleData_;  // Z-100: the console driver's data
};

}  // namespace screen
