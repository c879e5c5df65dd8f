#pragma once
#include <string>
#include <vector>

#include "dos/dos_files.h"
#include "machine/settings.h"

namespace platform {

// The drives at start-up: A: and B: removable drives without a medium, C: the host's root
// folder, and whatever the PLIX_DRIVE_<letter> settings map (an empty value: no medium). The
// program starts in `hostCwd`, its current directory on C:. When that folder's DOS path would
// not fit a current directory (63 characters), or cannot be worked out, the folder gets a
// drive of its own, the first free letter from D:, and the program starts in its root.
DriveSetup MakeDriveSetup(const PlatformSettings& settings, const std::string& hostCwd);

// Where the program starts for the command line's operands: with none, in `hostCwd`; with a
// folder, there; with up to four files, in the first one's folder, with the DOS path under
// which the editor opens each (a file that does not exist yet is created under its host name
// when saved). Relative names are taken from `hostCwd`, also those of PLIX_DRIVE_<letter>.
struct StartPlace {
  DriveSetup drives;
  std::vector<std::string> editFiles;  // DOS paths, each once
  std::string error;                   // not empty: an operand that cannot be used, and why
};
StartPlace MakeStartPlace(const PlatformSettings& settings, const std::string& hostCwd,
                          const std::vector<std::string>& operands);

// The DOS path under which the editor opens `name` in the host folder `hostDir`. When it
// would be longer than the editor's 79 characters, or cannot be worked out, the folder gets a
// drive of its own in `setup`, the next free letter. Nothing when none is left, or the name
// cannot be worked out.
std::optional<std::string> EditFileDosPath(DriveSetup& setup, const std::string& hostDir, const std::string& name);

// The DOS path of the program's own file, $XDG_CONFIG_HOME/plix/PLIX.EXE (~/.config/plix
// when unset), for the environment block, so that PLIX.CFG beside it is found from any start
// folder; the folder is created when missing. When the path would be longer than 64
// characters, the folder gets a drive of its own in `setup`, the next free letter.
std::string ProgramDosPath(DriveSetup& setup, const PlatformSettings& settings);

}  // namespace platform
