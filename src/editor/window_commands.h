#pragma once

#include "editor/edit_session.h"

namespace editor {

// The window commands: F1-F4 (window w active, opened when closed; window 4 only while
// window 3 is open), F5 (the window closed and its buffer emptied), Alt-O (window 1 alone)
// and Alt-B (another buffer in the active window).
EditContinue OpenWindow(EditSession& s, int w);
EditContinue CloseWindow(EditSession& s);
EditContinue OneWindow(EditSession& s);
EditContinue ChangeBuffer(EditSession& s);

}  // namespace editor
