#pragma once
#include <span>
#include <string>

#include "editor/edit_session.h"
#include "services/services.h"

namespace editor {

// The editor: its entry, its command loop and its exits, over one session that lives for the
// whole program run.
class Editor {
 public:
  explicit Editor(services::Services& services) : s_(services) {}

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

 private:
  using Command = EditContinue (Editor::*)();

  // Entry: the settings, the console and the pool; false when the pool cannot be had.
  bool EnterEditor();
  // The loop's continuation points, from `next` until the user leaves.
  int RunLoop(EditContinue next);
  EditContinue EditFullRedraw();
  EditContinue EditRefresh();
  EditContinue EditKeys();
  int EditorExit();
  bool AnyModified() const;
  bool EndRequested() const { return s_.services.computer.machine.EndRequested() != 0; }

  // The line engine's requests.
  EditContinue OnLineExit(LineExit exit);
  void LineUp();
  void LineDown(bool redraw);
  void TextEnd();
  void PageUp();
  void PageDown();
  void Split();
  void Joined();

  // Commands.
  EditContinue AltLetter(int index);
  EditContinue FunctionKey(int index);
  EditContinue Refuse();
  EditContinue OpenWindow(int w);
  EditContinue F1() { return OpenWindow(1); }
  EditContinue F2() { return OpenWindow(2); }
  EditContinue F3() { return OpenWindow(3); }
  EditContinue F4();
  EditContinue CloseWindow();
  EditContinue OneWindow();
  EditContinue ChangeBuffer();
  EditContinue Alternate();
  EditContinue PageUpKey();
  EditContinue PageDownKey();
  EditContinue Leave();
  EditContinue Discard();
  EditContinue MarkBlock();
  EditContinue CopyBlock();
  EditContinue MoveBlock();
  EditContinue DeleteBlock();
  EditContinue GotoLine();
  EditContinue InsertLine();
  EditContinue DeleteCursorLine();
  EditContinue UndoDeletedLine();
  EditContinue Search();
  EditContinue RepeatSearch();
  EditContinue Replace();
  EditContinue StatusPage();
  EditContinue Help();
  EditContinue Print();
  EditContinue AsciiConvert();
  EditContinue EditNewFile();
  EditContinue ChangeFileName();
  EditContinue WriteActive();

  // A command key (an Alt letter, a function key's number) and what it does.
  struct KeyCommand {
    int key;
    Command run;
  };
  static const KeyCommand kAltCommands[];
  static const KeyCommand kFunctionCommands[];
  EditContinue RunCommand(std::span<const KeyCommand> table, int key);

  EditSession s_;
  bool settingsTaken_ = false;
};

}  // namespace editor
