// Runs the program in a pseudo-terminal, the way a user's shell does, and checks that the
// terminal comes back as it was however the program ends or stops.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "services/config.h"
#include "support/read_only_mount.h"
#include "support/unprivileged.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What xterm-256color's terminfo gives for smcup and rmcup (the program is started with it).
constexpr std::string_view kEnterAltScreen = "\x1b[?1049h";
constexpr std::string_view kLeaveAltScreen = "\x1b[?1049l";
constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
constexpr std::string_view kDown = "\x1b[B", kUp = "\x1b[A";

testing::AssertionResult SameModes(const termios& a, const termios& b) {
  std::string diff;
  if (a.c_iflag != b.c_iflag) diff += " c_iflag";
  if (a.c_oflag != b.c_oflag) diff += " c_oflag";
  if (a.c_lflag != b.c_lflag) diff += " c_lflag";
  if (a.c_cc[VMIN] != b.c_cc[VMIN]) diff += " VMIN";
  if (a.c_cc[VTIME] != b.c_cc[VTIME]) diff += " VTIME";
  if (diff.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "terminal modes differ in" << diff;
}

pid_t g_job = 0;  // in the shell stand-in: the program's process group

// What the shell stand-in does when the terminal hangs up: dies of it, as a shell without
// jobs does; lets it pass; or, as an interactive shell does, passes it on to its job and
// exits, after which the kernel sends the job its own SIGHUP.
enum class ShellOnHangUp { Dies, Ignores, PassesOn };

// The program in a pseudo-terminal of 80 x 25. Between the test and the program sits a
// stand-in for the shell: the program gets a process group of its own in the foreground,
// as under job control, so that a Ctrl-Z really stops it.
class TerminalPty : public testing::Test {
 protected:
  void SetUp() override {
    // A program whose stand-in has gone on a hang-up is this process's to wait for.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // A name that is its own DOS name, which keeps the start folder's DOS path short.
    char dirTemplate[] = "/tmp/plXXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    dir_ = dirTemplate;
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slaveName_ = ptsname(master_);
    slave_ = open(slaveName_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave_, 0);
    const winsize size{25, 80, 0, 0};
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
  }

  void TearDown() override {
    if (shell_ > 0) {
      if (program_ > 0) kill(program_, SIGKILL);
      kill(shell_, SIGKILL);
      waitpid(shell_, nullptr, 0);
    } else if (program_ > 0 && waitpid(program_, nullptr, WNOHANG) == 0) {
      kill(program_, SIGKILL);  // left over from a stand-in that has gone
      waitpid(program_, nullptr, 0);
    }
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  void Start() {
    // As an ordinary user, the folder is the user's.
    if (asNobody_ && geteuid() == 0) {
      constexpr uid_t kNobody = testing_support::Unprivileged::kNobody;
      ASSERT_EQ(chown(dir_.c_str(), kNobody, kNobody), 0);
      for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_))
        ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0);
    }
    const std::string home = "HOME=" + dir_, config = "XDG_CONFIG_HOME=" + dir_ + "/config",
                      data = "XDG_DATA_HOME=" + dir_ + "/data";
    std::vector<const char*> env = {term_.c_str(), "LC_ALL=C.UTF-8", home.c_str(), config.c_str(),
                                    data.c_str()};
    if (std::none_of(extraEnv_.begin(), extraEnv_.end(), [](const std::string& v) { return v.starts_with("PATH="); }))
      env.push_back("PATH=/usr/bin:/bin");
    for (const std::string& var : extraEnv_) env.push_back(var.c_str());
    env.push_back(nullptr);
    std::vector<const char*> argv = {PLIX_BINARY};
    for (const std::string& arg : args_) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    shell_ = fork();
    ASSERT_GE(shell_, 0);
    if (shell_ == 0) RunShell(report[1], env, argv);
    close(report[1]);
    ASSERT_EQ(read(report[0], &program_, sizeof program_), static_cast<ssize_t>(sizeof program_));
    close(report[0]);
  }

  // The child side of Start: never returns.
  [[noreturn]] void RunShell(int report, const std::vector<const char*>& env, const std::vector<const char*>& argv) {
    close(master_);  // the terminal's other side is the test's alone, to hang up
    setsid();
    const int tty = open(slaveName_.c_str(), O_RDWR);  // becomes the controlling terminal
    if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) _exit(126);
    for (int fd = 0; fd < 3; ++fd) dup2(tty, fd);
    if (tty > 2) close(tty);
    constexpr uid_t kNobody = testing_support::Unprivileged::kNobody;
    if (asNobody_ && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
         setresuid(kNobody, kNobody, kNobody) != 0))
      _exit(126);
    switch (onHangUp_) {
      case ShellOnHangUp::Dies: break;
      case ShellOnHangUp::Ignores: signal(SIGHUP, SIG_IGN); break;
      case ShellOnHangUp::PassesOn:
        signal(SIGHUP, [](int) {
          kill(-g_job, SIGHUP);
          _exit(129);
        });
        break;
    }
    const pid_t program = fork();
    if (program == 0) {
      setpgid(0, 0);
      signal(SIGHUP, SIG_DFL);
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(0, getpid());
      signal(SIGTTOU, SIG_DFL);
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      if (chdir(dir_.c_str()) != 0) _exit(126);
      if (!stderrFile_.empty()) {
        const int err = open(stderrFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || dup2(err, 2) < 0) _exit(126);
      }
      execve(PLIX_BINARY, const_cast<char**>(argv.data()), const_cast<char**>(env.data()));
      _exit(127);
    }
    setpgid(program, program);
    // SIGUSR1 is the test's "fg": the terminal back to the program's group, which continues.
    g_job = program;
    signal(SIGTTOU, SIG_IGN);
    signal(SIGUSR1, [](int) {
      tcsetpgrp(0, g_job);
      kill(-g_job, SIGCONT);
    });
    if (write(report, &program, sizeof program) != static_cast<ssize_t>(sizeof program)) _exit(126);
    int status = 0;
    while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
    }
    // Ends the way the program ended, for the test to see.
    if (WIFSIGNALED(status)) {
      signal(WTERMSIG(status), SIG_DFL);
      raise(WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
  }

  // Reads what the program sends until it has been quiet for `quiet` (or `limit` passed);
  // returns what came.
  std::string ReadUntilQuiet(milliseconds quiet = milliseconds(300), milliseconds limit = milliseconds(2500)) {
    const std::size_t from = output_.size();
    const auto end = Clock::now() + limit;
    while (Clock::now() < end && Drain(quiet)) {
    }
    return output_.substr(from);
  }

  // Reads until `text` has come at or after `from` in all the output so far (or `limit`
  // passed); returns where it starts, npos if it did not come.
  std::size_t ReadUntil(std::string_view text, std::size_t from = 0, milliseconds limit = milliseconds(3000)) {
    const auto end = Clock::now() + limit;
    while (output_.find(text, from) == std::string::npos && Clock::now() < end) Drain(milliseconds(20));
    return output_.find(text, from);
  }

  // Reads what the program sends until the host file `path` holds `text` (or `limit` passed):
  // what a save wrote, whichever frames showed its messages on the way.
  bool ReadUntilFileHolds(const std::string& path, std::string_view text, milliseconds limit = milliseconds(3000)) {
    const auto end = Clock::now() + limit;
    auto holds = [&] {
      std::ifstream in(path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == text;
    };
    while (!holds() && Clock::now() < end) Drain(milliseconds(20));
    return holds();
  }

  // The terminal's foreground process group.
  pid_t Foreground() const { return tcgetpgrp(master_); }

  // Waits up to `timeout` for output and reads it; false when none came.
  bool Drain(milliseconds timeout) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char buf[4096];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    output_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  void Send(std::string_view bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

  termios Modes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }

  // The program's wait status, as the shell stand-in passes it on, or as this process gets it
  // once the stand-in has gone (the program is then its child); -1 if it did not end in time.
  int WaitForEnd(milliseconds limit = milliseconds(3000)) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      int status = 0;
      if (shell_ > 0 && waitpid(shell_, &status, WNOHANG) == shell_) {
        shell_ = 0;
        shellStatus_ = status;
      }
      if (shell_ == 0) {
        const pid_t got = waitpid(program_, &status, WNOHANG);
        if (got == program_ || got < 0) {
          while (Drain(milliseconds(20))) {
          }
          program_ = 0;
          return got > 0 ? status : shellStatus_;
        }
      }
      if (master_ < 0) std::this_thread::sleep_for(milliseconds(10));
      Drain(milliseconds(10));
    }
    return -1;
  }

  // The terminal hangs up: its other side (a terminal window, a multiplexer's pane) closes.
  void HangUp() {
    close(master_);
    master_ = -1;
  }

  bool WaitForStop(milliseconds limit = milliseconds(2000)) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      std::ifstream stat("/proc/" + std::to_string(program_) + "/stat");
      std::string line;
      std::getline(stat, line);
      const auto paren = line.rfind(')');
      if (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'T') return true;
      Drain(milliseconds(10));
    }
    return false;
  }

  // The program's own way out: exit code 0 and the terminal modes as found.
  void QuitWithX() {
    Send("x");
    const int status = WaitForEnd();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(SameModes(Modes(), before_));
  }

  // Whether `text` leaves the terminal in its normal attributes with the cursor showing: the
  // program keeps its colours between frames, and must reset them before anyone else writes.
  static testing::AssertionResult LeavesAttributesNormal(const std::string& text) {
    std::size_t lastSet = 0, lastReset = 0;
    for (std::size_t at = text.find("\x1b["); at != std::string::npos; at = text.find("\x1b[", at + 1)) {
      const std::size_t end = text.find_first_not_of("0123456789;", at + 2);
      if (end == std::string::npos || text[end] != 'm') continue;
      const std::string params = text.substr(at + 2, end - at - 2);
      ((params.empty() || params == "0") ? lastReset : lastSet) = at + 1;
    }
    if (lastSet > lastReset) return testing::AssertionFailure() << "attributes left set";
    const std::size_t hidden = text.rfind("\x1b[?25l"), shown = text.rfind("\x1b[?25h");
    if (hidden != std::string::npos && (shown == std::string::npos || shown < hidden))
      return testing::AssertionFailure() << "cursor left hidden";
    return testing::AssertionSuccess();
  }

  // Whether the last entry into the alternate screen in `text` was followed by leaving it.
  static bool LeftAltScreen(const std::string& text) {
    const auto entered = text.rfind(kEnterAltScreen);
    return entered != std::string::npos && text.find(kLeaveAltScreen, entered) != std::string::npos;
  }

  std::vector<std::string> extraEnv_;  // more of the program's environment, for Start
  std::vector<std::string> args_;      // the program's arguments, for Start
  std::string stderrFile_;             // where its standard error goes, if not to the terminal
  ShellOnHangUp onHangUp_ = ShellOnHangUp::Dies;
  bool asNobody_ = false;  // the shell stand-in and the program run as an ordinary user
  std::string term_ = "TERM=xterm-256color";
  std::string dir_, slaveName_, output_;
  int master_ = -1, slave_ = -1;
  termios before_{};
  pid_t shell_ = 0, program_ = 0;
  int shellStatus_ = 0;
};

TEST_F(TerminalPty, ExitsOnXWithTheTerminalAsFound) {
  Start();
  const std::string first = ReadUntilQuiet();
  ASSERT_NE(first.find(kEnterAltScreen), std::string::npos) << "no first screen";

  const termios running = Modes();
  EXPECT_FALSE(running.c_lflag & (ICANON | ECHO | IEXTEN)) << "line editing, echo or ^V still on";
  EXPECT_FALSE(running.c_iflag & (IXON | ICRNL | INLCR)) << "flow control or CR/LF translation still on";
  EXPECT_TRUE(running.c_lflag & ISIG) << "Ctrl-Z must stay a signal";
  EXPECT_EQ(running.c_cc[VINTR], _POSIX_VDISABLE) << "Ctrl-C must reach the program as a key";
  EXPECT_EQ(running.c_cc[VQUIT], _POSIX_VDISABLE) << "Ctrl-\\ must reach the program as a key";

  Send(kDown);
  Send(kUp);
  ReadUntilQuiet(milliseconds(100));
  QuitWithX();
  EXPECT_TRUE(LeftAltScreen(output_));
  EXPECT_TRUE(LeavesAttributesNormal(output_));
}

// Ctrl-C, Ctrl-\\, Ctrl-S and Ctrl-Q are refused keys: a beep each, and the program goes
// on, frozen by none of them.
TEST_F(TerminalPty, ControlKeysEndAndFreezeNothing) {
  Start();
  ASSERT_NE(ReadUntilQuiet().find(kEnterAltScreen), std::string::npos) << "no first screen";
  for (std::string_view key : {"\x03", "\x1c", "\x13", "\x11"}) {
    const std::size_t from = output_.size();
    Send(key);
    EXPECT_NE(ReadUntil("\a", from, milliseconds(1000)), std::string::npos) << "no beep for " << int(key[0]);
    ReadUntilQuiet(milliseconds(100));
    EXPECT_LT(WaitForEnd(milliseconds(50)), 0) << "ended by " << int(key[0]);
  }
  // After Ctrl-S the keys still act: H shows the help screen.
  const std::size_t from = output_.size();
  Send("\x13H");
  EXPECT_GT(ReadUntilQuiet().size(), 200u) << "the screen froze";
  ASSERT_NE(output_.find("\a", from), std::string::npos);
  Send("\x1b");
  ReadUntilQuiet();
  QuitWithX();
}

// A terminal type that terminfo does not know: the message alone, also in a sanitizer build
// (nothing of the terminal library's is left allocated), and the terminal as found.
TEST_F(TerminalPty, AnUnknownTerminalTypeGetsItsMessageAndNothingElse) {
  term_ = "TERM=no-such-terminal";
  Start();
  const int status = WaitForEnd();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(output_, "plix: cannot use the terminal type 'no-such-terminal' for a full screen\r\n");
  EXPECT_TRUE(SameModes(Modes(), before_));
}

struct EndingCase {
  const char* name;
  int sig;
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class EndingSignal : public TerminalPty, public testing::WithParamInterface<EndingCase> {};

TEST_P(EndingSignal, GivesTheTerminalBackAndTakesItsCourse) {
  Start();
  ASSERT_NE(ReadUntilQuiet().find(kEnterAltScreen), std::string::npos) << "no first screen";
  kill(program_, GetParam().sig);
  const int status = WaitForEnd();
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), GetParam().sig);
  EXPECT_TRUE(SameModes(Modes(), before_));
  EXPECT_TRUE(LeftAltScreen(output_));
}

// The crash signal is SIGABRT: in a sanitizer build SIGSEGV goes on to the sanitizer's report,
// which exits rather than dying of the signal.
INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         testing::Values(EndingCase{"Term", SIGTERM}, EndingCase{"Hup", SIGHUP},
                                         EndingCase{"Int", SIGINT}, EndingCase{"Abrt", SIGABRT}),
                         [](const testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// Ended while a program it started runs, the program ends that program's process group with
// the same signal, and waits for it, before it ends itself: the child has taken the signal by
// the time the program is gone (not only once the terminal's session ends after it).
class EndingWithAChild : public TerminalPty, public testing::WithParamInterface<int> {};

TEST_P(EndingWithAChild, TakesTheChildAlong) {
  std::ofstream(dir_ + "/child.sh") << "trap 'echo TERM >sig; exit' TERM\ntrap 'echo HUP >sig; exit' HUP\n"
                                       "echo $$ >pid\nsleep 30 &\nwait\n";
  Start();
  ASSERT_NE(ReadUntilQuiet().find(kEnterAltScreen), std::string::npos) << "no first screen";
  Send("M");
  ASSERT_NE(ReadUntil("C>"), std::string::npos) << "no command prompt";
  Send("exec sh CHILD.SH\r");
  pid_t child = 0;
  for (int i = 0; i < 300 && child <= 0; ++i) {
    Drain(milliseconds(10));
    std::ifstream(dir_ + "/pid") >> child;
  }
  ASSERT_GT(child, 0) << "the child did not start";
  ReadUntilQuiet(milliseconds(200));  // the shell waits for the sleep
  kill(program_, GetParam());
  const int status = WaitForEnd();
  std::string got = "nothing";
  std::ifstream(dir_ + "/sig") >> got;
  kill(-child, SIGKILL);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), GetParam());
  EXPECT_EQ(got, sigabbrev_np(GetParam()));
  EXPECT_TRUE(SameModes(Modes(), before_));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingWithAChild, testing::Values(SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

TEST_F(TerminalPty, CtrlZStopsAndTheProgramComesBack) {
  Start();
  ASSERT_NE(ReadUntilQuiet().find(kEnterAltScreen), std::string::npos) << "no first screen";

  Send("\x1a");
  ASSERT_TRUE(WaitForStop()) << "Ctrl-Z did not stop the program";
  ReadUntilQuiet(milliseconds(50));
  EXPECT_TRUE(SameModes(Modes(), before_)) << "the shell needs its modes while the program is stopped";
  EXPECT_TRUE(LeftAltScreen(output_));

  kill(program_, SIGCONT);
  const std::string repaint = ReadUntilQuiet();
  EXPECT_NE(repaint.find(kEnterAltScreen), std::string::npos) << "no way back into the full screen";
  EXPECT_GT(repaint.size(), 500u) << "no repaint";
  EXPECT_FALSE(Modes().c_lflag & ICANON) << "program modes not taken again";

  QuitWithX();
}

TEST_F(TerminalPty, TooSmallATerminalGetsANoticeThenTheScreenAgain) {
  Start();
  ASSERT_NE(ReadUntilQuiet().find(kEnterAltScreen), std::string::npos) << "no first screen";

  const winsize small{20, 60, 0, 0}, full{25, 80, 0, 0};
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &small), 0);
  const std::string notice = ReadUntilQuiet();
  EXPECT_NE(notice.find("needs a terminal of at least"), std::string::npos) << notice;
  EXPECT_NE(notice.find("60 x 20"), std::string::npos) << notice;

  // Keys under the notice would act unseen: each is refused with a beep, X too.
  const std::size_t from = output_.size();
  Send(kDown);
  Send("x");
  ReadUntilQuiet();
  EXPECT_NE(output_.find("\a", from), std::string::npos) << "no beep";
  EXPECT_LT(WaitForEnd(milliseconds(100)), 0) << "X acted under the notice";

  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &full), 0);
  EXPECT_GT(ReadUntilQuiet().size(), 500u) << "no repaint";

  QuitWithX();
}

// A DOS command line runs in the shell with the terminal as found, its output on the normal
// screen, Ctrl-C for it alone; the program's messages follow as lines, and the directory
// screen comes back with Return.
TEST_F(TerminalPty, DosCommandRunsWithTheTerminalAsFound) {
  Start();
  ASSERT_NE(ReadUntilQuiet().find(kEnterAltScreen), std::string::npos) << "no first screen";
  Send("M");
  ASSERT_NE(ReadUntil("C>"), std::string::npos) << "no command prompt";

  Send("echo HELLO-FROM-SHELL; sleep 10\r");
  const std::size_t left = ReadUntil(kLeaveAltScreen);
  ASSERT_NE(left, std::string::npos) << "the full screen did not step aside";
  const std::size_t printed = ReadUntil("HELLO-FROM-SHELL\r\n", left);
  ASSERT_NE(printed, std::string::npos) << output_.substr(left);
  EXPECT_NE(output_.substr(left, printed - left).find(kClearScreen), std::string::npos)
      << "the normal screen was not blanked before the run";
  EXPECT_TRUE(SameModes(Modes(), before_)) << "the child needs the modes as found";
  EXPECT_NE(Foreground(), program_) << "the child is not in the foreground";
  EXPECT_TRUE(LeavesAttributesNormal(output_.substr(0, left)));

  ReadUntilQuiet(milliseconds(200));  // the shell has started the sleep
  Send("\x03");                       // which it ends, not the program
  const std::size_t resume = ReadUntil(" Press Return to Resume pLIX ", printed, milliseconds(2000));
  ASSERT_NE(resume, std::string::npos) << output_.substr(left);
  EXPECT_EQ(output_.find(kEnterAltScreen, left), std::string::npos) << "the message belongs below the output";
  EXPECT_EQ(Foreground(), program_) << "the terminal was not taken back";
  EXPECT_FALSE(Modes().c_lflag & (ICANON | ECHO)) << "the Return would not reach the program";

  Send("\r");
  const std::size_t back = ReadUntil(kEnterAltScreen, resume);
  ASSERT_NE(back, std::string::npos) << "the full screen did not come back";
  EXPECT_NE(ReadUntil("CURRENT DIRECTORY", back), std::string::npos) << "no full repaint";
  EXPECT_NE(ReadUntil("C>", back), std::string::npos) << "DOS command mode did not persist";

  Send("\x1b");
  ReadUntilQuiet();
  QuitWithX();
  EXPECT_TRUE(LeftAltScreen(output_));
}

// With the wait after a run turned off the program redraws at once, cursor and all, maybe
// between two looks at the screen: the full screen must come back all the same.
TEST_F(TerminalPty, DosCommandWithoutTheWaitGoesStraightBack) {
  Start();
  ASSERT_NE(ReadUntilQuiet().find(kEnterAltScreen), std::string::npos) << "no first screen";
  Send("W");  // the wait turned off
  ReadUntilQuiet();
  Send("M");
  ASSERT_NE(ReadUntil("C>"), std::string::npos) << "no command prompt";

  Send("echo HELLO-FROM-SHELL\r");
  const std::size_t left = ReadUntil(kLeaveAltScreen);
  ASSERT_NE(left, std::string::npos) << "the full screen did not step aside";
  const std::size_t printed = ReadUntil("HELLO-FROM-SHELL\r\n", left);
  ASSERT_NE(printed, std::string::npos) << output_.substr(left);
  const std::size_t back = ReadUntil(kEnterAltScreen, printed);
  ASSERT_NE(back, std::string::npos) << "the full screen did not come back";
  EXPECT_EQ(output_.substr(printed, back - printed).find("CURRENT DIRECTORY"), std::string::npos)
      << "the directory screen went out as lines";
  EXPECT_NE(ReadUntil("C>", back), std::string::npos) << "DOS command mode did not persist";

  Send("\x1b");
  ReadUntilQuiet();
  QuitWithX();
}

// A child that stops with Ctrl-Z keeps the terminal, and the program stops with it, as one
// job for the user's shell; the shell's fg continues both, the child in the foreground.
TEST_F(TerminalPty, AStoppedChildStopsTheProgramUntilBothContinue) {
  Start();
  ASSERT_NE(ReadUntilQuiet().find(kEnterAltScreen), std::string::npos) << "no first screen";
  Send("M");
  ASSERT_NE(ReadUntil("C>"), std::string::npos) << "no command prompt";
  Send("echo BEFORE-STOP; sleep 1; echo AFTER-STOP\r");
  ASSERT_NE(ReadUntil("BEFORE-STOP\r\n"), std::string::npos);
  ReadUntilQuiet(milliseconds(100));
  const pid_t child = Foreground();
  ASSERT_NE(child, program_);
  Send("\x1a");
  ASSERT_TRUE(WaitForStop()) << "the program went on beside a stopped child";
  EXPECT_EQ(Foreground(), child) << "the terminal is the child's";
  EXPECT_EQ(output_.find("AFTER-STOP"), std::string::npos);

  kill(shell_, SIGUSR1);  // fg
  const std::size_t after = ReadUntil("AFTER-STOP\r\n", 0, milliseconds(4000));
  ASSERT_NE(after, std::string::npos) << "the child was not continued";
  ASSERT_NE(ReadUntil(" Press Return to Resume pLIX ", after), std::string::npos);
  Send("\r");
  ASSERT_NE(ReadUntil("C>", after), std::string::npos);
  Send("\x1b");
  ReadUntilQuiet();
  QuitWithX();
}

// Signals the program ignores (SIGXFSZ, those it ignores while a child runs) are not the
// child's, and none is blocked.
TEST_F(TerminalPty, AChildStartsWithNoSignalIgnored) {
  Start();
  ASSERT_NE(ReadUntilQuiet().find(kEnterAltScreen), std::string::npos) << "no first screen";
  Send("M");
  ASSERT_NE(ReadUntil("C>"), std::string::npos) << "no command prompt";
  Send("grep -e SigIgn -e SigBlk /proc/self/status\r");
  ASSERT_NE(ReadUntil(" Press Return to Resume pLIX "), std::string::npos);
  // The C library's own two signals (32 and 33) are ignored in every child it spawns.
  constexpr unsigned long long kLibraryInternal = 3ull << 31;
  for (const char* field : {"SigIgn:\t", "SigBlk:\t"}) {
    const std::size_t at = output_.find(field);
    ASSERT_NE(at, std::string::npos) << field;
    const unsigned long long set = std::stoull(output_.substr(at + 8, 16), nullptr, 16);
    EXPECT_EQ(set & ~kLibraryInternal, 0u) << field << std::hex << set;
  }
  Send("\r");
  ReadUntilQuiet();
  Send("\x1b");
  ReadUntilQuiet();
  QuitWithX();
}

std::string FileText(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An ordinary login's environment (a long PATH, LS_COLORS, values beyond ASCII) reaches a
// shell line, a macro key and a batch file whole, with COMSPEC besides.
TEST_F(TerminalPty, LongEnvironmentReachesShellLinesMacroKeysAndBatchFiles) {
  std::string path = "PATH=/usr/bin:/bin";
  while (path.size() < 605) path += ":/opt/nowhere/" + std::to_string(path.size());
  extraEnv_ = {path, "LS_COLORS=" + std::string(3000, 'c'), "GREETING=Gr\xC3\xBC\xC3\x9F" "e \xE2\x98\x83"};
  services::Settings settings;
  settings.execWait = 0;
  std::copy_n("env", 3, settings.macroKeys[0].prefix.begin());
  std::copy_n(">keyenv.txt", 11, settings.macroKeys[0].suffix.begin());
  std::string image(services::ConfigFile::kImageSize, '\0');
  settings.ToBytes(reinterpret_cast<std::uint8_t*>(image.data()));
  services::EditorSettings{}.ToBytes(reinterpret_cast<std::uint8_t*>(image.data()) + services::Settings::kSize);
  std::filesystem::create_directories(dir_ + "/config/plix");
  std::ofstream(dir_ + "/config/plix/plix.cfg", std::ios::binary) << image;
  std::ofstream(dir_ + "/go.bat") << "env >batenv.txt; printf '%s|' \"$@\" >batargs.txt\n";

  Start();
  ASSERT_NE(ReadUntilQuiet().find(kEnterAltScreen), std::string::npos) << "no first screen";
  Send("M");
  ASSERT_NE(ReadUntil("C>"), std::string::npos) << "no command prompt";
  for (const char* line : {"env >lineenv.txt\r", "go one two\r"}) {
    const std::size_t from = output_.size();
    Send(line);
    const std::size_t back = ReadUntil(kEnterAltScreen, from);
    ASSERT_NE(back, std::string::npos) << line;
    ASSERT_NE(ReadUntil("C>", back), std::string::npos) << line;
  }
  Send("\x1b");
  ReadUntilQuiet();
  const std::size_t from = output_.size();
  Send("\x1bOP");  // F1
  ASSERT_NE(ReadUntil(kEnterAltScreen, from), std::string::npos) << "the macro key ran nothing";
  ReadUntilQuiet();
  QuitWithX();

  EXPECT_EQ(FileText(dir_ + "/batargs.txt"), "one|two|");
  for (const char* file : {"/lineenv.txt", "/keyenv.txt", "/batenv.txt"}) {
    const std::string seen = FileText(dir_ + file);
    for (const std::string& var : extraEnv_)
      EXPECT_NE(seen.find(var + "\n"), std::string::npos) << file << " lacks " << var.substr(0, 20);
    EXPECT_NE(seen.find("COMSPEC="), std::string::npos) << file;
  }
}

struct StartFailure {
  const char* name;
  const char* content;
  mode_t mode;
  bool leavesScreen;  // only exec can tell, so the full screen steps aside and comes back
};

void PrintTo(const StartFailure& c, std::ostream* os) { *os << c.name; }

class ProgramThatCannotStart : public TerminalPty, public testing::WithParamInterface<StartFailure> {};

// The loader's message shows on the full screen, which never stays away.
TEST_P(ProgramThatCannotStart, GetsTheMessageOnTheFullScreen) {
  const std::string file = dir_ + "/APP.COM";  // first after ".."
  std::ofstream(file) << GetParam().content;
  ASSERT_EQ(chmod(file.c_str(), GetParam().mode), 0);
  Start();
  ASSERT_NE(ReadUntilQuiet().find(kEnterAltScreen), std::string::npos) << "no first screen";
  Send(kDown);
  ReadUntilQuiet(milliseconds(100));
  Send("\r");
  const std::size_t message = ReadUntil(" Error Loading Program ");
  ASSERT_NE(message, std::string::npos);
  const std::string before = output_.substr(0, message);
  EXPECT_FALSE(LeftAltScreen(before));
  EXPECT_EQ(before.find(kLeaveAltScreen) != std::string::npos, GetParam().leavesScreen);

  Send("\r");
  ReadUntilQuiet();
  QuitWithX();
}

INSTANTIATE_TEST_SUITE_P(Files, ProgramThatCannotStart,
                         testing::Values(StartFailure{"NotExecutable", "\xcd\x20", 0644, false},
                                         StartFailure{"NoKnownFormat", "\xcd\x20", 0755, true}),
                         [](const testing::TestParamInfo<StartFailure>& info) { return std::string(info.param.name); });

// A delete on a file system mounted read-only asks Retry or Ignore, as every other write
// does there.
TEST_F(TerminalPty, DeleteOnAReadOnlyMountRaisesTheWriteProtectWindow) {
  const std::string ro = dir_ + "/ro";
  ASSERT_TRUE(std::filesystem::create_directory(ro));
  testing_support::ReadOnlyMount mount(ro);
  if (!mount.Mounted()) GTEST_SKIP() << "no file system can be mounted here";
  std::ofstream(ro + "/file.txt") << "kept";
  ASSERT_TRUE(mount.Seal());
  Start();
  ASSERT_NE(ReadUntilQuiet().find(kEnterAltScreen), std::string::npos) << "no first screen";
  Send("sRO\r");  // search for it, then enter it
  ReadUntilQuiet(milliseconds(100));
  Send("\r");
  ReadUntilQuiet(milliseconds(100));
  Send(kDown);
  ReadUntilQuiet(milliseconds(100));
  const std::size_t from = output_.size();
  Send("dy\r");
  EXPECT_NE(ReadUntil("WRITE-PROTECT", from), std::string::npos);
  EXPECT_NE(ReadUntil("Retry, Ignore:", from), std::string::npos);
  Send("i");
  ReadUntilQuiet();
  QuitWithX();
  std::ifstream kept(ro + "/file.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
}

}  // namespace

// Modified text in the editor is kept in a recovery file when the program ends without a
// question: on SIGHUP or SIGTERM (also in the middle of a line being typed), and on X with
// the texts left resident; a .save file that exists already is not written over.
struct RecoveryCase {
  const char* name;
  std::vector<std::string> keys;  // after E on A.TXT, each sent on its own
  int sig;           // 0: the keys end with X
  bool saveExists;
};

void PrintTo(const RecoveryCase& c, std::ostream* os) { *os << c.name; }

class Recovery : public TerminalPty, public testing::WithParamInterface<RecoveryCase> {};

TEST_P(Recovery, KeepsModifiedTextsInSaveFiles) {
  const RecoveryCase& c = GetParam();
  std::ofstream(dir_ + "/a.txt", std::ios::binary) << "text";
  if (c.saveExists) std::ofstream(dir_ + "/a.txt.save") << "older";
  Start();
  ASSERT_NE(ReadUntilQuiet().find(kEnterAltScreen), std::string::npos) << "no first screen";
  Send(kDown);  // A.TXT, after PREVIOUS
  Send("e");
  ReadUntilQuiet(milliseconds(200));
  for (const std::string& key : c.keys) {
    Send(key);
    ReadUntilQuiet(milliseconds(150));
  }
  if (c.sig) kill(program_, c.sig);
  const int status = WaitForEnd();
  if (c.sig) {
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.sig);
  } else {
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  }
  const std::string saved = c.saveExists ? dir_ + "/.local/state/plix/a.txt.save" : dir_ + "/a.txt.save";
  std::ifstream in(saved, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Xext");
  EXPECT_NE(output_.find("is in " + saved), std::string::npos) << output_.substr(output_.size() > 300 ? output_.size() - 300 : 0);
  EXPECT_TRUE(LeftAltScreen(output_));
  std::ifstream original(dir_ + "/a.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(original), {}), "text");
  if (c.saveExists) {
    std::ifstream older(dir_ + "/a.txt.save");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(older), {}), "older");
  }
}

INSTANTIATE_TEST_SUITE_P(TerminalPty, Recovery,
                         testing::Values(RecoveryCase{"HangUpWhileTyping", {"X"}, SIGHUP, false},
                                         RecoveryCase{"TermOnTheDirectoryScreen", {"X", "\x1b", "Y\r"}, SIGTERM, false},
                                         RecoveryCase{"XWithTextsResident", {"X", "\x1b", "Y\r", "x"}, 0, false},
                                         RecoveryCase{"SaveFileExists", {"X"}, SIGHUP, true}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// The command line against the real binary: what each prints on which stream, with which
// status; when nothing starts, nothing is sent to the terminal and its modes stay.
struct LineCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out;  // standard output begins with this
  std::string err;  // standard error, whole
  std::vector<std::string> env = {};
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class CommandLine : public TerminalPty, public testing::WithParamInterface<LineCase> {};

TEST_P(CommandLine, PrintsAndEndsWithoutTakingTheTerminal) {
  const LineCase& c = GetParam();
  std::filesystem::create_directories(dir_ + "/sub");
  std::ofstream(dir_ + "/a.txt") << "a";
  args_ = c.args;
  extraEnv_ = c.env;
  stderrFile_ = dir_ + "/stderr.txt";
  Start();
  const int status = WaitForEnd();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), c.status);
  std::string out = output_;
  std::erase(out, '\r');
  EXPECT_TRUE(out.starts_with(c.out)) << out;
  if (c.out.empty()) {
    EXPECT_EQ(out, "");
  }
  EXPECT_EQ(FileText(stderrFile_), c.err);
  EXPECT_EQ(output_.find('\x1b'), std::string::npos) << "the terminal was written to";
  EXPECT_TRUE(SameModes(Modes(), before_));
}

const std::string kHint = "Try 'plix --help' for more information.\n";

INSTANTIATE_TEST_SUITE_P(
    TerminalPty, CommandLine,
    testing::Values(
        LineCase{"Help", {"--help"}, 0, "Usage: plix [OPTION]... [FOLDER | FILE...]\n", ""},
        LineCase{"HelpAfterFiles", {"a.txt", "nowhere/b.txt", "-h"}, 0, "Usage: plix", ""},
        LineCase{"Version", {"-V"}, 0, "plix " PLIX_VERSION "\n", ""},
        LineCase{"UnknownOption", {"--bogus"}, 2, "", "plix: unrecognized option '--bogus'\n" + kHint},
        LineCase{"MissingValue",
                 {"a.txt", "--last-dir"},
                 2,
                 "",
                 "plix: option '--last-dir' requires an argument\n" + kHint},
        LineCase{"UnknownMachine",
                 {"-m", "vga"},
                 2,
                 "",
                 "plix: invalid argument 'vga' for '--machine' (ibm-mono, ibm-color, ibm-ega or z100)\n" + kHint},
        LineCase{"FiveFiles",
                 {"a", "b", "c", "d", "e"},
                 2,
                 "",
                 "plix: too many files (5): at most four can be edited at once\n" + kHint},
        LineCase{"FolderAndFile",
                 {"sub", "a.txt"},
                 2,
                 "",
                 "plix: 'sub' is a folder: give one folder alone, or up to four files\n" + kHint},
        LineCase{"FileInNoFolder",
                 {"nowhere/a.txt"},
                 2,
                 "",
                 "plix: cannot open 'nowhere/a.txt': No such file or directory\n" + kHint},
        LineCase{"MachineSettingUnknown",
                 {},
                 2,
                 "",
                 "plix: PLIX_MACHINE must be ibm-mono, ibm-color, ibm-ega or z100\n",
                 {"PLIX_MACHINE=vga"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --machine stands in for PLIX_MACHINE, an unknown one too.
TEST_F(TerminalPty, MachineOptionWinsOverTheSetting) {
  extraEnv_ = {"PLIX_MACHINE=vga"};
  args_ = {"--machine=ibm-mono"};
  Start();
  ASSERT_NE(ReadUntilQuiet().find(kEnterAltScreen), std::string::npos) << "no first screen";
  QuitWithX();
}

// An existing file and a new one: the first in the window, the second in buffer 2, shown by
// F2 and saved there; Alt-X ends the program.
TEST_F(TerminalPty, FilesOpenInTheEditorAndAltXEnds) {
  std::ofstream(dir_ + "/a.txt", std::ios::binary) << "hello\r\n";
  args_ = {"a.txt", "b.txt"};
  Start();
  ASSERT_NE(ReadUntil("hello"), std::string::npos) << "no text";
  ASSERT_NE(ReadUntil("Read OK"), std::string::npos);
  ReadUntilQuiet();
  const std::size_t from = output_.size();
  Send("\x1bOQ");  // F2
  ASSERT_NE(ReadUntil("\u2566", from), std::string::npos) << "no second window";
  ReadUntilQuiet();
  Send("bee");
  Send("\x1bw");  // Alt-W
  ASSERT_TRUE(ReadUntilFileHolds(dir_ + "/b.txt", "bee"));
  ReadUntilQuiet();
  Send("\x1bx");  // Alt-X
  const int status = WaitForEnd();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(SameModes(Modes(), before_));
  EXPECT_TRUE(LeftAltScreen(output_));
  EXPECT_EQ(FileText(dir_ + "/b.txt"), "bee");
  EXPECT_EQ(FileText(dir_ + "/a.txt"), "hello\r\n");
}

// In a real UTF-8 terminal a UTF-8 text shows its characters as they are, and what is typed
// goes into its file as the terminal sent it; a character that the text cannot hold is
// refused. Unchanged lines stay as they were.
TEST_F(TerminalPty, AUtf8TextTakesWhatAUtf8TerminalTypes) {
  std::ofstream(dir_ + "/notes.txt", std::ios::binary) << "caf\xC3\xA9\nna\xC3\xAFve\n";
  args_ = {"notes.txt"};
  Start();
  ASSERT_NE(ReadUntil("caf\xC3\xA9"), std::string::npos) << "no text";
  ASSERT_NE(ReadUntil("Read OK"), std::string::npos);
  ReadUntilQuiet();
  Send("\x1b[2~");                                 // Insert
  Send("\xC3\xA9\xF0\x9F\x98\x80\xE2\x94\x82\r");  // é, an emoji, │ and Return
  ReadUntilQuiet();
  Send("\x1bw");  // Alt-W
  ASSERT_TRUE(ReadUntilFileHolds(dir_ + "/notes.txt", "\xC3\xA9\xE2\x94\x82\ncaf\xC3\xA9\nna\xC3\xAFve\n"))
      << FileText(dir_ + "/notes.txt");
  ReadUntilQuiet();
  Send("\x1bx");  // Alt-X
  const int status = WaitForEnd();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// After "--" a name that looks like an option is a file.
TEST_F(TerminalPty, AFileNamedLikeAnOptionComesAfterTheEndOfOptions) {
  args_ = {"--", "-x"};
  Start();
  ASSERT_NE(ReadUntil("File Not Found, New File Assumed"), std::string::npos);
  ReadUntilQuiet();
  Send("hi");
  Send("\x1bw");  // Alt-W
  ASSERT_TRUE(ReadUntilFileHolds(dir_ + "/-x", "hi"));
  ReadUntilQuiet();
  Send("\x1bx");
  const int status = WaitForEnd();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(FileText(dir_ + "/-x"), "hi");
}

TEST_F(TerminalPty, LastDirIsTheFolderEnteredBeforeX) {
  std::filesystem::create_directories(dir_ + "/abc");
  args_ = {"--last-dir=" + dir_ + "/last"};
  Start();
  ASSERT_NE(ReadUntilQuiet().find(kEnterAltScreen), std::string::npos) << "no first screen";
  Send(kDown);  // ABC, after PREVIOUS
  ReadUntilQuiet(milliseconds(100));
  Send("\r");
  ReadUntilQuiet();
  QuitWithX();
  EXPECT_EQ(FileText(dir_ + "/last"), dir_ + "/abc");
}

// Ended by a signal, on the directory screen of a start folder or in the editor of start
// files, the program writes the last folder before it dies of the signal.
struct LastDirCase {
  const char* name;
  std::vector<std::string> operands;
  int sig;
  const char* folder;  // below the test's folder
};

void PrintTo(const LastDirCase& c, std::ostream* os) { *os << c.name; }

class LastDirOnSignal : public TerminalPty, public testing::WithParamInterface<LastDirCase> {};

TEST_P(LastDirOnSignal, IsWrittenBeforeTheEnd) {
  const LastDirCase& c = GetParam();
  std::filesystem::create_directories(dir_ + "/sub");
  std::ofstream(dir_ + "/sub/a.txt") << "a";
  args_ = c.operands;
  args_.insert(args_.begin(), {"--last-dir", dir_ + "/last"});
  Start();
  ASSERT_NE(ReadUntilQuiet().find(kEnterAltScreen), std::string::npos) << "no first screen";
  kill(program_, c.sig);
  const int status = WaitForEnd();
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), c.sig);
  EXPECT_EQ(FileText(dir_ + "/last"), dir_ + c.folder);
  EXPECT_TRUE(SameModes(Modes(), before_));
}

INSTANTIATE_TEST_SUITE_P(TerminalPty, LastDirOnSignal,
                         testing::Values(LastDirCase{"HangUpInAStartFolder", {"sub"}, SIGHUP, "/sub"},
                                         LastDirCase{"TermInTheEditor", {"sub/a.txt"}, SIGTERM, "/sub"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A last-dir file that cannot be written: X still ends the program as always, and standard
// error says why.
TEST_F(TerminalPty, AnUnwritableLastDirIsToldOnStandardError) {
  args_ = {"--last-dir=" + dir_ + "/missing/last"};
  stderrFile_ = dir_ + "/stderr.txt";
  Start();
  ASSERT_NE(ReadUntilQuiet().find(kEnterAltScreen), std::string::npos) << "no first screen";
  QuitWithX();
  EXPECT_EQ(FileText(stderrFile_),
            "plix: the last folder could not be written to " + dir_ + "/missing/last: No such file or directory\n");
}

// The program asked to end by signals and by the terminal hanging up, as a user's session
// meets them, with modified text in the editor.
class EndingPty : public TerminalPty {
 protected:
  // A.TXT (and PIPE, when made) in the start folder, the program started there.
  void StartWith(bool pipe) {
    std::ofstream(dir_ + "/a.txt", std::ios::binary) << "text";
    if (pipe) {
      ASSERT_EQ(mkfifo((dir_ + "/pipe").c_str(), 0666), 0);
      // Both ends, so that the program finds a writer that writes nothing.
      pipeHeld_ = open((dir_ + "/pipe").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(pipeHeld_, 0);
    }
    Start();
    ASSERT_NE(ReadUntilQuiet().find(kEnterAltScreen), std::string::npos) << "no first screen";
  }
  // A.TXT in the editor with an X typed over its first letter.
  void EditText() {
    Send(kDown);  // A.TXT, after PREVIOUS
    Send("e");
    ASSERT_NE(ReadUntil("Read OK", output_.size()), std::string::npos) << "no editor";
    Send("X");
    ReadUntilQuiet(milliseconds(150));
  }
  void ExpectTextKept() {
    EXPECT_EQ(FileText(dir_ + "/a.txt.save"), "Xext");
    EXPECT_EQ(FileText(dir_ + "/a.txt"), "text");
  }
  void TearDown() override {
    if (pipeHeld_ >= 0) close(pipeHeld_);
    TerminalPty::TearDown();
  }
  int pipeHeld_ = -1;
};

struct EndCase {
  const char* name;
  ShellOnHangUp shell;
  bool hangUp;               // the terminal hangs up first
  std::vector<int> signals;  // then these, in quick succession
  int endsBy;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndRequests : public EndingPty, public testing::WithParamInterface<EndCase> {};

// However many requests come and however close together (a shell that passes a hang-up on to
// its job and the kernel's own SIGHUP come within a millisecond), the modified text reaches
// its recovery file before the program ends, as an ordinary user's too.
TEST_P(EndRequests, KeepTheTextHoweverManyComeAndHowFast) {
  const EndCase& c = GetParam();
  onHangUp_ = c.shell;
  asNobody_ = true;
  StartWith(false);
  EditText();
  if (c.hangUp) HangUp();
  // As far apart as a shell's SIGHUP and the kernel's: each arrives on its own.
  for (std::size_t i = 0; i < c.signals.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
    kill(program_, c.signals[i]);
  }
  const int status = WaitForEnd();
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), c.endsBy);
  ExpectTextKept();
  if (c.hangUp) return;
  EXPECT_TRUE(SameModes(Modes(), before_));
  EXPECT_TRUE(LeftAltScreen(output_));
  EXPECT_NE(output_.find("is in " + dir_ + "/a.txt.save"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    TerminalPty, EndRequests,
    testing::Values(EndCase{"TwoTerms", ShellOnHangUp::Dies, false, {SIGTERM, SIGTERM}, SIGTERM},
                    EndCase{"HupAndTerm", ShellOnHangUp::Dies, false, {SIGHUP, SIGTERM}, SIGHUP},
                    EndCase{"HangUpAlone", ShellOnHangUp::Ignores, true, {}, SIGHUP},
                    EndCase{"HangUpThenTwoHups", ShellOnHangUp::Ignores, true, {SIGHUP, SIGHUP}, SIGHUP},
                    EndCase{"HangUpUnderAShellThatPassesItOn", ShellOnHangUp::PassesOn, true, {}, SIGHUP}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// With a question on the screen and a paste of 300 keys behind it, which the question refuses
// one by one with a tone of a tenth of a second each, SIGTERM is acted on at once.
TEST_F(EndingPty, AnEndRequestDropsTheKeysQueuedBehindAQuestion) {
  StartWith(false);
  EditText();
  Send("\x1bx");  // Alt-X
  ASSERT_NE(ReadUntil("Changes Not Saved - Exit?"), std::string::npos);
  Send(std::string(300, 'a'));
  for (int i = 0; i < 10; ++i) Drain(milliseconds(20));  // the program has read them
  kill(program_, SIGTERM);
  const auto asked = Clock::now();
  const int status = WaitForEnd(milliseconds(5000));
  EXPECT_LT(Clock::now() - asked, milliseconds(1500)) << "the queued keys were waited for";
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  ExpectTextKept();
  EXPECT_TRUE(SameModes(Modes(), before_));
}

// A pipe that another program holds open and writes nothing to keeps the program waiting for
// its bytes, never blocked: SIGTERM ends it at once.
TEST_F(EndingPty, APipeHeldOpenNeverKeepsTheProgramFromEnding) {
  StartWith(true);
  Send("sPIPE\r");
  ReadUntilQuiet(milliseconds(100));
  Send("e");
  ReadUntilQuiet(milliseconds(100), milliseconds(500));
  kill(program_, SIGTERM);
  const int status = WaitForEnd(milliseconds(1000));
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(SameModes(Modes(), before_));
  EXPECT_TRUE(LeftAltScreen(output_));
}

// A short run in a real terminal, as a user's goes: resizes, a pipe that keeps the editor
// waiting until its read fault is ignored, text typed, a stop and a continue, and the pane
// closed under a shell that passes the hang-up on, as an ordinary user. Every step is answered
// within a few seconds, the terminal is given back whenever the program stops, and the text
// reaches its recovery file.
TEST_F(EndingPty, ARunInARealTerminalEndsWithTheTextKept) {
  onHangUp_ = ShellOnHangUp::PassesOn;
  asNobody_ = true;
  StartWith(true);
  const winsize large{30, 100, 0, 0}, small{20, 60, 0, 0}, full{25, 80, 0, 0};
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &large), 0);
  ASSERT_FALSE(ReadUntilQuiet().empty()) << "nothing drawn when larger";
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &small), 0);
  ASSERT_NE(ReadUntilQuiet().find("needs a terminal of at least"), std::string::npos);
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &full), 0);
  ASSERT_GT(ReadUntilQuiet().size(), 500u) << "no repaint";
  Send("sPIPE\r");
  ReadUntilQuiet(milliseconds(100));
  std::size_t from = output_.size();
  Send("e");
  ASSERT_NE(ReadUntil("FAULT", from, milliseconds(5000)), std::string::npos) << "the pipe's read never gave up";
  from = output_.size();
  Send("i");
  ASSERT_NE(ReadUntil("Read OK", from), std::string::npos);
  from = output_.size();
  Send("\x1b");  // nothing changed: straight back
  ASSERT_NE(ReadUntil("CURRENT DIRECTORY", from), std::string::npos);
  ReadUntilQuiet(milliseconds(100));

  Send("sA.TXT\r");
  ReadUntilQuiet(milliseconds(100));
  from = output_.size();
  Send("e");
  ASSERT_NE(ReadUntil("Read OK", from), std::string::npos);
  Send("X");
  ReadUntilQuiet(milliseconds(150));
  Send("\x1a");
  ASSERT_TRUE(WaitForStop()) << "Ctrl-Z did not stop the program";
  EXPECT_TRUE(SameModes(Modes(), before_)) << "stopped with the terminal in its modes";
  kill(program_, SIGCONT);
  ASSERT_GT(ReadUntilQuiet().size(), 500u) << "no repaint after continuing";
  const winsize wide{25, 100, 0, 0};
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &wide), 0);
  ASSERT_GT(ReadUntilQuiet().size(), 500u) << "no repaint after a resize";

  HangUp();
  const int status = WaitForEnd();
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGHUP);
  ExpectTextKept();
}

}  // namespace
