#pragma once
#include <memory>
#include <string>
#include <vector>

#include "services/config.h"
#include "support/fixture_folder.h"
#include "support/plix_machine.h"
#include "support/screen_text.h"

namespace testing_support {

// Starts the program with drive C: on a fixture folder, in `dir` (DOS form, "" for the root).
inline std::unique_ptr<platform::TestMachine> StartIn(const FixtureFolder& folder, const std::string& dir,
                                                      platform::MachineKind kind = platform::MachineKind::IbmColor) {
  platform::TestMachineOptions options;
  options.kind = kind;
  options.drives.drives[2] = folder.path();
  options.drives.currentDrive = 2;
  options.drives.currentDirectory = dir;
  return StartPlix(options);
}

// Writes PLIX.CFG where the test machine's program looks for it (C:\PLIX).
inline void WriteConfig(FixtureFolder& folder, const services::Settings& settings) {
  std::string bytes(services::ConfigFile::kImageSize, '\0');
  auto* p = reinterpret_cast<std::uint8_t*>(bytes.data());
  settings.ToBytes(p);
  services::EditorSettings{}.ToBytes(p + services::Settings::kSize);
  folder.Folder("plix");
  folder.File("plix/plix.cfg", 0, bytes);
}

// The 12-character fields of the entries shown on the page, in page order, with the
// trailing blanks of each cut.
inline std::vector<std::string> EntryFields(const platform::TestMachine& tm) {
  std::vector<std::string> fields;
  const auto shot = tm.Screen();
  for (int pos = 1; pos <= 60; ++pos) {
    const int row = 8 + (pos - 1) % 15, col = 5 + 20 * ((pos - 1) / 15);
    std::string field;
    for (int c = 0; c < 12; ++c) field += static_cast<char>(shot.at(row - 1, col - 1 + c).ch);
    field.erase(field.find_last_not_of(' ') + 1);
    if (field.empty()) break;
    fields.push_back(field);
  }
  return fields;
}

// The page position (1-60) that shows the selection bar, or 0.
inline int SelectedPosition(const platform::TestMachine& tm) {
  const auto shot = tm.Screen();
  for (int pos = 1; pos <= 60; ++pos) {
    const int row = 8 + (pos - 1) % 15, col = 5 + 20 * ((pos - 1) / 15);
    const std::uint8_t attr = shot.at(row - 1, col - 1).attr;
    if (tm.computer().machine.IsZ100() ? attr == 0x70 : (attr & 0x70) != 0) return pos;
  }
  return 0;
}

}  // namespace testing_support
