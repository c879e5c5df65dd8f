// What the terminal front end costs: the bytes it sends to the terminal for typical screen
// changes, and the CPU the program uses while it sits idle. Both run in pseudo-terminals.
//
//   terminal_bench [idle seconds, default 10]
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "terminal/terminal.h"

#include "pty_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::Machine;
using platform::MachineKind;

// Two separate measurements share the pseudo-terminal helpers. In RenderBytes a forked child owns
// the Machine and TerminalHost and changes cells and cursor registers directly, while the parent
// counts what arrives; two pipes keep them in step, one frame at a time. IdleCpu instead starts
// the real binary, takes the difference of two UsageOf readings and scales it to ten seconds, the
// span its goals are set for.
constexpr double kOneCellGoal = 40;       // bytes
constexpr double kIdleCpuGoal = 3;        // milliseconds in 10 idle seconds
constexpr double kIdleWakeUpGoal = 50;    // in 10 idle seconds

// Put and CharAt go to memory directly, so the segment must match the machine's kind; every kind
// but IbmMono gets the colour segment.
std::uint16_t TextSegment(const Machine& m) {
  return m.kind() == MachineKind::IbmMono ? platform::layout::kMonoText : platform::layout::kColorText;
}

// A cell is two bytes, character then attribute, in rows of 80: row 12, column 40 is cell 1000, at
// offsets 2000 and 2001.
void Put(Machine& m, int row, int col, std::uint8_t ch, std::uint8_t attr) {
  const auto off = static_cast<std::uint16_t>((row * 80 + col) * 2);
  m.memory().Write8(TextSegment(m), off, ch);
  m.memory().Write8(TextSegment(m), static_cast<std::uint16_t>(off + 1), attr);
}

std::uint8_t CharAt(const Machine& m, int row, int col) {
  return m.memory().Read8(TextSegment(m), static_cast<std::uint16_t>((row * 80 + col) * 2));
}

// A file manager's kind of screen: a frame, a list with a bar, a status line.
void TypicalScreen(Machine& m) {
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      const bool frame = r == 0 || r == 22 || c == 0 || c == 79;
      std::uint8_t ch = frame ? (r == 0 || r == 22 ? 0xCD : 0xBA) : static_cast<std::uint8_t>('a' + (r * 7 + c) % 26);
      if (!frame && (c % 13 == 12 || c > 70)) ch = ' ';
      // The order of the tests matters: rows 23 and 24 get 0x07 even in the edge columns, and the
      // bar on row 9 leaves its two edge cells in the frame's 0x1B.
      const std::uint8_t attr = r >= 23 ? 0x07 : r == 9 && !frame ? 0x70 : frame ? 0x1B : 0x1F;
      Put(m, r, c, ch, attr);
    }
}

// The controller takes a register number on its index port and the value on the next port up, so
// the two writes must stay in this order.
void SetCrtc(Machine& m, std::uint8_t reg, std::uint8_t value) {
  const std::uint16_t port = m.kind() == MachineKind::IbmMono ? 0x3B4 : 0x3D4;
  m.Out(port, reg);
  m.Out(static_cast<std::uint16_t>(port + 1), value);
}

// The position is a cell number, not a byte offset, split over registers 14 (high) and 15 (low):
// row 24, column 2 is 1922, sent as 0x07 and 0x82.
void SetCursor(Machine& m, int row, int col) {
  const int at = row * 80 + col;
  SetCrtc(m, 14, static_cast<std::uint8_t>(at >> 8));
  SetCrtc(m, 15, static_cast<std::uint8_t>(at));
}

struct Step {
  const char* name;
  std::function<void(Machine&)> change;
};

// Drives TerminalHost in a child on a pseudo-terminal, one step at a time, and counts what
// reaches the master for each Present.
void RenderBytes(MachineKind kind, const char* term) {
  // The steps share one Machine, so each is counted against the screen the step before left. Cell
  // (12, 40) gets 'Q' and later 'R' so that the second write is a change too, and the bar step
  // relies on the bar TypicalScreen put on row 9.
  const std::vector<Step> steps = {
      {"first screen", [](Machine& m) {
         TypicalScreen(m);
         SetCursor(m, 24, 2);
       }},
      {"nothing changed", [](Machine&) {}},
      {"one cell, same colours", [](Machine& m) { Put(m, 12, 40, 'Q', 0x1F); }},
      {"one cell, other colours", [](Machine& m) { Put(m, 14, 20, 'Q', 0x4E); }},
      {"one cell, box character", [](Machine& m) { Put(m, 16, 30, 0xC5, 0x1F); }},
      {"cursor moved", [](Machine& m) { SetCursor(m, 5, 5); }},
      {"cursor hidden", [](Machine& m) { SetCrtc(m, 10, 0x20); }},
      {"one cell, cursor hidden", [](Machine& m) { Put(m, 12, 40, 'R', 0x1F); }},
      {"clock, 8 cells", [](Machine& m) {
         for (int c = 0; c < 8; ++c) Put(m, 0, 68 + c, static_cast<std::uint8_t>('0' + c), 0x1E);
       }},
      {"bar moved down a row", [](Machine& m) {
         for (int c = 1; c < 79; ++c) {
           Put(m, 9, c, CharAt(m, 9, c), 0x1F);
           Put(m, 10, c, CharAt(m, 10, c), 0x70);
         }
       }},
      {"every cell changed", [](Machine& m) {
         for (int r = 0; r < 25; ++r)
           for (int c = 0; c < 80; ++c) Put(m, r, c, static_cast<std::uint8_t>('A' + (r + c) % 26), r % 2 ? 0x17 : 0x71);
       }},
      {"repaint after resume", [](Machine&) { raise(SIGCONT); }},
  };

  const Pty pty = OpenPty();
  // The child writes to ack after each Present, and the parent writes to go once it has counted
  // the bytes. Without go, the next step's output would run into this step's count.
  int ack[2], go[2];
  if (pipe(ack) != 0 || pipe(go) != 0) std::exit(1);
  std::fflush(stdout);  // or the child's curses sends our report to its terminal
  const pid_t child = fork();
  if (child == 0) {
    BecomeTerminalSession(pty);
    setenv("TERM", term, 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("NO_COLOR");
    platform::TerminalHost host;
    platform::MachineConfig config;
    config.kind = kind;
    Machine machine(config, host);
    for (const Step& step : steps) {
      step.change(machine);
      host.Present(machine);
      char byte = 0;
      if (write(ack[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) _exit(1);
    }
    _exit(0);
  }

  std::printf("bytes sent, %s machine on %s:\n", kind == MachineKind::IbmMono ? "mono" : "colour", term);
  for (const Step& step : steps) {
    std::size_t bytes = 0;
    pollfd fds[2] = {{pty.master, POLLIN, 0}, {ack[0], POLLIN, 0}};
    for (bool acked = false; !acked;) {
      poll(fds, 2, 2000);
      // Reading while waiting keeps the child from blocking on a full pseudo-terminal before it
      // can acknowledge; a quiet time of zero takes only what is already there.
      if (fds[0].revents) bytes += Drain(pty.master, std::chrono::milliseconds(0));
      if (fds[1].revents) {
        char byte;
        acked = read(ack[0], &byte, 1) == 1;
      }
    }
    // The acknowledgement can overtake the last bytes, so these are collected until 30 ms pass
    // without output.
    bytes += Drain(pty.master, std::chrono::milliseconds(30));
    const bool oneCell = std::string(step.name).starts_with("one cell");
    std::printf("  %-26s %6zu%s\n", step.name, bytes,
                oneCell ? (bytes < kOneCellGoal ? "  (goal < 40: met)" : "  (goal < 40: MISSED)") : "");
    // After the last step this releases the child to its _exit.
    const char byte = 0;
    if (write(go[1], &byte, 1) != 1) break;
  }
  Drain(pty.master, std::chrono::milliseconds(50));
  waitpid(child, nullptr, 0);
  close(pty.master);
}

struct Usage {
  long long cpuNanos = 0;
  long long wakeUps = 0;  // the times a thread gave up the processor to wait
};

// What every thread of a process has used so far.
Usage UsageOf(pid_t pid) {
  // The figures are running totals over the threads present at this moment, so only the difference
  // of two readings measures a span. If the directory cannot be opened, they stay zero.
  Usage total;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return total;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string task = tasks + "/" + entry->d_name;
    std::ifstream sched(task + "/schedstat");
    long long ns = 0;
    if (sched >> ns) total.cpuNanos += ns;
    std::ifstream status(task + "/status");
    // Matching at the start of the line keeps nonvoluntary_ctxt_switches out; 24 is the length of
    // the label.
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("voluntary_ctxt_switches:")) total.wakeUps += std::atoll(line.c_str() + 24);
  }
  closedir(dir);
  return total;
}

// `machine`: a PLIX_MACHINE value, or empty for the program's own choice.
void IdleCpu(int seconds, const std::string& machine) {
  char dirTemplate[] = "/tmp/plix-bench-XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) return;
  const std::string dir = dirTemplate;
  const Pty pty = OpenPty();
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    BecomeTerminalSession(pty);
    // Home, configuration and data all lie in the new folder, so the user's own settings there do
    // not affect the figures. The strings must live until execve, as env holds only pointers into
    // them.
    const std::string home = "HOME=" + dir, config = "XDG_CONFIG_HOME=" + dir, data = "XDG_DATA_HOME=" + dir;
    const std::string machineSetting = "PLIX_MACHINE=" + machine;
    std::vector<const char*> env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin",
                                    home.c_str(),          config.c_str(),   data.c_str()};
    if (!machine.empty()) env.push_back(machineSetting.c_str());
    env.push_back(nullptr);
    const char* argv[] = {PLIX_BINARY, nullptr};
    if (chdir(dir.c_str()) == 0) execve(PLIX_BINARY, const_cast<char**>(argv), const_cast<char**>(env.data()));
    _exit(127);
  }
  // The first reading waits for 300 ms without output, which keeps the start-up before it out of
  // the idle figures.
  Drain(pty.master, std::chrono::milliseconds(300));
  const Usage before = UsageOf(child);
  std::size_t bytes = 0;
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) bytes += Drain(pty.master, std::chrono::milliseconds(100));
  const Usage after = UsageOf(child);
  const double scale = 10.0 / seconds;  // the goals are for 10 seconds
  // For example, 4 ms used in 20 s is scaled by 0.5 to 2 ms per 10 s, within the goal of 3.
  const double cpuMs = static_cast<double>(after.cpuNanos - before.cpuNanos) / 1e6 * scale;
  const double wakeUps = static_cast<double>(after.wakeUps - before.wakeUps) * scale;
  std::printf("%s, idle for %d s (per 10 s): CPU %.2f ms (goal <= %.0f: %s), %.0f wake-ups (goal <= %.0f: %s), %zu bytes sent\n",
              machine.empty() ? "default machine" : machine.c_str(), seconds, cpuMs, kIdleCpuGoal,
              cpuMs <= kIdleCpuGoal ? "met" : "MISSED", wakeUps, kIdleWakeUpGoal,
              wakeUps <= kIdleWakeUpGoal ? "met" : "MISSED", bytes);

  const char exitKey = 'x';
  if (write(pty.master, &exitKey, 1) != 1) kill(child, SIGTERM);
  // The exit follows the second reading, so it counts only in these whole-run times.
  const rusage usage = WaitForEnd(child, pty.master);
  std::printf("  whole run: %.3f s user, %.3f s system\n", usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6,
              usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6);
  close(pty.master);
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  RenderBytes(MachineKind::IbmColor, "xterm-256color");
  RenderBytes(MachineKind::IbmColor, "tmux-256color");
  RenderBytes(MachineKind::IbmMono, "xterm-256color");
  // Zero, which atoi also gives for text that is no number, leaves the idle runs out and keeps
  // IdleCpu from dividing by zero.
  if (seconds > 0) {
    IdleCpu(seconds, "");
    IdleCpu(seconds, "z100");  // 100 timer ticks a second rather than 18.2
  }
}
