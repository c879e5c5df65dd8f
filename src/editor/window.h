#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editor/block_mark.h"
#include "editor/blocks.h"
#include "editor/delstack.h"
#include "editor/line.h"
#include "editor/pool.h"
#include "editor/search.h"
#include "editor/status.h"
#include "services/config.h"
#include "services/services.h"

namespace editor {

// Where the editor's loop goes on after a command.
enum class EditContinue { EditFullRedraw, EditRefresh, EditKeys, EditorExit };

// A window's rectangle inside the frame, 1-based.
struct EditWindow {
  int top = 2, left = 2, bottom = 23, right = 79;
  int height() const { return bottom - top + 1; }
};

// The top line that brings `line` into a window of `height` rows: the same when the line is
// in view, else the one that puts it about mid-window.
std::uint32_t TopLineToShow(std::uint32_t top, std::uint32_t line, int height);
// The sideways scroll (a multiple of 8) that brings display column `column` into a window
// whose right column is `span` columns right of its left one.
std::uint32_t ScrollToShow(std::uint32_t scroll, std::uint32_t column, std::uint32_t span);

// The editor: up to four windows over the four buffers, its command loop, and the file
// commands. It lives for the whole program run, so windows, buffers and views come back as
// they were left.
class Editor : private EditFeedback {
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
  bool LeftDiscarding() const { return leftDiscarding_; }
  // As the program ends without asking: writes each modified buffer's text to a recovery
  // file, and leaves the user a line about each for after the screen has gone.
  void SaveUnsavedTexts();
  // What SaveUnsavedTexts keeps, by buffer: its file's name ("" for none) and its bytes as
  // they are now (valid until the text next changes). Also read by the fuzzer's checks.
  struct UnsavedText {
    int buffer;
    std::string name;
    std::span<const std::uint8_t> text;
  };
  std::vector<UnsavedText> UnsavedTexts() const;

 private:
  using Command = EditContinue (Editor::*)();
  // The commands of blocks, search, the delete stack and the status page, in their own files.
  friend class BlockCommands;
  friend class SearchCommands;
  friend class StatusCommands;
  friend class UndoCommand;

  // EditFeedback: the message field of the status row, and the tones.
  void ShowEditMessage(const char* text) override;
  void ErrorTone() override;
  void Pause(int seconds) override;

  // Entry: the settings, the console and the pool; false when the pool cannot be had.
  bool EnterEditor();
  // The loop's continuation points, from `next` until the user leaves.
  int RunLoop(EditContinue next);
  EditContinue EditFullRedraw();
  EditContinue EditRefresh();
  EditContinue EditKeys();
  int EditorExit();

  // Windows and drawing.
  EditWindow WindowRect(int w) const;
  void DrawEditFrame();
  void FrameRow(int row, std::uint8_t left, std::uint8_t right);
  void FramePut(int row, int column, std::uint8_t ch);
  void ShowStatusFields();
  void RedrawAllWindows();
  void RedrawWindow(int w);
  void ShowBufferInWindow(int w, int b);
  bool MakeCursorVisible(EditBuffer& record, const EditWindow& window);
  void SetShownIndex(EditBuffer& record);
  void BringLineIntoView(std::uint32_t line, std::uint32_t index, std::uint32_t length);
  void LineHighlight(int b, std::uint32_t line);
  void HighlightOff();
  bool AskYesNo(const char* question, bool warning);
  void WholeScreen();
  int ActiveBuffer() const { return windowBuffer_[activeWindow_]; }
  EditBuffer& Active() { return pool_.buffer(ActiveBuffer()); }
  bool AnyModified() const;
  bool MarkIn(int b) const { return mark_.markBuffer == b; }
  bool EndRequested() const { return services_.computer.machine.EndRequested() != 0; }

  // The line engine's requests.
  EditContinue OnLineExit(LineExit exit);
  void Redraw() { RedrawWindow(activeWindow_); }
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
  EditContinue MarkBlock() { return blocks_.MarkBlock(); }
  EditContinue CopyBlock() { return blocks_.CopyBlock(); }
  EditContinue MoveBlock() { return blocks_.MoveBlock(); }
  EditContinue DeleteBlock() { return blocks_.DeleteBlock(); }
  EditContinue GotoLine() { return blocks_.GotoLine(); }
  EditContinue InsertLine() { return blocks_.InsertLine(); }
  EditContinue DeleteCursorLine() { return blocks_.DeleteCursorLine(); }
  EditContinue UndoDeletedLine() { return undo_.UndoDeletedLine(); }
  EditContinue Search() { return search_.Search(); }
  EditContinue RepeatSearch() { return search_.RepeatSearch(); }
  EditContinue Replace() { return search_.Replace(); }
  EditContinue StatusPage() { return status_.StatusPage(); }
  EditContinue Help() { return status_.Help(); }
  EditContinue Print() { return status_.Print(); }

  // File load and save (fileio.cpp).
  void loadFile(int b);
  void writeFile(int b);
  void askFileName(FileName& name);
  void ShowTransfer(const char* verb, const FileName& name);
  void NoteOnDisk(int b, std::optional<platform::FileStamp> stamp);
  bool ChangedOnDisk(int b);
  void AfterCriticalError();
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

  services::Services& services_;
  BlockMark mark_;
  BufferPool pool_;
  LineEngine engine_;
  int activeWindow_ = 1;
  std::array<bool, 5> windowOpen_{true, true, false, false, false};  // [1] always
  std::array<int, 5> windowBuffer_{0, 1, 2, 3, 4};
  // Each buffer's file as it was when the text was read or last written, for the name it had
  // then: a save asks before it replaces a file that has changed since.
  struct FileOnDisk {
    std::string name;
    platform::FileStamp stamp;
  };
  std::array<std::optional<FileOnDisk>, kBufferCount + 1> onDisk_{};
  services::EditorSettings settings_;
  bool settingsTaken_ = false;
  bool highlight_ = false;
  bool leftDiscarding_ = false;
  BlockCommands blocks_{*this};
  UndoCommand undo_{*this};
  SearchCommands search_{*this};
  StatusCommands status_{*this};
};

}  // namespace editor
