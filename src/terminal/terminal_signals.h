#pragma once
#include <sys/types.h>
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

// What the terminal is in, so that a handler knows what to give back and to take again.
enum class Mode {
  Shell,       // the modes found; also while a child program has the terminal
  FullScreen,  // program modes and the full-screen view
  Lines,       // program modes on the normal screen, after a child program
};
void SetMode(Mode mode);

// While a child program has the terminal, Ctrl-C and Ctrl-\ are for it alone: SIGINT and
// SIGQUIT are ignored; so is SIGTTOU, as the terminal is taken back (and the bell rung) from
// the background. SIGCHLD wakes the main flow. EndChild puts back what was there.
void BeginChild();
void EndChild();
// The child program's process group, once it runs: when an ending signal ends the program,
// the child is ended with it (the same signal; SIGTERM for a crash), and waited for briefly.
void ChildRunning(pid_t group);

// A child program has stopped (Ctrl-Z): stops this program too, as one job with it, when a
// shell's job control can continue it, and returns true once continued. False at once when
// nobody could: SIGTSTP was found ignored, or the parent is no job-control shell (the kernel
// drops a stop it would never see undone).
bool StopWithChild();

// What happened since the last call.
struct Events {
  bool resized = false;  // SIGWINCH
  bool resumed = false;  // SIGCONT: the screen may have been overwritten
};
Events TakeEvents();

// SIGTERM and SIGHUP, and the terminal closing, ask the program to end rather than end it,
// so that it can save what would be lost; EndSignal is the first such request (0: none).
// Further requests change nothing.
void RequestEnd(int sig);
int EndSignal();
// Gives the terminal back and dies of `sig`.
[[noreturn]] void EndBy(int sig);

}  // namespace platform::terminal_signals
