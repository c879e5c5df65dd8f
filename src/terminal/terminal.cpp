#include "terminal/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <term.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "machine/cp437.h"
#include "machine/machine.h"
#include "terminal/terminal_signals.h"
#include "terminal/terminal_strings.h"

namespace platform {
namespace {

constexpr int kRows = 25, kCols = 80;
constexpr std::int64_t kEscapeWait = 25'000'000;  // a lone ESC byte is the Escape key after this
constexpr int kTickMillis = 55;  // how often the timer ticks go on while a child runs

std::int64_t MonotonicNanos() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "plix: %s\n", message.c_str());
  std::exit(1);
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Drain(int fd) {
  char bytes[64];
  while (read(fd, bytes, sizeof bytes) > 0) {
  }
}

ChildOutcome OutcomeOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return ChildOutcome::NotFound;
    case ENOMEM: return ChildOutcome::NoMemory;
  }
  return ChildOutcome::Failed;
}

// Why exec would refuse `path`, as far as can be told beforehand; 0 if it may start.
int StartError(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EACCES;
  return faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

bool NoColourWanted() {
  const char* v = std::getenv("NO_COLOR");
  return v != nullptr && *v != '\0';
}

int Visibility(CursorShape shape) {
  switch (shape) {
    case CursorShape::Hidden: return 0;
    case CursorShape::Underline: return 1;
    case CursorShape::Block: return 2;
  }
  return 1;
}

}  // namespace

TerminalHost::TerminalHost() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) Fail("standard input and output must be a terminal");
  startNanos_ = MonotonicNanos();
  std::setlocale(LC_CTYPE, "");  // only the character set: numbers and dates stay as C code expects
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  shapes_ = MakeShapeTable(utf8_);

  if (tcgetattr(STDIN_FILENO, &shellModes_) != 0) Fail(std::string("cannot read the terminal modes: ") + std::strerror(errno));
  if (pipe2(wakePipe_, O_NONBLOCK | O_CLOEXEC) != 0) Fail(std::string("cannot create a pipe: ") + std::strerror(errno));
  terminal_signals::Install(shellModes_, wakePipe_[1]);

  // A terminal type that terminfo does not know makes newterm fail and leave memory of its
  // own allocated; looked up first, such a type is refused without it.
  int known = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &known) == OK) del_curterm(cur_term);
  curses_ = known == 1 ? newterm(nullptr, stdout, stdin) : nullptr;
  if (curses_ == nullptr || Capability("cup").empty()) {  // a screen needs cursor addressing
    if (curses_ != nullptr) delscreen(static_cast<SCREEN*>(curses_));
    tcsetattr(STDIN_FILENO, TCSADRAIN, &shellModes_);
    terminal_signals::Uninstall();
    const char* term = std::getenv("TERM");
    Fail(std::string("cannot use the terminal type '") + (term ? term : "") + "' for a full screen");
  }
  // Curses has set the modes its output relies on (no newline translation among them).
  // On top: every key reaches the program (no flow control, Return as CR), Ctrl-C and
  // Ctrl-\ as the characters 03h and 1Ch; only Ctrl-Z stays a signal, which suspends it.
  tcgetattr(STDIN_FILENO, &programModes_);
  programModes_.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
  programModes_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  programModes_.c_lflag |= ISIG;
  programModes_.c_cc[VINTR] = _POSIX_VDISABLE;
  programModes_.c_cc[VQUIT] = _POSIX_VDISABLE;
  programModes_.c_cc[VMIN] = 1;
  programModes_.c_cc[VTIME] = 0;
  const std::string enter = Capability("smcup");
  alternateScreen_ = !enter.empty();
  terminal_signals::SetFullScreen(
      programModes_, Capability("rmacs") + Capability("sgr0") + Capability("cnorm") + Capability("rmcup"), enter);
  typeahead(-1);  // curses must not read the input to decide whether to update
  reverseOn_ = Capability("rev");
  reverseOff_ = Capability("sgr0");
  clearToEnd_ = Capability("el");
  clearScreen_ = Capability("clear");

  if (has_colors() && !NoColourWanted()) {
    start_color();
    // The size notice, the one thing curses draws, in the terminal's own colours.
    use_default_colors();
    colourMode_ = ChooseColourMode(COLORS, COLOR_PAIRS);
  }
  hideCursor_ = Capability("civis");
  showCursor_ = Capability("cnorm");
  blockCursor_ = Capability("cvvis");
  writer_.emplace(TerminfoStrings(), Glyphs());
  TakeOver();
}

TerminalHost::~TerminalHost() { Shutdown(); }

void TerminalHost::TakeOver() {
  tcsetattr(STDIN_FILENO, TCSADRAIN, &programModes_);
  def_prog_mode();
  terminal_signals::SetMode(terminal_signals::Mode::FullScreen);
  view_ = View::FullScreen;
  repaint_ = true;
}

void TerminalHost::GiveBack() {
  // Curses believes it left the attributes normal and never changed the cursor.
  std::string restore = writer_->Normal();
  if (cursorVisibility_ != 1) restore += showCursor_;
  WriteAll(STDOUT_FILENO, restore);
  cursorVisibility_ = 1;
  endwin();
  tcsetattr(STDIN_FILENO, TCSADRAIN, &shellModes_);
  terminal_signals::SetMode(terminal_signals::Mode::Shell);
}

void TerminalHost::LeaveView() {
  if (view_ == View::FullScreen) GiveBack();
  if (view_ != View::Lines) return;
  // What comes next starts on a line of its own.
  if (!lineText_.empty()) WriteAll(STDOUT_FILENO, "\r\n");
  tcsetattr(STDIN_FILENO, TCSADRAIN, &shellModes_);
  terminal_signals::SetMode(terminal_signals::Mode::Shell);
}

void TerminalHost::EnterLines() {
  tcsetattr(STDIN_FILENO, TCSADRAIN, &programModes_);
  terminal_signals::SetMode(terminal_signals::Mode::Lines);
  view_ = View::Lines;
  lineRow_ = 0;
  lineText_.clear();
  reader_.Forget();  // the first Present looks at the screen, changed or not
}

void TerminalHost::Shutdown() {
  if (curses_ == nullptr) return;
  LeaveView();
  view_ = View::Closed;
  terminal_signals::Uninstall();
  delscreen(static_cast<SCREEN*>(curses_));
  curses_ = nullptr;
  for (int& fd : wakePipe_) {
    close(fd);
    fd = -1;
  }
}

LocalTime TerminalHost::StartTime() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  localtime_r(&ts.tv_sec, &t);
  const std::int64_t seconds = t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, seconds * 1'000'000'000 + ts.tv_nsec};
}

std::int64_t TerminalHost::Elapsed() { return MonotonicNanos() - startNanos_; }

bool TerminalHost::HandleSignalEvents() {
  if (view_ != View::FullScreen && view_ != View::Lines) return false;
  const terminal_signals::Events events = terminal_signals::TakeEvents();
  if (events.resized) {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) resize_term(ws.ws_row, ws.ws_col);
  }
  if (events.resumed) {
    // Leaving for the stop showed the cursor.
    cursorVisibility_ = 1;
  }
  if (!events.resized && !events.resumed) return false;
  noticeShown_ = false;
  repaint_ = true;
  return true;
}

void TerminalHost::Wait(Machine& machine, WaitKind, std::int64_t until) {
  for (;;) {
    if (RelayEndRequest(machine)) return;
    if (HandleSignalEvents()) Present(machine);
    const std::int64_t now = Elapsed();
    if (decoder_.Pending() && now - lastInput_ >= kEscapeWait) {
      decoder_.Timeout();
      if (PushDecodedKeys(machine)) return;
    }
    if (now >= until) return;
    std::int64_t wait = until - now;
    if (decoder_.Pending()) wait = std::min(wait, lastInput_ + kEscapeWait - now);
    // After Shutdown both descriptors are -1, which poll skips: a plain sleep.
    const bool keys = (view_ == View::FullScreen || view_ == View::Lines) && terminal_signals::EndSignal() == 0;
    pollfd fds[2] = {{wakePipe_[0], POLLIN, 0}, {keys ? STDIN_FILENO : -1, POLLIN, 0}};
    const timespec timeout{static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
    if (ppoll(fds, 2, &timeout, nullptr) <= 0) continue;
    if (fds[0].revents != 0) Drain(wakePipe_[0]);
    if (fds[1].revents != 0 && ReadKeys(machine)) return;
  }
}

bool TerminalHost::ReadKeys(Machine& machine) {
  std::uint8_t bytes[512];
  const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
  if (n > 0) {
    decoder_.Feed(bytes, static_cast<std::size_t>(n));
    lastInput_ = Elapsed();
    return PushDecodedKeys(machine);
  }
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) terminal_signals::RequestEnd(SIGHUP);
  return false;
}

// An end asked for (a signal, the terminal closing) reaches the machine as its request, which
// the program heeds at once; from then on nothing is drawn or waited for until the program
// has ended by its own way out.
bool TerminalHost::RelayEndRequest(Machine& machine) {
  const int sig = terminal_signals::EndSignal();
  if (sig != 0) machine.RequestEnd(sig);
  return sig != 0;
}

bool TerminalHost::PushDecodedKeys(Machine& machine) {
  if (HandleSignalEvents()) Present(machine);
  // Under the size notice the screen cannot be seen: a key would act unseen.
  if (view_ == View::FullScreen && TooSmall()) {
    bool refused = false;
    while (decoder_.Next()) refused = true;
    if (refused) beep();
    return false;
  }
  bool pushed = false;
  while (const auto key = decoder_.Next()) {
    machine.PushKey(*key);
    pushed = true;
  }
  return pushed;
}

void TerminalHost::Present(Machine& machine) {
  if (!RelayEndRequest(machine)) Show(machine);
}

void TerminalHost::Show(Machine& machine) {
  if (view_ == View::Lines) PresentLines(machine);
  if (view_ != View::FullScreen) return;
  HandleSignalEvents();
  if (TooSmall()) {
    ShowSizeNotice();
    return;
  }
  const bool colourMachine = machine.kind() == MachineKind::IbmColor || machine.kind() == MachineKind::IbmEga;
  const ColourMode mode = colourMachine ? colourMode_ : ColourMode::Mono;
  if (mode != shownMode_) repaint_ = true;
  if (!reader_.Update(machine) && !repaint_) return;
  const ScreenSnapshot& shot = reader_.snapshot();
  if (!repaint_ && shot == shown_) return;
  Draw(shot, mode);
}

bool TerminalHost::TooSmall() const { return COLS < kCols || LINES < kRows; }

void TerminalHost::Draw(const ScreenSnapshot& shot, ColourMode mode) {
  if (repaint_) {
    // Curses clears (also what lies outside the 80 x 25, a size notice) and, after a child
    // program, takes the terminal's modes up again.
    WriteAll(STDOUT_FILENO, writer_->Normal());
    werase(stdscr);
    clearok(curscr, TRUE);
    leaveok(stdscr, TRUE);
    wrefresh(stdscr);
    writer_->Cleared();
  }
  // Hidden before drawing and shown after, so that it never shows on its way.
  const int visibility = Visibility(shot.cursorShape);
  std::string out;
  if (visibility == 0 && cursorVisibility_ != 0) out += hideCursor_;
  out += writer_->Frame(shot, mode, LINES, COLS, visibility != 0);
  if (visibility != 0 && visibility != cursorVisibility_)
    out += visibility == 2 && !blockCursor_.empty() ? blockCursor_ : showCursor_;
  cursorVisibility_ = visibility;
  WriteAll(STDOUT_FILENO, out);
  shown_ = shot;
  shownMode_ = mode;
  repaint_ = false;
}

// How each screen code is written: in a UTF-8 locale as its shape, outside one as curses'
// line-drawing character for it (in the alternate character set where the terminal has
// one) or the ASCII stand-in.
GlyphTable TerminalHost::Glyphs() const {
  GlyphTable glyphs;
  for (int c = 0; c < 256; ++c) {
    const auto code = static_cast<std::uint8_t>(c);
    Glyph& glyph = glyphs[code];
    if (utf8_) {
      AppendUtf8(glyph.bytes, shapes_[code]);
      continue;
    }
    const char acs = Cp437ToAcs(code);
    const chtype line = acs != 0 ? NCURSES_ACS(acs) : 0;
    glyph.alternate = (line & A_ALTCHARSET) != 0;
    glyph.bytes = static_cast<char>(line != 0 ? line & A_CHARTEXT : static_cast<unsigned char>(Cp437ToAscii(code)));
  }
  return glyphs;
}

void TerminalHost::ShowSizeNotice() {
  if (noticeShown_) return;
  werase(stdscr);
  const std::vector<std::string> notice = SizeNotice(COLS, LINES);
  for (int row = 0; row < LINES && row < static_cast<int>(notice.size()); ++row)
    mvwaddnstr(stdscr, row, 0, notice[row].c_str(), COLS);
  std::string before = writer_->Normal();
  if (cursorVisibility_ != 0 && !hideCursor_.empty()) {
    before += hideCursor_;
    cursorVisibility_ = 0;
  }
  WriteAll(STDOUT_FILENO, before);
  leaveok(stdscr, TRUE);
  clearok(curscr, TRUE);
  wrefresh(stdscr);
  noticeShown_ = true;
  repaint_ = true;  // once large enough, everything again
}

void TerminalHost::Bell() {
  if (terminal_signals::EndSignal() != 0) return;
  if (view_ == View::FullScreen) {
    beep();
  } else {
    WriteAll(STDOUT_FILENO, "\a");
  }
}

// The program writes into a screen it cleared before the run, from the top, as on a
// teletype: the rows above the cursor's are written out once each, the cursor's row is
// rewritten in place while it changes. shown_ is the screen as last looked at.
void TerminalHost::PresentLines(Machine& machine) {
  if (!reader_.Update(machine)) return;
  const ScreenSnapshot& shot = reader_.snapshot();
  // The program draws its own screen again once it hides the cursor. When the cursor was
  // hidden and shown again between two looks, the screen tells: a teletype changes no row it
  // has left and writes nothing below the cursor's.
  bool redrawn = shot.cursorShape == CursorShape::Hidden ||
                 !std::equal(shot.cells.begin(), shot.cells.begin() + lineRow_ * kCols, shown_.cells.begin());
  for (int row = shot.cursorRow + 1; row < kRows && !redrawn; ++row)
    redrawn = !RowText(shot, row, shapes_, 0, "", "").empty();
  if (redrawn) {
    if (!lineText_.empty()) WriteAll(STDOUT_FILENO, "\r\n");
    TakeOver();
    return;
  }
  std::string out;
  const auto rewrite = [&](std::string text) {
    if (text == lineText_) return;
    out += "\r" + text + clearToEnd_;
    lineText_ = std::move(text);
  };
  for (; lineRow_ < shot.cursorRow; ++lineRow_) {
    rewrite(RowText(shot, lineRow_, shapes_, 0, reverseOn_, reverseOff_));
    out += "\r\n";
    lineText_.clear();
  }
  rewrite(RowText(shot, lineRow_, shapes_, shot.cursorCol, reverseOn_, reverseOff_));
  WriteAll(STDOUT_FILENO, out);
  shown_ = shot;
}

ChildOutcome TerminalHost::RunChild(Machine& machine, const ChildProgram& child) {
  // What exec would refuse is found before the screen changes; the rest (a file of no known
  // format, no memory) shows only as a flicker.
  if (child.argv.empty()) return ChildOutcome::Failed;
  if (const int error = StartError(child.argv[0])) return OutcomeOf(error);
  std::vector<char*> argv, env;
  for (const std::string& arg : child.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  for (const std::string& var : child.environment) env.push_back(const_cast<char*>(var.c_str()));
  env.push_back(nullptr);

  // The child starts as from a shell: every signal with its default action and none
  // blocked, in a process group of its own in the foreground, so that Ctrl-C and Ctrl-Z
  // reach it and not this program.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attr, &signals);
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&attr, &signals);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (!child.hostFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, child.hostFolder.c_str());
  posix_spawn_file_actions_addtcsetpgrp_np(&actions, STDIN_FILENO);

  terminal_signals::BeginChild();
  LeaveView();
  // The program blanked its screen for the run: so does the terminal's normal screen, where
  // earlier runs left their output.
  WriteAll(STDOUT_FILENO, clearScreen_);
  view_ = View::Child;
  pid_t pid = 0;
  const int error = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), env.data());
  if (error == 0) terminal_signals::ChildRunning(pid);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The timer goes on meanwhile (the program's tick hook may ring an alarm). A child that
  // stops keeps the terminal; this program stops with it when the user's shell can continue
  // them, and continues the child in the foreground once it is in the foreground itself
  // again. Without job control to continue them, the stop is undone at once.
  bool stopped = false;
  int endWaits = 0;  // ticks waited for the child since an end was asked for
  while (error == 0) {
    // Asked to end: the child's process group gets the same signal, and a second to go.
    if (const int sig = terminal_signals::EndSignal(); sig != 0) {
      if (endWaits == 0) kill(-pid, sig);
      if (++endWaits > 1000 / kTickMillis) break;
    }
    int status = 0;
    const pid_t got = waitpid(pid, &status, WNOHANG | WUNTRACED | WCONTINUED);
    if (got == pid && WIFSTOPPED(status)) {
      if (terminal_signals::StopWithChild()) {
        stopped = true;
      } else {
        kill(-pid, SIGCONT);
      }
    } else if (got == pid && WIFCONTINUED(status)) {
      stopped = false;
    } else if (got == pid || (got < 0 && errno != EINTR)) {
      break;
    }
    if (stopped && tcgetpgrp(STDIN_FILENO) == getpgrp()) {
      tcsetpgrp(STDIN_FILENO, pid);
      kill(-pid, SIGCONT);
      stopped = false;
    }
    pollfd wake{wakePipe_[0], POLLIN, 0};
    if (poll(&wake, 1, kTickMillis) > 0) Drain(wakePipe_[0]);
    machine.Service();
  }
  tcsetpgrp(STDIN_FILENO, getpgrp());
  if (error != 0) {
    TakeOver();
  } else {
    EnterLines();
  }
  // Only in the program's modes: a Ctrl-C typed as the child ends is then a key, no signal.
  terminal_signals::EndChild();
  return error != 0 ? OutcomeOf(error) : ChildOutcome::Ran;
}

void TerminalHost::Terminated(Machine& machine, int) {
  // Without an alternate screen the last screen stays where it is; with one it goes, and
  // what it still says is written out again. Lines are on the normal screen already.
  Show(machine);
  const bool fullScreen = view_ == View::FullScreen;
  Shutdown();
  if (fullScreen && alternateScreen_) WriteAll(STDOUT_FILENO, ScreenText(TakeSnapshot(machine), shapes_));
  // The farewell lines are messages about the end: standard error's.
  for (const std::string& line : machine.farewell()) WriteAll(STDERR_FILENO, line + "\n");
  if (const int sig = terminal_signals::EndSignal()) terminal_signals::EndBy(sig);
}

}  // namespace platform
