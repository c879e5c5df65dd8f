#include "editor/message_line.h"

#include <algorithm>
#include <cstring>

#include "screen/wait.h"

namespace editor {
namespace {
constexpr int kMessageRow = 25, kClockColumn = 36;
}  // namespace

void MessageLine::ShowEditMessage(const char* text) {
  screen::Console& console = services_.console;
  console.CursorHide();
  console.SetCursor(kMessageRow, kMessageColumn);
  console.FullWidthOnce();
  console.WriteRepeated(' ', kMessageWidth);
  console.SetCursor(kMessageRow, kMessageColumn);
  // Full width only for a write that puts cells on the screen: the reverse codes and an empty
  // text write none, and the flag would stay set for the next write, into a window.
  console.WriteReverseCode(true);
  if (*text) {
    console.FullWidthOnce();
    console.WriteText(text, std::min<std::size_t>(std::strlen(text), kMessageWidth));
  }
  console.WriteReverseCode(false);
}

void MessageLine::ErrorTone() { services_.clock.ErrorTone(); }

void MessageLine::Pause(int seconds) { screen::Pause(services_.console, seconds); }

bool MessageLine::AskYesNo(const char* question, bool warning) {
  screen::Console& console = services_.console;
  console.SetWindow(1, 1, 25, 80);
  if (warning) ErrorTone();
  // A question long enough to put the answer on the clock's first column stops the clock
  // meanwhile, so that the answer typed stays in sight.
  const bool overClock = kMessageColumn + static_cast<int>(std::strlen(question)) + (warning ? 1 : 0) >= kClockColumn;
  if (overClock) services_.clock.ClockHide();
  for (;;) {
    if (warning) {
      ShowEditMessage(question);
      console.WriteChar(' ');
    } else {
      console.SetCursor(kMessageRow, kMessageColumn);
      console.WriteString(question);
    }
    if (const std::optional<bool> yes = services_.prompt.ReadYesNo(' ')) {
      if (overClock) services_.clock.ClockShowEditor();
      return *yes;
    }
    services_.clock.RefusalBeep();
  }
}

}  // namespace editor
