#pragma once
#include <span>
#include <string>
#include <vector>

#include "editor/edit_session.h"
#include "editor/fileio.h"
#include "services/services.h"

namespace editor {

// The editor: its entry, its command loop and its exits, over one session that lives for the
// whole program run.
class Editor {
 public:
  explicit Editor(services::Services& services);
  ~Editor();
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  // Edits the file at `path` (empty: the texts left open) until the user leaves; returns the
  // number of buffers that still hold text.
  int editorEntry(const char* path);
  // Edits the files named on the command line (DOS paths, at most four), each in its own
  // buffer from 1 up, the first in window 1, until the user leaves; as editorEntry.
  int EditStartFiles(std::span<const std::string> paths);
  // Whether the user last left with Alt-X, discarding the texts.
  bool LeftDiscarding() const { return s_.leftDiscarding; }
  // As the program ends without asking: writes each modified buffer's text to a recovery
  // file, and leaves the user a line about each for after the screen has gone.
  void SaveUnsavedTexts();
  // What SaveUnsavedTexts keeps; also read by the fuzzer's checks.
  std::vector<UnsavedText> UnsavedTexts() const;

 private:
  // Entry: the settings, the console and the pool; false when the pool cannot be had.
  bool EnterEditor();
  // The loop's continuation points, from `next` until the user leaves.
  int RunLoop(EditContinue next);
  EditContinue EditFullRedraw();
  EditContinue EditRefresh();
  EditContinue EditKeys();
  int EditorExit();

  EditSession s_;
  bool settingsTaken_ = false;
};

}  // namespace editor
