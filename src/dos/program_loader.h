#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_files.h"
#include "dos/drive_setup.h"
#include "machine/machine.h"

namespace platform {

// The parameter block of load and execute: the environment segment (0: a copy of the
// program's), far pointers to the command tail (count byte, characters, CR) and to the two
// file control blocks.
struct ExecParameters {
  std::uint16_t environment = 0;
  FarPtr tail, fcb1, fcb2;

  static ExecParameters ReadFrom(const Memory& mem, FarPtr at) {
    return {mem.Read16(at.segment, at.offset), mem.ReadFar(at.segment, at.offset + 2),
            mem.ReadFar(at.segment, at.offset + 6), mem.ReadFar(at.segment, at.offset + 10)};
  }
  void WriteTo(Memory& mem, FarPtr at) const {
    mem.Write16(at.segment, at.offset, environment);
    mem.WriteFar(at.segment, at.offset + 2, tail);
    mem.WriteFar(at.segment, at.offset + 6, fcb1);
    mem.WriteFar(at.segment, at.offset + 10, fcb2);
  }
};

// MS-DOS load and execute (4Bh, 00h), turned into a host program run.
class ProgramLoader {
 public:
  // `shell`: the host's command interpreter, which stands for the one COMSPEC names.
  ProgramLoader(Machine& machine, Dos& dos, DosFiles& files, std::string shell)
      : machine_(machine), dos_(dos), files_(files), shell_(std::move(shell)) {}

  // Runs the program with the parameter block at `parameterBlock`. Returns 0 once the child
  // has ended, or 2 (not found), 8 (not enough memory) or 11.
  std::uint16_t LoadAndExecute(const char* path, FarPtr parameterBlock);

 private:
  std::string HostWords(const std::string& text, bool quote);
  std::string ShellLine(const std::string& line, const std::vector<std::string>& environment);

  Machine& machine_;
  Dos& dos_;
  DosFiles& files_;
  std::string shell_;
};

// The environment's strings with COMSPEC first, as MS-DOS's block begins: the host's own
// COMSPEC when it has one, else one naming `shell` in DOS form.
std::vector<std::string> WithComspec(std::vector<std::string> environment, const DriveSetup& drives,
                                     const std::string& shell);

}  // namespace platform
