#pragma once
#include <termios.h>

#include <string_view>

// The terminal front end's signal handling. The handlers may only use async-signal-safe
// calls, so everything they need is fixed beforehand: the terminal modes as found and as the
// program wants them, and the bytes that leave and re-enter the full-screen mode.
namespace platform::terminal_signals {

// Installs the handlers (signals found ignored stay ignored); Uninstall puts back what was
// there. Called before curses starts, so that curses installs none of its own. `wakeFd` is
// written to whenever the main flow has something to handle.
void Install(const termios& shellModes, int wakeFd);
void Uninstall();

// Once curses has started: the program's terminal modes, the bytes that leave the full-screen
// mode (normal screen, cursor shown, attributes reset) and those that enter it again.
void SetFullScreen(const termios& programModes, std::string_view leave, std::string_view enter);

// Whether the terminal is in program modes, so that a handler has something to restore.
void SetInside(bool inside);

// What happened since the last call.
struct Events {
  bool resized = false;  // SIGWINCH
  bool resumed = false;  // SIGCONT: the screen may have been overwritten
};
Events TakeEvents();

// The terminal went away: give it back as far as possible and die of SIGHUP.
[[noreturn]] void HangUp();

}  // namespace platform::terminal_signals
