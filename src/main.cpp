// pLIX on a Linux terminal: the emulated machine behind the ncurses front end.
#include <cstdio>

#include "filemgr/main.h"
#include "platform/computer.h"
#include "platform/settings.h"
#include "platform/terminal.h"

extern char** environ;

int main() {
  const platform::PlatformSettings settings = platform::ReadPlatformSettings(environ);
  if (settings.machineInvalid) {
    std::fprintf(stderr, "plix: PLIX_MACHINE must be ibm-mono, ibm-color, ibm-ega or z100\n");
    return 2;
  }
  platform::TerminalHost terminal;
  platform::MachineConfig config;
  config.kind = settings.machine.value_or(terminal.HasColours() && !settings.noColor ? platform::MachineKind::IbmEga
                                                                                      : platform::MachineKind::IbmMono);
  config.environment = settings.programEnvironment;
  platform::Computer computer(config, terminal, platform::MakeHostPrinter(settings.printer));
  return platform::RunProgram(computer, filemgr::ProgramMain);
}
