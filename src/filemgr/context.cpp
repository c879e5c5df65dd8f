/*
 * Gives the command handlers their entry paths, subject text and Y/N answer; with no tags
 * WriteSubject prints SelectedName, so the selection has to be captured first.
 */
#include "filemgr/context.h"

#include <cstring>

namespace filemgr {

std::string Context::EntryPath(const std::uint8_t* name) const {
  std::string path = table.CurrentPath;
  if (path.back() != '\\') path += '\\';
  // A name that fills all 12 bytes has no terminator, so the length then falls back to 12.
  const void* end = std::memchr(name, 0, 12);
  path.append(reinterpret_cast<const char*>(name), end ? static_cast<const std::uint8_t*>(end) - name : 12);
  return path;
}

bool Context::AskYesNo() {
  clock.ErrorTone();
  // Kept so that a refused answer is asked for again in the same place.
  const auto [row, column] = console.GetCursor();
  for (;;) {
    std::uint8_t answer = ' ';
    console.SetCursor(row, column);
    prompt.SetOptions(1, ']', 'Y', ' ', ' ', 'A');
    prompt.PromptInput(&answer);
    if (prompt.PromptEndedByEscape()) answer = 'N';
    if (answer == 'Y' || answer == 'N') {
      console.CursorHide();
      return answer == 'Y';
    }
    clock.RefusalBeep();
  }
}

void Context::WriteSubject(int tagged) {
  if (tagged == 0) {
    console.WriteString(selection.SelectedName.data());
  } else {
    screen.PrintUnsigned(static_cast<std::uint32_t>(tagged));
    console.WriteString(" Tagged File(s)");
  }
}

}  // namespace filemgr
