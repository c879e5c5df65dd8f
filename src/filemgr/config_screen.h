#pragma once
#include <cstdint>

#include "filemgr/continuation.h"
#include "filemgr/state.h"
#include "prompt/prompt.h"

namespace filemgr {

// The configuration screen of K: shows the settings, edits them in one pass (E) and saves
// them to PLIX.CFG (S). Also W, which switches the wait after execute.
class ConfigScreen {
 public:
  ConfigScreen(services::Services& services, FileManagerState& fm) : services_(services), fm_(fm) {}

  Continue configCommand();
  Continue toggleExecWait();

  // An edit pass was made since the screen was opened or last saved; kept between visits.
  std::uint8_t settingsChanged = 0;

 private:
  enum class Move { Next, Previous, End };

  void drawConfigScreen();
  void editConfig();
  Move EditOption(int field);
  Move EditColour(int field);
  bool EditMacroKeys();
  prompt::Ending EditText(int key, bool suffix);
  Move EditFnExt(int key);
  void DrawMenu();
  void DrawEditBox();
  void RemoveEditBox();
  void ShowEditedKey(int key);
  void DrawKeyLine(int key, bool reversed);
  int ShowMacroExpansion(int key);
  std::uint8_t& Flag(int field);
  void WriteOptionWord(int field);
  void WriteKeyName(int row, int key);
  void WriteFnExtWord(int key);
  void EraseRow(int row);

  services::Services& services_;
  FileManagerState& fm_;
  bool listNeedsReread_ = false;
};

}  // namespace filemgr
