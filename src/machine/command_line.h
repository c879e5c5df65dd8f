#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"

namespace platform {

// An option of the command line: its letter (0 for none), its long name, whether it takes a value.
struct CommandOption {
  char letter;
  std::string_view name;
  bool takesValue;
};
// Every option the command line knows.
std::span<const CommandOption> CommandOptions();

// What the command line asks for. GNU style: options and operands in any order, "--" ends the
// options, letters cluster ("-hV", "-mz100"), a value follows "=" or comes as the next
// argument, and a long name may be cut to any prefix that names one option only.
struct CommandLine {
  enum class Action { Run, Help, Version, UsageError };
  Action action = Action::Run;
  std::string error;                   // UsageError: one line naming what is wrong
  std::optional<MachineKind> machine;  // --machine
  std::string lastDir;                 // --last-dir: the file; empty for none
  std::vector<std::string> operands;   // a folder, or the files to edit
};

// The arguments after the program's name. --help, --version and the first fault end the
// reading where they stand, as each would end the program there.
CommandLine ParseCommandLine(std::span<const char* const> args);

// At most this many files are edited from the command line: one a buffer.
constexpr std::size_t kMostFiles = 4;

// What --help prints.
extern const char kUsage[];
// The line after a usage error's.
extern const char kUsageHint[];

}  // namespace platform
