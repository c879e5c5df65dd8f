#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "machine/machine.h"

namespace testing_support {

// Reads the emulated screen a cell at a time, for looks after every key that must be cheap:
// the IBM PC's text memory directly, the Z-100's plane matched against the font only for the
// cells asked for, each at most once.
class ScreenReader {
 public:
  explicit ScreenReader(const platform::Machine& machine);

  std::uint8_t Char(int row, int col);  // 1-based
  std::uint8_t Attr(int row, int col);  // IBM attribute; on the Z-100 07h or 70h
  std::string Text(int row, int from, int to);
  bool Contains(int row, const std::string& text) { return Text(row, 1, 80).find(text) != std::string::npos; }
  bool CursorShown() const;

 private:
  void Decode(int row, int col);

  const platform::Machine& machine_;
  int start_ = 0;
  std::array<std::int16_t, 2000> chars_;
  std::array<std::uint8_t, 2000> attrs_{};
};

// What the program shows, as far as the choice of keys and the checks go.
enum class ScreenKind {
  Directory,     // the directory screen waiting for a command
  StatusPrompt,  // a prompt in the status field or the wide prompt box
  YesNo,         // a "(Y/N): [" question
  Config,        // the configuration screen, or the editor's status page
  CritErr,       // the critical-error window
  Resume,        // " Press Return to Resume pLIX "
  Help,          // the help screen
  Editor,        // the editor waiting for a key in a window
  EditorPrompt,  // "Filespec: ", "Buffer: " or "ALTERNATE: " on the editor's status row
  EditorYesNo,   // a question of the editor's on its status row
  Other,
};

ScreenKind Classify(ScreenReader& screen);
// Whether the frame of the directory screen or of the editor is drawn; a description of the
// first damaged cell, or "" when the frame is whole (or neither screen is shown).
std::string FrameDamage(ScreenReader& screen);

}  // namespace testing_support
