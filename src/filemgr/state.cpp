#include "filemgr/state.h"

#include <cstring>

namespace filemgr {

std::string FileManagerState::EntryPath(const std::uint8_t* name) const {
  std::string path = table.CurrentPath;
  if (path.back() != '\\') path += '\\';
  // A name may fill all 12 bytes without a zero, so the search and the copy stop there.
  const void* end = std::memchr(name, 0, 12);
  path.append(reinterpret_cast<const char*>(name), end ? static_cast<const std::uint8_t*>(end) - name : 12);
  return path;
}

bool AskYesNo(services::Services& services) {
  services.clock.ErrorTone();
  const auto [row, column] = services.console.GetCursor();
  for (;;) {
    services.console.SetCursor(row, column);
    if (const std::optional<bool> yes = services.prompt.ReadYesNo(']')) {
      services.console.CursorHide();
      return *yes;
    }
    services.clock.RefusalBeep();
  }
}

}  // namespace filemgr
