#pragma once
#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/host.h"
#include "machine/screen_reader.h"
#include "machine/screen_snapshot.h"
#include "terminal/screen_writer.h"
#include "terminal/term_keys.h"
#include "terminal/terminal_render.h"

namespace platform {

// The emulated screen shown in the terminal with curses, and the terminal's keys fed to the
// machine. Takes the terminal over for its lifetime (stdin and stdout must be a terminal)
// and gives it back exactly as found, also when a signal ends or stops the program. A child
// program gets the terminal as found; what it printed stays, and what the program writes
// after it follows as lines on the normal screen until the program hides the cursor to
// draw its own screen again.
class TerminalHost : public Host {
 public:
  TerminalHost();
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  // The terminal can show the IBM colours and the user has not asked for none (NO_COLOR).
  bool HasColours() const { return colourMode_ != ColourMode::Mono; }

  LocalTime StartTime() override;
  std::int64_t Elapsed() override;
  void Wait(Machine& machine, WaitKind kind, std::int64_t until) override;
  void Present(Machine& machine) override;
  void Bell() override;
  ChildOutcome RunChild(Machine& machine, const ChildProgram& child) override;
  void Terminated(Machine& machine, int code) override;

 private:
  enum class View {
    Closed,      // before starting and after Shutdown
    FullScreen,  // curses and program modes
    Child,       // a child program has the terminal, in the modes found
    Lines,       // program modes on the normal screen: the program's text as lines
  };

  // Program modes and full-screen mode in and out.
  void TakeOver();
  void GiveBack();
  void Shutdown();
  // The terminal as found, from the full screen or from lines; into lines after a child.
  void LeaveView();
  void EnterLines();
  void PresentLines(Machine& machine);

  bool HandleSignalEvents();
  bool RelayEndRequest(Machine& machine);
  void Show(Machine& machine);
  bool ReadKeys(Machine& machine);
  bool PushDecodedKeys(Machine& machine);
  void Draw(const ScreenSnapshot& shot, ColourMode mode);
  GlyphTable Glyphs() const;
  bool TooSmall() const;  // below 80 x 25: the size notice shows instead of the screen
  void ShowSizeNotice();

  void* curses_ = nullptr;  // curses' SCREEN; its header cannot meet namespace screen
  View view_ = View::Closed;
  termios shellModes_{}, programModes_{};
  bool alternateScreen_ = false;
  int wakePipe_[2] = {-1, -1};

  bool utf8_ = false;
  ShapeTable shapes_{};
  ColourMode colourMode_ = ColourMode::Mono;

  std::int64_t startNanos_ = 0;
  TermKeyDecoder decoder_;
  std::int64_t lastInput_ = 0;

  ScreenReader reader_;  // Present runs on every batch of timer ticks: it must be cheap
  ScreenSnapshot shown_;
  ColourMode shownMode_ = ColourMode::Mono;
  bool repaint_ = true;        // next Present draws every cell
  bool noticeShown_ = false;   // the terminal is too small and says so
  int cursorVisibility_ = -1;  // as last sent: 0 hidden, 1 normal, 2 block
  std::string hideCursor_, showCursor_, blockCursor_;
  std::optional<ScreenWriter> writer_;  // made once curses knows the terminal

  // Lines: the terminal's current line shows row lineRow_ as lineText_; the rows above it
  // are written out.
  std::string reverseOn_, reverseOff_, clearToEnd_, clearScreen_;
  int lineRow_ = 0;
  std::string lineText_;
};

}  // namespace platform
