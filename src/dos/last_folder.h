#pragma once
#include "dos/computer.h"

namespace platform {

// As the program ends: writes the host path of the current directory of the current drive to
// the machine's `lastFolderFile` (--last-dir), for the user's shell to change to. The file is
// replaced whole or not at all; when it cannot be, a farewell line says why.
void RecordLastFolder(Computer& computer);

}  // namespace platform
