#include "machine/command_line.h"

#include "machine/settings.h"

namespace platform {
namespace {

constexpr CommandOption kOptions[] = {
    {'m', "machine", true},
    {0, "last-dir", true},
    {'h', "help", false},
    {'V', "version", false},
};

const CommandOption* ByLetter(char letter) {
  for (const CommandOption& o : kOptions)
    if (o.letter != 0 && o.letter == letter) return &o;
  return nullptr;
}

// The option a long name stands for: the one it names, else the only one it begins.
const CommandOption* ByName(std::string_view name) {
  const CommandOption* found = nullptr;
  int beginning = 0;
  for (const CommandOption& o : kOptions) {
    if (o.name == name) return &o;
    if (!name.empty() && o.name.starts_with(name)) {
      found = &o;
      ++beginning;
    }
  }
  return beginning == 1 ? found : nullptr;
}

}  // namespace

std::span<const CommandOption> CommandOptions() { return kOptions; }

const char kUsage[] =
    "Usage: plix [OPTION]... [FOLDER | FILE...]\n"
    "A full-screen file manager with a four-window text editor.\n"
    "\n"
    "Without FOLDER or FILE, pLIX starts in the current folder; with a FOLDER, there.\n"
    "With one to four FILEs (a name that does not exist is a new file) it starts in\n"
    "the first one's folder with the files in the editor's buffers 1 to 4, the first\n"
    "in the window: Alt-X then ends pLIX, Escape goes to the directory screen.\n"
    "\n"
    "  -m, --machine=KIND    the machine to emulate: ibm-mono, ibm-color, ibm-ega or\n"
    "                        z100 (instead of PLIX_MACHINE)\n"
    "      --last-dir=FILE   at exit, write the path of the current folder to FILE,\n"
    "                        for a shell function to change to\n"
    "  -h, --help            print this help and exit\n"
    "  -V, --version         print the version and exit\n"
    "\n"
    "Exit status: 0 after X, 1 when pLIX cannot start, 2 for a usage error,\n"
    "128+N after ending signal N.\n"
    "\n"
    "In pLIX, H shows the keys of the directory screen and Alt-H those of the editor.\n"
    "See plix(1) for the settings, the files and a shell function.\n";

const char kUsageHint[] = "Try 'plix --help' for more information.";

CommandLine ParseCommandLine(std::span<const char* const> args) {
  CommandLine line;
  auto fail = [&line](std::string message) -> CommandLine& {
    line.action = CommandLine::Action::UsageError;
    line.error = std::move(message);
    return line;
  };
  // Takes the option; false when it ends the reading.
  auto take = [&line, &fail](const CommandOption& option, std::string_view value) {
    if (option.name == "help") line.action = CommandLine::Action::Help;
    if (option.name == "version") line.action = CommandLine::Action::Version;
    if (option.name == "machine") {
      line.machine = MachineKindNamed(value);
      if (!line.machine)
        fail("invalid argument '" + std::string(value) + "' for '--machine' (ibm-mono, ibm-color, ibm-ega or z100)");
    }
    if (option.name == "last-dir") {
      if (value.empty()) fail("invalid argument '' for '--last-dir' (a file name)");
      line.lastDir = value;
    }
    return line.action == CommandLine::Action::Run;
  };

  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      line.operands.emplace_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg.starts_with("--")) {
      const std::size_t equals = arg.find('=');
      const std::string_view name =
          arg.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
      const CommandOption* option = ByName(name);
      if (!option) return fail("unrecognized option '--" + std::string(name) + "'");
      const std::string shown = "--" + std::string(option->name);
      std::string_view value;
      if (!option->takesValue && equals != std::string_view::npos)
        return fail("option '" + shown + "' doesn't allow an argument");
      if (option->takesValue && equals != std::string_view::npos) {
        value = arg.substr(equals + 1);
      } else if (option->takesValue) {
        if (i + 1 == args.size()) return fail("option '" + shown + "' requires an argument");
        value = args[++i];
      }
      if (!take(*option, value)) return line;
    } else {
      for (std::size_t k = 1; k < arg.size(); ++k) {
        const CommandOption* option = ByLetter(arg[k]);
        if (!option) return fail("invalid option -- '" + std::string(1, arg[k]) + "'");
        if (!option->takesValue) {
          if (!take(*option, "")) return line;
          continue;
        }
        // The value is the rest of the argument, or the next one.
        std::string_view value = arg.substr(k + 1);
        if (value.empty()) {
          if (i + 1 == args.size()) return fail("option requires an argument -- '" + std::string(1, arg[k]) + "'");
          value = args[++i];
        }
        if (!take(*option, value)) return line;
        break;
      }
    }
  }
  if (line.operands.size() > kMostFiles)
    return fail("too many files (" + std::to_string(line.operands.size()) + "): at most four can be edited at once");
  return line;
}

}  // namespace platform
