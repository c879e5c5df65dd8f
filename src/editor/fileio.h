#pragma once
#include <string>
#include <vector>

#include "editor/edit_session.h"

namespace editor {

// Texts and files: loading, saving, the file-name prompt, the recovery files, and the commands
// Alt-A, Alt-E, Alt-F and Alt-W.

// Reads the file that buffer b names into it, with the view at the top; a failure says why.
void loadFile(EditSession& s, int b);
// Writes buffer b's text to its file, asking for a name first when it has none.
void writeFile(EditSession& s, int b);
// "Filespec: " with `name` to edit; Escape leaves it as it was.
void askFileName(EditSession& s, FileName& name);
// A critical-error window may have covered the windows during a transfer.
void AfterCriticalError(EditSession& s);
// As the program ends without asking: writes each modified buffer's text to a recovery file,
// and leaves the user a line about each for after the screen has gone.
void SaveUnsavedTexts(EditSession& s);
// What SaveUnsavedTexts keeps, by buffer: its file's name ("" for none) and the bytes its file
// would hold if it were saved now, in the file's form.
struct UnsavedText {
  int buffer;
  std::string name;
  std::vector<std::uint8_t> text;
};
std::vector<UnsavedText> UnsavedTexts(const EditSession& s);

EditContinue AsciiConvert(EditSession& s);
EditContinue EditNewFile(EditSession& s);
EditContinue ChangeFileName(EditSession& s);
EditContinue WriteActive(EditSession& s);

}  // namespace editor
