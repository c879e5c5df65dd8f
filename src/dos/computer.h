#pragma once
#include <functional>
#include <memory>

#include "dos/dos.h"
#include "dos/dos_files.h"
#include "dos/program_loader.h"
#include "machine/bios.h"
#include "machine/machine.h"

namespace platform {

// The whole emulated computer: the machine, its BIOS and MS-DOS with the program loaded.
struct Computer {
  Computer(const MachineConfig& config, Host& host, std::unique_ptr<PrinterDevice> printer, DriveSetup drives)
      : machine(config, host),
        bios(machine),
        dos(machine, bios, std::move(printer)),
        files(machine, std::move(drives)),
        loader(machine, dos, files, config.shell) {}
  Machine machine;
  Bios bios;
  Dos dos;
  DosFiles files;
  ProgramLoader loader;
};

// Runs the program until it terminates; returns its exit code.
inline int RunProgram(Computer& computer, const std::function<void(Computer&)>& program) {
  try {
    program(computer);
  } catch (const ProgramEnded& ended) {
    return ended.code;
  }
  return 0;
}

}  // namespace platform
