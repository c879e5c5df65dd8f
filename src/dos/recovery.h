#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "dos/dos_files.h"

namespace platform {

// Keeps a text that would otherwise be lost as the program ends: written to the file's host
// name with ".save" appended in its folder, or, when that cannot be written (or the text has
// no file name), to the state folder (StateFolder). A name that would pass the host's limit
// is shortened to fit. Never over an existing file. Returns the host path written, or "" when
// nothing could be.
std::string WriteRecoveryFile(DosFiles& files, const std::string& dosName, std::span<const std::uint8_t> text);

}  // namespace platform
