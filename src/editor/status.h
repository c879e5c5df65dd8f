#pragma once

#include "editor/edit_session.h"

namespace editor {

// Alt-K (the status and configuration page), Alt-H and F7 (help), Alt-P (printing).
EditContinue StatusPage(EditSession& s);
EditContinue Help(EditSession& s);
EditContinue Print(EditSession& s);

}  // namespace editor
