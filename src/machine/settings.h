#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"

namespace platform {

// The platform's own settings, read once at start-up from the host environment. They are
// not passed on to the program.
struct PlatformSettings {
  std::optional<MachineKind> machine;  // PLIX_MACHINE; unset means: chosen from the terminal
  bool machineInvalid = false;         // PLIX_MACHINE named no machine kind
  std::string printer;                 // PLIX_PRINTER
  std::map<int, std::string> drives;   // PLIX_DRIVE_<letter>: letter (0 = A) to host folder, "" for no medium
  bool noColor = false;                // NO_COLOR is set
  bool strict = false;                 // PLIX_STRICT=1: the MS-DOS behaviour exactly where Linux would differ
  std::vector<std::string> programEnvironment;  // the host environment without PLIX_* settings
};

PlatformSettings ReadPlatformSettings(char** environment);

// The machine kind that PLIX_MACHINE or --machine names: ibm-mono, ibm-color, ibm-ega or z100.
std::optional<MachineKind> MachineKindNamed(std::string_view name);

}  // namespace platform
