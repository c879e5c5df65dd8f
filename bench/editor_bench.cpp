// The editor on a 500 KB CR LF file in a pseudo-terminal, beside nano when it is installed:
// the time from E on the directory screen to the editor's stable first frame, the program
// time of one keystroke (copy mode, and direct mode on a 2,000-byte line), and the terminal
// bytes for Down and PgDn in a full window. Then a 500 KB UTF-8 Linux text: opened to its
// stable first frame beside nano, and saved back unchanged (Alt-W until the new file has taken
// the old one's place) beside cp of the same file, and the CR LF text saved likewise.
//
//   editor_bench [keystrokes, default 2000]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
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

// The time the process has run on a processor, in seconds: the scheduler's count in
// nanoseconds (the clock ticks of user and system time are too coarse for a keystroke).
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long nanos = 0;
  stat >> nanos;
  return static_cast<double>(nanos) / 1e9;
}

// Drains the terminal until another file has taken the place of `path` (a save writes a new
// file and renames it over the old one); the time it did, or nothing within five seconds.
std::optional<Clock::time_point> UntilReplaced(Session& s, const std::string& path) {
  struct stat before {};
  stat(path.c_str(), &before);
  const auto end = Clock::now() + std::chrono::seconds(5);
  pollfd p{s.master, POLLIN, 0};
  char buf[8192];
  while (Clock::now() < end) {
    struct stat now {};
    if (stat(path.c_str(), &now) == 0 && now.st_ino != before.st_ino) return Clock::now();
    if (poll(&p, 1, 0) > 0 && read(s.master, buf, sizeof buf) <= 0) break;
  }
  return std::nullopt;
}

void Run(const std::vector<const char*>& argv) {
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  waitpid(pid, nullptr, 0);
}

// The best of `rounds` wall times of cp from one file to another (and sync of the copy), in
// milliseconds.
double CpMillis(const std::string& from, const std::string& to, int rounds, bool sync) {
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) {
    std::filesystem::remove(to);
    const auto start = Clock::now();
    Run({"/bin/cp", from.c_str(), to.c_str(), nullptr});
    if (sync) Run({"/bin/sync", to.c_str(), nullptr});
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void End(Session& s) {
  kill(s.pid, SIGKILL);
  waitpid(s.pid, nullptr, 0);
  close(s.master);
}

// Program time per keystroke: `count` keys typed one at a time, each after the screen settled
// from the one before, taken from `keys` in turn.
double KeystrokeMicros(Session& s, const std::vector<std::string>& keys, int count) {
  const double before = CpuSeconds(s.pid);
  for (int i = 0; i < count; ++i) {
    Send(s, keys[static_cast<std::size_t>(i) % keys.size()]);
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
    std::ofstream utf8(dir + "/u.txt", std::ios::binary);
    for (int i = 0; utf8.tellp() < 500 * 1024; ++i)
      utf8 << "line " << i << " of a caf\xC3\xA9 text, na\xC3\xAFve \xE2\x94\x82 and LF\n";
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
  Send(p, "\x1b[2~");                                 // insert mode
  Settle(p);
  // A character typed and rubbed out in turn: the line never outgrows the copy, so that
  // every key is taken (a full copy refuses keys with a two-tick tone).
  std::printf("pLIX keystroke, copy mode (x and Backspace in turn): %.1f us program time\n",
              KeystrokeMicros(p, {"x", "\x7f"}, keystrokes));
  End(p);

  Session w = Launch(dir, {PLIX_BINARY});
  Settle(w);
  Send(w, "\x1b[B");
  Settle(w);
  Send(w, "\x1b[B");
  Settle(w);
  Send(w, "e");
  Settle(w);
  std::printf("pLIX keystroke, direct mode (2,000-byte line, x typed over it): %.1f us program time\n",
              KeystrokeMicros(w, {"x"}, keystrokes));
  End(w);

  // The UTF-8 Linux text: E on U.TXT (after PREVIOUS, A.TXT and B.TXT), then Alt-W.
  const std::string original = FileBytes(dir + "/u.txt");
  std::printf("file: %zu bytes, LF lines, UTF-8\n", original.size());
  Session u = Launch(dir, {PLIX_BINARY});
  Settle(u);
  Send(u, "\x1b[B\x1b[B\x1b[B");
  Settle(u);
  const auto opened = Clock::now();
  Send(u, "e");
  Settle(u);
  std::printf("pLIX open UTF-8 Linux text to stable frame: %.1f ms\n",
              std::chrono::duration<double, std::milli>(u.lastByte - opened).count());
  const auto saving = Clock::now();
  double cpu = CpuSeconds(u.pid);
  Send(u, "\x1bw");
  const std::optional<Clock::time_point> written = UntilReplaced(u, dir + "/u.txt");
  Settle(u);
  std::printf("pLIX save unchanged (Alt-W to the file replaced): %.1f ms (%.1f ms program time), %s\n",
              written ? std::chrono::duration<double, std::milli>(*written - saving).count() : 0.0,
              (CpuSeconds(u.pid) - cpu) * 1e3,
              !written ? "not written" : FileBytes(dir + "/u.txt") == original ? "byte for byte" : "CHANGED");
  // The same for the CR LF text, which goes out as it is in the buffer (Alt-X first gives
  // up the UTF-8 text, leaving the room to it).
  Send(u, "\x1bx");
  Settle(u);
  Send(u, "\x1b[A\x1b[Ae");
  Settle(u);
  const auto savingDos = Clock::now();
  cpu = CpuSeconds(u.pid);
  Send(u, "\x1bw");
  const std::optional<Clock::time_point> writtenDos = UntilReplaced(u, dir + "/a.txt");
  Settle(u);
  std::printf("pLIX save of the CR LF text: %.1f ms (%.1f ms program time)%s\n",
              writtenDos ? std::chrono::duration<double, std::milli>(*writtenDos - savingDos).count() : 0.0,
              (CpuSeconds(u.pid) - cpu) * 1e3, writtenDos ? "" : ", not written");
  End(u);
  std::printf("cp of the same file: %.1f ms (best of 9)\n", CpMillis(dir + "/u.txt", dir + "/copy.txt", 9, false));
  // A save puts the new bytes on the disk before they replace the file; cp leaves them to the
  // system's write-back.
  std::printf("cp and sync of the copy: %.1f ms (best of 9)\n", CpMillis(dir + "/u.txt", dir + "/copy.txt", 9, true));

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
    const auto utf8Start = Clock::now();
    Session nu = Launch(dir, {nano, "--ignorercfiles", "u.txt"});
    Settle(nu);
    std::printf("nano open UTF-8 Linux text to stable frame: %.1f ms (from its start)\n",
                std::chrono::duration<double, std::milli>(nu.lastByte - utf8Start).count());
    End(nu);
  }
  std::filesystem::remove_all(dir);
}
