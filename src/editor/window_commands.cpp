// F1-F5, Alt-O and Alt-B: which windows are open, which one is edited, what each shows.
#include "editor/window_commands.h"

#include "editor/windows.h"
#include "screen/format.h"

namespace editor {

EditContinue OpenWindow(EditSession& s, int w) {
  if (w == 4 && !s.windows.windowOpen[3]) {
    s.message.ShowEditMessage("Window 3 Must Be Open First");
    s.services.clock.RefusalBeep();
    return EditContinue::EditKeys;
  }
  s.windows.activeWindow = w;
  s.message.ShowEditMessage("");
  if (s.windows.windowOpen[w]) return EditContinue::EditRefresh;
  s.windows.windowOpen[w] = true;
  return EditContinue::EditFullRedraw;
}

EditContinue CloseWindow(EditSession& s) {
  const int b = s.ActiveBuffer();
  EditBuffer& r = s.pool.buffer(b);
  if (r.modified && !s.message.AskYesNo("Buffer Not Saved - Proceed?", true)) {
    s.message.ShowEditMessage("");
    return EditContinue::EditRefresh;
  }
  s.message.ShowEditMessage("");
  if (s.MarkIn(b)) s.mark = {};
  // Window 1, and window 3 while window 4 is open, stay open showing the emptied buffer.
  const int w = s.windows.activeWindow;
  if (w != 1 && !(w == 3 && s.windows.windowOpen[4])) s.windows.windowOpen[w] = false;
  s.pool.fileName(b)[0] = 0;
  s.onDisk[b].reset();
  s.forms[b] = s.NewForm();
  r.size = 0;
  r.lineCount = 1;
  r.scrollColumn = 0;
  r.modified = 0;
  while (!s.windows.windowOpen[s.windows.activeWindow]) --s.windows.activeWindow;
  RedrawAllWindows(s);
  return EditContinue::EditRefresh;
}

EditContinue OneWindow(EditSession& s) {
  s.windows.OnlyWindowOne();
  s.message.ShowEditMessage("");
  return EditContinue::EditFullRedraw;
}

EditContinue ChangeBuffer(EditSession& s) {
  screen::Console& console = s.services.console;
  WholeScreen(s);
  s.message.ShowEditMessage("");
  console.SetCursor(25, kMessageColumn);
  console.WriteString("Buffer: ");
  std::uint8_t field[5] = {' ', ' ', ' ', ' ', ' '};
  s.services.prompt.SetOptions({.width = 5, .digits = true});
  s.services.prompt.PromptInput(field);
  // The whole number counts: 65537 is no buffer, not buffer 1.
  std::int32_t number = 0;
  screen::TextToNumber(field, 5, screen::NumberType::I, &number);
  if (s.services.prompt.PromptEndedByEscape() || number == 0) {
    s.message.ShowEditMessage("");
    return EditContinue::EditRefresh;
  }
  if (number < 0 || number > kBufferCount) {
    s.message.ShowEditMessage("Invalid Buffer Number");
    s.services.clock.RefusalBeep();
    return EditContinue::EditRefresh;
  }
  s.windows.ShowBufferInWindow(s.windows.activeWindow, number);
  RedrawAllWindows(s);
  s.message.ShowEditMessage("");
  return EditContinue::EditRefresh;
}

}  // namespace editor
