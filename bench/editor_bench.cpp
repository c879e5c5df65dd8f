// The editor on a 500 KB CR LF file in a pseudo-terminal, beside nano when it is installed:
// the time from E on the directory screen to the editor's stable first frame, the program
// time of one keystroke (copy mode, and direct mode on a 2,000-byte line), and the terminal
// bytes for Down and PgDn in a full window.
//
//   editor_bench [keystrokes, default 2000]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kQuiet{300};

struct Session {
  int master = -1;
  pid_t pid = 0;
  Clock::time_point lastByte;
  std::size_t bytes = 0;
};

// Starts argv in a new pseudo-terminal of 80 x 25 in `dir`.
Session Launch(const std::string& dir, const std::vector<std::string>& argv) {
  Session s;
  s.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (s.master < 0 || grantpt(s.master) != 0 || unlockpt(s.master) != 0) std::exit(1);
  const std::string slave = ptsname(s.master);
  const winsize size{25, 80, 0, 0};
  ioctl(s.master, TIOCSWINSZ, &size);
  s.pid = fork();
  if (s.pid == 0) {
    setsid();
    const int tty = open(slave.c_str(), O_RDWR);
    if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) _exit(126);
    for (int fd = 0; fd < 3; ++fd) dup2(tty, fd);
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("HOME", dir.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return s;
}

// Reads until the terminal has been quiet for kQuiet; counts the bytes and notes the last.
std::size_t Settle(Session& s) {
  std::size_t total = 0;
  pollfd p{s.master, POLLIN, 0};
  char buf[8192];
  while (poll(&p, 1, static_cast<int>(kQuiet.count())) > 0) {
    const ssize_t n = read(s.master, buf, sizeof buf);
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
    s.lastByte = Clock::now();
  }
  return total;
}

void Send(Session& s, const std::string& bytes) {
  if (write(s.master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::exit(1);
}

// User and system time of the process, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::string field;
  std::size_t at = line.rfind(')') + 2;
  unsigned long utime = 0, stime = 0;
  for (int i = 3; at < line.size(); ++i) {
    const std::size_t end = line.find(' ', at);
    field = line.substr(at, end - at);
    if (i == 14) utime = std::stoul(field);
    if (i == 15) stime = std::stoul(field);
    at = end == std::string::npos ? line.size() : end + 1;
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void End(Session& s) {
  kill(s.pid, SIGKILL);
  waitpid(s.pid, nullptr, 0);
  close(s.master);
}

// Program time per keystroke: `count` keys typed one at a time, each after the screen settled
// from the one before.
double KeystrokeMicros(Session& s, const std::string& key, int count) {
  const double before = CpuSeconds(s.pid);
  for (int i = 0; i < count; ++i) {
    Send(s, key);
    pollfd p{s.master, POLLIN, 0};
    char buf[8192];
    while (poll(&p, 1, 5) > 0 && read(s.master, buf, sizeof buf) > 0) {
    }
  }
  return (CpuSeconds(s.pid) - before) * 1e6 / count;
}

}  // namespace

int main(int argc, char** argv) {
  const int keystrokes = argc > 1 ? std::atoi(argv[1]) : 2000;
  char dirTemplate[] = "/tmp/pleXXXXXX";
  const std::string dir = mkdtemp(dirTemplate);
  {
    std::ofstream file(dir + "/a.txt", std::ios::binary);
    for (int i = 0; file.tellp() < 500 * 1024; ++i) file << "line " << i << " of a text in the editor benchmark, CR LF\r\n";
    std::ofstream wide(dir + "/b.txt", std::ios::binary);
    wide << std::string(2000, 'w') << "\r\nshort\r\n";
  }
  std::printf("file: %ju bytes, CR LF lines\n", static_cast<std::uintmax_t>(std::filesystem::file_size(dir + "/a.txt")));

  // pLIX: E on A.TXT (after PREVIOUS) to the stable first frame.
  Session p = Launch(dir, {PLIX_BINARY});
  Settle(p);
  Send(p, "\x1b[B");
  Settle(p);
  const auto sent = Clock::now();
  Send(p, "e");
  Settle(p);
  std::printf("pLIX open to stable frame: %.1f ms\n",
              std::chrono::duration<double, std::milli>(p.lastByte - sent).count());
  Send(p, "\x1b[B");
  std::printf("pLIX Down: %zu bytes\n", Settle(p));
  Send(p, "\x1b[6~");
  std::printf("pLIX PgDn: %zu bytes\n", Settle(p));
  for (int i = 0; i < 200; ++i) Send(p, "\x1b[6~");  // into the middle of the text
  Settle(p);
  std::printf("pLIX keystroke, copy mode: %.1f us program time\n", KeystrokeMicros(p, "x", keystrokes));
  End(p);

  Session w = Launch(dir, {PLIX_BINARY});
  Settle(w);
  Send(w, "\x1b[B");
  Settle(w);
  Send(w, "\x1b[B");
  Settle(w);
  Send(w, "e");
  Settle(w);
  std::printf("pLIX keystroke, direct mode (2,000-byte line): %.1f us program time\n",
              KeystrokeMicros(w, "x", keystrokes));
  End(w);

  const char* nano = "/usr/bin/nano";
  if (access(nano, X_OK) != 0) {
    std::printf("nano: not installed\n");
  } else {
    const auto start = Clock::now();
    Session n = Launch(dir, {nano, "--ignorercfiles", "a.txt"});
    Settle(n);
    std::printf("nano open to stable frame: %.1f ms (from its start)\n",
                std::chrono::duration<double, std::milli>(n.lastByte - start).count());
    Send(n, "\x1b[B");
    std::printf("nano Down: %zu bytes\n", Settle(n));
    Send(n, "\x1b[6~");
    std::printf("nano PgDn: %zu bytes\n", Settle(n));
    End(n);
  }
  std::filesystem::remove_all(dir);
}
