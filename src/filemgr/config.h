#pragma once
#include <array>
#include <cstdint>

namespace filemgr {

// One macro key: prefix, which parts of the selected name, suffix (texts padded with spaces).
struct MacroKey {
  std::array<std::uint8_t, 15> prefix;
  std::uint8_t fnExtMode = 0;
  std::array<std::uint8_t, 15> suffix;
  MacroKey() {
    prefix.fill(' ');
    suffix.fill(' ');
  }
};

// The file manager's settings, as kept at the start of PLIX.CFG.
struct Settings {
  std::uint16_t directoryColor = 6;
  std::uint16_t executableColor = 2;
  std::uint16_t otherFileColor = 7;
  std::uint16_t statusTextColor = 3;
  std::uint16_t graphicsColor = 4;
  std::uint16_t backgroundColor = 0;
  std::uint8_t dirSort = 0;
  std::uint8_t dirShow = 0;
  std::uint8_t execWait = 1;
  std::array<MacroKey, 10> macroKeys;
};

// The editor's settings, kept at the end of PLIX.CFG.
struct EditorSettings {
  std::uint8_t enhancedVideo = 0;
  std::uint16_t editForegroundColor = 2;
  std::uint16_t editBackgroundColor = 0;
  std::uint16_t editGraphicsColor = 3;
  std::uint16_t editStatusLineColor = 7;
  std::uint16_t editHiliteColor = 14;
  std::uint16_t verticalSplit = 41;
  std::uint16_t horizontalSplit = 13;
};

}  // namespace filemgr
