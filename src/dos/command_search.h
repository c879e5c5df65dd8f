#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// The program that the first word of a command line names, found as MS-DOS's command
// interpreter finds it.
struct FoundCommand {
  std::string hostPath;
  bool batch = false;       // a .BAT file, for the shell to run as a script
  std::size_t restAt = 0;   // where the rest of the line (its arguments) begins
};

// `hostFile` gives the host path of the existing file a DOS name names. A first word that
// names no file as typed is looked for with .COM, .EXE and .BAT appended (in that order), in
// the current directory and then in each folder of `path` (PATH's value: DOS folders
// separated by ";"); a word with a drive or a folder of its own is looked for only there,
// and one with an extension only as typed. Nothing is found for a word that names no file
// and none of these, nor for one that names a file other than a .BAT as typed: the line is
// then the shell's as it stands.
std::optional<FoundCommand> SearchCommand(const std::string& line, const std::string& path,
                                          const std::function<std::optional<std::string>(const std::string&)>& hostFile);

}  // namespace platform
