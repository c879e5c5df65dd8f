#pragma once
#include <array>
#include <cstdint>

#include "filemgr/continuation.h"
#include "filemgr/run_commands.h"
#include "filemgr/state.h"
#include "services/config.h"

namespace filemgr {

// The command tail of a macro key for the command interpreter: "/C " and the line, then a CR
// that the count leaves out.
struct MacroTail {
  static constexpr int kPrefixLength = 3;  // "/C "
  std::array<std::uint8_t, kPrefixLength + 44 + 1> chars{};
  int count = 0;
};

// The line of a macro key for a selected entry: the prefix, the name as fnExtMode asks (a
// directory always keeps its extension), the suffix. `name` has 12 bytes, zero-terminated
// when shorter.
MacroTail expandMacroKey(const services::MacroKey& key, const std::uint8_t* name, std::uint8_t attributes);

// F1 to F10 on the directory screen run their macro key's line through COMSPEC.
class MacroKeys {
 public:
  MacroKeys(services::Services& services, FileManagerState& fm, RunCommands& run)
      : services_(services), fm_(fm), run_(run) {}

  Continue macroKeyCommand();

 private:
  services::Services& services_;
  FileManagerState& fm_;
  RunCommands& run_;
};

}  // namespace filemgr
