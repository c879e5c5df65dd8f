// The command line as the parser reads it: options and operands in GNU style.
#include "machine/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using platform::CommandLine;
using platform::MachineKind;
using Action = CommandLine::Action;

struct LineCase {
  std::vector<const char*> args;
  Action action;
  std::vector<std::string> operands = {};
  std::optional<MachineKind> machine = std::nullopt;
  std::string lastDir = "";
  std::string error = "";
};

TEST(CommandLine, ReadsOptionsAndOperandsAsGnuToolsDo) {
  const LineCase cases[] = {
      {{}, Action::Run},
      {{"notes"}, Action::Run, {"notes"}},
      {{"a.txt", "b.txt", "c", "d"}, Action::Run, {"a.txt", "b.txt", "c", "d"}},
      {{"-mz100", "x"}, Action::Run, {"x"}, MachineKind::Z100},
      {{"-m", "ibm-mono"}, Action::Run, {}, MachineKind::IbmMono},
      {{"--machine=ibm-color"}, Action::Run, {}, MachineKind::IbmColor},
      {{"--machine", "ibm-ega", "f"}, Action::Run, {"f"}, MachineKind::IbmEga},
      {{"--mach=z100"}, Action::Run, {}, MachineKind::Z100},                          // a long name cut short
      {{"f", "-m", "z100", "g"}, Action::Run, {"f", "g"}, MachineKind::Z100},         // options after operands
      {{"--machine=z100", "-m", "ibm-mono"}, Action::Run, {}, MachineKind::IbmMono},  // the last one wins
      {{"--last-dir=/tmp/x"}, Action::Run, {}, std::nullopt, "/tmp/x"},
      {{"--last-dir", "rel/x", "f"}, Action::Run, {"f"}, std::nullopt, "rel/x"},
      {{"--", "-x"}, Action::Run, {"-x"}},                      // a file named -x
      {{"--", "--help", "--"}, Action::Run, {"--help", "--"}},  // after --, everything is an operand
      {{"-"}, Action::Run, {"-"}},                              // "-" alone is a name
      {{"-h"}, Action::Help},
      {{"--help", "--bogus"}, Action::Help},  // help ends the reading where it stands
      {{"x", "--he"}, Action::Help, {"x"}},
      {{"-V"}, Action::Version},
      {{"--version"}, Action::Version},
      {{"-Vh"}, Action::Version},
      {{"--bogus"}, Action::UsageError, {}, std::nullopt, "", "unrecognized option '--bogus'"},
      {{"--bogus=1", "--help"}, Action::UsageError, {}, std::nullopt, "", "unrecognized option '--bogus'"},
      {{"--"}, Action::Run},
      {{"-q"}, Action::UsageError, {}, std::nullopt, "", "invalid option -- 'q'"},
      {{"-hq"}, Action::Help},
      {{"-Vx"}, Action::Version},
      {{"-x", "--", "f"}, Action::UsageError, {}, std::nullopt, "", "invalid option -- 'x'"},
      {{"-m"}, Action::UsageError, {}, std::nullopt, "", "option requires an argument -- 'm'"},
      {{"--machine"}, Action::UsageError, {}, std::nullopt, "", "option '--machine' requires an argument"},
      {{"--last-dir"}, Action::UsageError, {}, std::nullopt, "", "option '--last-dir' requires an argument"},
      {{"--last-dir="}, Action::UsageError, {}, std::nullopt, "", "invalid argument '' for '--last-dir' (a file name)"},
      {{"--machine=vga"},
       Action::UsageError,
       {},
       std::nullopt,
       "",
       "invalid argument 'vga' for '--machine' (ibm-mono, ibm-color, ibm-ega or z100)"},
      {{"-m", "Z100"},
       Action::UsageError,
       {},
       std::nullopt,
       "",
       "invalid argument 'Z100' for '--machine' (ibm-mono, ibm-color, ibm-ega or z100)"},
      {{"--help=yes"}, Action::UsageError, {}, std::nullopt, "", "option '--help' doesn't allow an argument"},
      {{"a", "b", "c", "d", "e"},
       Action::UsageError,
       {},
       std::nullopt,
       "",
       "too many files (5): at most four can be edited at once"},
  };
  for (const LineCase& c : cases) {
    std::string shown;
    for (const char* a : c.args) shown += std::string(" ") + a;
    SCOPED_TRACE("plix" + shown);
    const CommandLine line = platform::ParseCommandLine(c.args);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.error, c.error);
    if (c.action != Action::Run) continue;
    EXPECT_EQ(line.operands, c.operands);
    EXPECT_EQ(line.machine, c.machine);
    EXPECT_EQ(line.lastDir, c.lastDir);
  }
}

// The usage text names every option the parser knows, in both its forms.
TEST(CommandLine, TheUsageNamesEveryOption) {
  const std::string usage = platform::kUsage;
  for (const platform::CommandOption& o : platform::CommandOptions()) {
    EXPECT_NE(usage.find("--" + std::string(o.name) + (o.takesValue ? "=" : " ")), std::string::npos) << o.name;
    if (o.letter)
      EXPECT_NE(usage.find(std::string("-") + o.letter + ", --" + std::string(o.name)), std::string::npos) << o.name;
  }
}

}  // namespace
