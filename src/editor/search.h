#pragma once

#include "editor/edit_session.h"

namespace editor {

// Alt-S, F10 and Alt-R: a circular search of the active text that ignores the case of a-z,
// and the replacement of what it finds. Both texts are kept for the whole run.
EditContinue Search(EditSession& s);
EditContinue RepeatSearch(EditSession& s);
EditContinue Replace(EditSession& s);

}  // namespace editor
