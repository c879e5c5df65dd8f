#include "machine/settings.h"

namespace platform {

std::optional<MachineKind> MachineKindNamed(std::string_view name) {
  if (name == "ibm-mono") return MachineKind::IbmMono;
  if (name == "ibm-color") return MachineKind::IbmColor;
  if (name == "ibm-ega") return MachineKind::IbmEga;
  if (name == "z100") return MachineKind::Z100;
  return std::nullopt;
}

PlatformSettings ReadPlatformSettings(char** environment) {
  PlatformSettings s;
  for (char** e = environment; e && *e; ++e) {
    const std::string_view var = *e;
    const std::string_view name = var.substr(0, var.find('='));
    const std::string_view value = var.size() > name.size() ? var.substr(name.size() + 1) : "";
    if (name.starts_with("PLIX_")) {
      if (name == "PLIX_MACHINE") {
        s.machine = MachineKindNamed(value);
        s.machineInvalid = !s.machine;
      } else if (name == "PLIX_STRICT") {
        s.strict = value == "1";
      } else if (name == "PLIX_PRINTER") {
        s.printer = value;
      } else if (name.size() == 12 && name.starts_with("PLIX_DRIVE_")) {
        const char letter = static_cast<char>(name[11] & ~0x20);
        if (letter >= 'A' && letter <= 'Z') s.drives[letter - 'A'] = value;
      }
      continue;
    }
    if (name == "NO_COLOR" && !value.empty()) s.noColor = true;
    s.programEnvironment.emplace_back(var);
  }
  return s;
}

}  // namespace platform
