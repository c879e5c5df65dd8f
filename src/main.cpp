// pLIX on a Linux terminal: the emulated machine behind the ncurses front end.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "dos/computer.h"
#include "dos/drive_setup.h"
#include "filemgr/main.h"
#include "machine/command_line.h"
#include "machine/settings.h"
#include "terminal/terminal.h"

extern char** environ;

namespace {

// A usage error: its line and the hint on standard error, before the terminal is touched.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "plix: %s\n%s\n", message.c_str(), platform::kUsageHint);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const platform::CommandLine line = platform::ParseCommandLine({argv + std::min(argc, 1), argv + argc});
  switch (line.action) {
    case platform::CommandLine::Action::Help: std::fputs(platform::kUsage, stdout); return 0;
    case platform::CommandLine::Action::Version: std::puts("plix " PLIX_VERSION); return 0;
    case platform::CommandLine::Action::UsageError: return UsageError(line.error);
    case platform::CommandLine::Action::Run: break;
  }
  // A file grown past the size limit gives a short write, as a full disk does.
  std::signal(SIGXFSZ, SIG_IGN);
  const platform::PlatformSettings settings = platform::ReadPlatformSettings(environ);
  if (settings.machineInvalid && !line.machine) {
    std::fprintf(stderr, "plix: PLIX_MACHINE must be ibm-mono, ibm-color, ibm-ega or z100\n");
    return 2;
  }
  std::error_code ec;
  const std::string cwd = std::filesystem::current_path(ec).string();
  platform::StartPlace start = platform::MakeStartPlace(settings, ec ? "/" : cwd, line.operands);
  if (!start.error.empty()) return UsageError(start.error);
  platform::MachineConfig config;
  config.programPath = platform::ProgramDosPath(start.drives, settings);
  const char* shell = std::getenv("SHELL");
  config.shell = shell && *shell == '/' ? shell : "/bin/sh";
  config.strict = settings.strict;
  config.environment = platform::WithComspec(settings.programEnvironment, start.drives, config.shell);
  if (!line.lastDir.empty()) config.lastFolderFile = std::filesystem::absolute(line.lastDir, ec).string();
  platform::TerminalHost terminal;
  config.kind = line.machine.value_or(settings.machine.value_or(
      terminal.HasColours() && !settings.noColor ? platform::MachineKind::IbmEga : platform::MachineKind::IbmMono));
  platform::Computer computer(config, terminal, platform::MakeHostPrinter(settings.printer), std::move(start.drives));
  return platform::RunProgram(computer,
                              [&start](platform::Computer& c) { filemgr::ProgramMainEditing(c, start.editFiles); });
}
