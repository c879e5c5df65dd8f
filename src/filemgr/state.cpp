#include "filemgr/state.h"

#include <cstring>

namespace filemgr {

std::string FileManagerState::EntryPath(const std::uint8_t* name) const {
  std::string path = table.CurrentPath;
  if (path.back() != '\\') path += '\\';
  const void* end = std::memchr(name, 0, 12);
  path.append(reinterpret_cast<const char*>(name), end ? static_cast<const std::uint8_t*>(end) - name : 12);
  return path;
}

bool AskYesNo(Services& services) {
  services.clock.ErrorTone();
  const auto [row, column] = services.console.GetCursor();
  for (;;) {
    std::uint8_t answer = ' ';
    services.console.SetCursor(row, column);
    services.prompt.SetOptions(1, ']', 'Y', ' ', ' ', 'A');
    services.prompt.PromptInput(&answer);
    if (services.prompt.PromptEndedByEscape()) answer = 'N';
    if (answer == 'Y' || answer == 'N') {
      services.console.CursorHide();
      return answer == 'Y';
    }
    services.clock.RefusalBeep();
  }
}

}  // namespace filemgr
