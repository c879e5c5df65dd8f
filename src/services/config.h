#pragma once
#include <array>
#include <cstdint>

#include "dos/computer.h"

namespace services {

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
  static constexpr int kSize = 325;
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

  void ToBytes(std::uint8_t* out) const;
  void FromBytes(const std::uint8_t* in);
};

// The editor's settings, kept at the end of PLIX.CFG.
struct EditorSettings {
  static constexpr int kSize = 15;
  std::uint8_t enhancedVideo = 0;
  std::uint16_t editForegroundColor = 2;
  std::uint16_t editBackgroundColor = 0;
  std::uint16_t editGraphicsColor = 3;
  std::uint16_t editStatusLineColor = 7;
  std::uint16_t editHiliteColor = 14;
  std::uint16_t verticalSplit = 41;
  std::uint16_t horizontalSplit = 13;

  void ToBytes(std::uint8_t* out) const;
  void FromBytes(const std::uint8_t* in);
};

// PLIX.CFG beside the program's own file: read once at start-up, written on request.
class ConfigFile {
 public:
  static constexpr int kImageSize = Settings::kSize + EditorSettings::kSize;

  ConfigFile(platform::Computer& computer, Settings& settings);

  void loadSettings(std::uint16_t pspSegment);
  void saveSettings();
  void writeConfigFile();
  // The value of NAME= in the program's environment, or false when it is not defined.
  bool findEnvironmentVariable(std::uint16_t pspSegment, const char* nameWithEquals, std::string& value) const;

  std::array<std::uint8_t, kImageSize> ConfigImage{};
  char configPath[80] = {};
  bool configPathKnown = false;
  bool configLoaded = false;

 private:
  platform::Computer& computer_;
  Settings& settings_;
};

}  // namespace services
