#pragma once
#include <string>

#include "dos/dos_files.h"
#include "machine/settings.h"

namespace platform {

// The drives at start-up: A: and B: removable drives without a medium, C: the host's root
// folder, and whatever the PLIX_DRIVE_<letter> settings map (an empty value: no medium). The
// program starts in `hostCwd`, its current directory on C:. When that folder's DOS path would
// not fit a current directory (63 characters), or cannot be worked out, the folder gets a
// drive of its own, the first free letter from D:, and the program starts in its root.
DriveSetup MakeDriveSetup(const PlatformSettings& settings, const std::string& hostCwd);

// The DOS path of the program's own file, $XDG_CONFIG_HOME/plix/PLIX.EXE (~/.config/plix
// when unset), for the environment block, so that PLIX.CFG beside it is found from any start
// folder; the folder is created when missing. When the path would be longer than 64
// characters, the folder gets a drive of its own in `setup`, the next free letter.
std::string ProgramDosPath(DriveSetup& setup, const PlatformSettings& settings);

}  // namespace platform
