#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "dos/computer.h"
#include "screen/video.h"

namespace screen {

// The screen operations over the 80 x 25 grid of cells (rows and columns 1-based). Texts
// are code page 437 bytes; reverse video is switched by the in-band codes of
// GetReverseCodes embedded in a text.
class Console {
 public:
  explicit Console(platform::Computer& computer) : computer_(computer), video_(computer, state_) {}

  void WriteString(const char* text) { WriteString(reinterpret_cast<const std::uint8_t*>(text)); }
  void WriteString(const std::uint8_t* text);
  void WriteText(const char* text, std::size_t length) {
    WriteText(reinterpret_cast<const std::uint8_t*>(text), length);
  }
  void WriteText(const std::uint8_t* text, std::size_t length);
  void WriteText(std::string_view text) { WriteText(text.data(), text.size()); }
  void WriteChar(std::uint8_t ch) { WriteText(&ch, 1); }
  // Every byte as its character, controls and reverse codes included: for data that may hold
  // any byte, such as a field being edited or a damaged settings file's texts.
  void WriteGlyphs(const std::uint8_t* text, std::size_t length) {
    DetectMachine();
    WriteRun(text, length);
  }
  void WriteRepeated(std::uint8_t ch, int count);

  void SetCursor(int row, int col);
  std::pair<int, int> GetCursor();
  void CursorLeft();
  void CursorRight();
  void SaveCursor();
  void RestoreCursor();

  void EraseToEndOfLine();
  void ClearScreen();
  void ResetScreen();
  void Beep();
  void CursorNormal();
  void CursorInsert();
  void CursorHide();

  void GetReverseCodes(std::uint8_t on[4], std::uint8_t off[4]);
  // Reverse video through the machine's in-band codes: switched on or off, or around a text.
  void WriteReverseCode(bool on);
  void WriteReversed(std::string_view text);
  // Detects machine and display on the first call; true on a Z-100.
  bool DetectMachine();
  std::optional<platform::MachineKind> machineKind() const { return state_.machine; }
  DisplayKind displayKind() const { return state_.display; }

  void SetWindow(int top, int left, int bottom, int right) { state_.window = {top, left, bottom, right}; }
  const TextWindow& window() const { return state_.window; }
  void SetControlMode(bool on) { state_.controlMode = on; }
  void SetShowControls(bool on) { state_.showControls = on; }
  void SetForeground(int colour);
  void SetBackground(int colour);
  void SetGraphicsColor(int colour);
  void SetHiliteColor(int colour);
  void SetIntensity(bool on);
  void FullWidthOnce() { state_.fullWidthOnce = true; }
  void HiliteOnce() { state_.hiliteOnce = true; }

  const VideoState& state() const { return state_; }
  platform::Computer& computer() { return computer_; }

 private:
  bool ColoursApply();
  void Clear(bool resetMode);
  void WriteRun(const std::uint8_t* text, std::size_t length);
  std::size_t InBandCode(const std::uint8_t* text, std::size_t remaining);
  void LineFeed();

  platform::Computer& computer_;
  VideoState state_;
  VideoDriver video_;
};

}  // namespace screen
