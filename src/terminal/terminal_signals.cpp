#include "terminal/terminal_signals.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace platform::terminal_signals {
namespace {

// Signals that end the process; the terminal is given back first.
constexpr int kEnding[] = {SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Signals that ask the program to end: it saves what would be lost first.
constexpr int kEndRequests[] = {SIGTERM, SIGHUP};

// A user may have started the program with these ignored (nohup, a shell without job
// control); that choice stands. A crash signal is always handled.
bool KeepIgnored(int sig) {
  return sig == SIGTERM || sig == SIGHUP || sig == SIGINT || sig == SIGQUIT || sig == SIGTSTP;
}

struct Bytes {
  char data[256];
  std::size_t size = 0;
  void Set(std::string_view s) {
    size = std::min(s.size(), sizeof data);
    std::memcpy(data, s.data(), size);
  }
};

termios g_shellModes, g_programModes;
Bytes g_leave, g_enter;
int g_wakeFd = -1;

std::atomic<Mode> g_mode{Mode::Shell};
std::atomic<pid_t> g_child{0};  // the running child's process group
std::atomic<bool> g_stepped{false};  // given back for a stop, to be taken over on continuing
std::atomic<bool> g_resized{false}, g_resumed{false};
std::atomic<int> g_endSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<Mode>::is_always_lock_free &&
              std::atomic<pid_t>::is_always_lock_free);

struct Installed {
  int sig;
  struct sigaction old;
};
Installed g_installed[std::size(kEnding) + std::size(kEndRequests) + 3];
std::size_t g_installedCount = 0;

constexpr int kChildIgnored[] = {SIGINT, SIGQUIT, SIGTTOU};
struct sigaction g_beforeChild[std::size(kChildIgnored) + 1];  // and SIGCHLD's

void WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void GiveBack(Mode mode) {
  if (mode == Mode::FullScreen) WriteAll(STDOUT_FILENO, g_leave.data, g_leave.size);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &g_shellModes);
}

void Wake() {
  const char byte = 0;
  [[maybe_unused]] const ssize_t ignored = write(g_wakeFd, &byte, 1);
}

void SetAction(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigfillset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

// Puts back what was there before (the default action, unless a sanitizer or the like had
// a handler of its own).
void Restore(int sig) {
  for (std::size_t i = 0; i < g_installedCount; ++i)
    if (g_installed[i].sig == sig) sigaction(sig, &g_installed[i].old, nullptr);
}

// A child program still running goes with the program: the signal to its process group, then
// a wait of up to a second for it to end.
void EndChildWith(int sig) {
  const pid_t child = g_child.exchange(0);
  if (child <= 0) return;
  kill(-child, sig);
  for (int i = 0; i < 100 && waitpid(child, nullptr, WNOHANG) == 0; ++i) {
    const timespec pause{0, 10'000'000};
    nanosleep(&pause, nullptr);
  }
}

void OnEnding(int sig) {
  if (const Mode mode = g_mode.exchange(Mode::Shell); mode != Mode::Shell) GiveBack(mode);
  EndChildWith(sig == SIGTERM || sig == SIGHUP || sig == SIGINT || sig == SIGQUIT ? sig : SIGTERM);
  Restore(sig);
  raise(sig);  // blocked until the handler returns, then it takes its course
}

// However many requests come, and however fast, the program ends by its own way out, which
// keeps what would be lost: a shell that forwards a hang-up and the kernel's own one come
// within a millisecond of each other.
void OnEndRequest(int sig) {
  const int savedErrno = errno;
  RequestEnd(sig);
  Wake();
  errno = savedErrno;
}

// Back in program modes after a stop (or a stop from outside, which may have left the
// terminal in the shell's modes); the main flow repaints.
void Resume() {
  const Mode mode = g_mode;
  if (mode != Mode::Shell) {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &g_programModes);
    if (g_stepped.exchange(false) && mode == Mode::FullScreen) WriteAll(STDOUT_FILENO, g_enter.data, g_enter.size);
  }
  g_resumed = true;
  Wake();
}

void OnStop(int) {
  const int savedErrno = errno;
  if (const Mode mode = g_mode; mode != Mode::Shell && !g_stepped.exchange(true)) GiveBack(mode);
  SetAction(SIGTSTP, SIG_DFL);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  // Stops here; in an orphaned process group, where nobody could continue it, the kernel
  // drops the signal and this goes straight on.
  raise(SIGTSTP);
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  SetAction(SIGTSTP, OnStop);
  Resume();
  errno = savedErrno;
}

void OnContinue(int) {
  const int savedErrno = errno;
  Resume();
  errno = savedErrno;
}

void OnChild(int) {
  const int savedErrno = errno;
  Wake();
  errno = savedErrno;
}

void OnResize(int) {
  const int savedErrno = errno;
  g_resized = true;
  Wake();
  errno = savedErrno;
}

void Handle(int sig, void (*handler)(int)) {
  struct sigaction old {};
  sigaction(sig, nullptr, &old);
  if (old.sa_handler == SIG_IGN && KeepIgnored(sig)) return;
  g_installed[g_installedCount++] = {sig, old};
  SetAction(sig, handler);
}

}  // namespace

void Install(const termios& shellModes, int wakeFd) {
  g_shellModes = shellModes;
  g_wakeFd = wakeFd;
  g_installedCount = 0;
  for (int sig : kEnding) Handle(sig, OnEnding);
  for (int sig : kEndRequests) Handle(sig, OnEndRequest);
  Handle(SIGTSTP, OnStop);
  Handle(SIGCONT, OnContinue);
  Handle(SIGWINCH, OnResize);
}

void Uninstall() {
  g_mode = Mode::Shell;
  for (std::size_t i = 0; i < g_installedCount; ++i) sigaction(g_installed[i].sig, &g_installed[i].old, nullptr);
  g_installedCount = 0;
}

void SetFullScreen(const termios& programModes, std::string_view leave, std::string_view enter) {
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  g_programModes = programModes;
  g_leave.Set(leave);
  g_enter.Set(enter);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void SetMode(Mode mode) { g_mode = mode; }

void BeginChild() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (std::size_t i = 0; i < std::size(kChildIgnored); ++i) sigaction(kChildIgnored[i], &ignore, &g_beforeChild[i]);
  sigaction(SIGCHLD, nullptr, &g_beforeChild[std::size(kChildIgnored)]);
  SetAction(SIGCHLD, OnChild);
}

void ChildRunning(pid_t group) { g_child = group; }

void EndChild() {
  g_child = 0;
  for (std::size_t i = 0; i < std::size(kChildIgnored); ++i) sigaction(kChildIgnored[i], &g_beforeChild[i], nullptr);
  sigaction(SIGCHLD, &g_beforeChild[std::size(kChildIgnored)], nullptr);
}

bool StopWithChild() {
  bool handled = false;
  for (std::size_t i = 0; i < g_installedCount; ++i) handled = handled || g_installed[i].sig == SIGTSTP;
  // A parent in another process group of this session: a shell that can continue the job.
  const pid_t parent = getppid();
  if (!handled || getsid(parent) != getsid(0) || getpgid(parent) == getpgrp()) return false;
  raise(SIGTSTP);  // OnStop: stops here, returns once continued
  return true;
}

Events TakeEvents() { return {g_resized.exchange(false), g_resumed.exchange(false)}; }

void RequestEnd(int sig) {
  int none = 0;
  g_endSignal.compare_exchange_strong(none, sig);
}

int EndSignal() { return g_endSignal; }

void EndBy(int sig) {
  if (const Mode mode = g_mode.exchange(Mode::Shell); mode != Mode::Shell) GiveBack(mode);
  EndChildWith(sig);
  SetAction(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

}  // namespace platform::terminal_signals
