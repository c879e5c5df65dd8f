// pLIX on a Linux terminal: the emulated machine behind the ncurses front end.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "dos/computer.h"
#include "dos/drive_setup.h"
#include "filemgr/main.h"
#include "machine/settings.h"
#include "terminal/terminal.h"

extern char** environ;

int main() {
  // A file grown past the size limit gives a short write, as a full disk does.
  std::signal(SIGXFSZ, SIG_IGN);
  const platform::PlatformSettings settings = platform::ReadPlatformSettings(environ);
  if (settings.machineInvalid) {
    std::fprintf(stderr, "plix: PLIX_MACHINE must be ibm-mono, ibm-color, ibm-ega or z100\n");
    return 2;
  }
  std::error_code ec;
  const std::string cwd = std::filesystem::current_path(ec).string();
  platform::DriveSetup drives = platform::MakeDriveSetup(settings, ec ? "/" : cwd);
  platform::MachineConfig config;
  config.programPath = platform::ProgramDosPath(drives, settings);
  const char* shell = std::getenv("SHELL");
  config.shell = shell && *shell == '/' ? shell : "/bin/sh";
  config.strict = settings.strict;
  config.environment = platform::WithComspec(settings.programEnvironment, drives, config.shell);
  platform::TerminalHost terminal;
  config.kind = settings.machine.value_or(terminal.HasColours() && !settings.noColor ? platform::MachineKind::IbmEga
                                                                                      : platform::MachineKind::IbmMono);
  platform::Computer computer(config, terminal, platform::MakeHostPrinter(settings.printer), std::move(drives));
  return platform::RunProgram(computer, filemgr::ProgramMain);
}
