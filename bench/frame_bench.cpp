// How soon the real binary shows its first complete screen, and how much memory it takes,
// beside its peers in one run: mc in folders of 100 and 480 entries, a plain getdents64
// listing (and mc) in a folder of 100,000 entries, nano's and mc's peak memory; and how soon
// PgDn, S and Alt-T show their frames in a folder of 100,000. A peer that is not
// installed is left out, and the report says so. The folders are made under $TMPDIR (default
// /tmp); the program reads every folder on the way to them, so a small parent is fairer.
//
//   frame_bench [rounds, default 9]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "on_path.h"
#include "pty_session.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr auto kQuiet = std::chrono::milliseconds(300);  // no output for this long: the frame stands
constexpr double kFrameGoal = 0.3, kLargeFolderGoal = 1.3, kMemoryGoalNano = 1.0, kMemoryGoalMc = 0.25;
// Milliseconds from a key to its stable frame in a folder of 100,000 entries.
constexpr double kPageGoalMs = 10, kSearchGoalMs = 20, kTagAllGoalMs = 50;
constexpr const char* kPgDn = "\x1b[6~";

void MakeFolder(const std::string& path, int entries, const char* format) {
  fs::create_directories(path);
  char name[64];
  for (int i = 0; i < entries; ++i) {
    std::snprintf(name, sizeof name, format, i);
    close(open((path + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
  }
}

// A program's start up to its first frame that stands; its peak memory up to then, and over
// the whole run with its way out.
struct Run {
  double frameMs = 0;
  long peakKB = 0;
  long wholeRunKB = 0;
};

long PeakSoFarKB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  return 0;
}

// Starts just after a second of the wall clock has begun, so that a clock on the screen does
// not change within the quiet time after the first frame.
void WaitForTheStartOfASecond() {
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long ms = now.tv_nsec / 1'000'000;
    if (ms >= 20 && ms < 60) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms < 20 ? 20 - ms : 1020 - ms));
  }
}

// A program started in a pseudo-terminal at the start of a second, its first frame stood.
struct Started {
  pid_t child = -1;
  int master = -1;
  double frameMs = 0;
};

// Reads until nothing came for the quiet time; the milliseconds from `start` to the last byte.
double StableAfter(int master, Clock::time_point start) {
  auto last = start;
  pollfd p{master, POLLIN, 0};
  char buf[8192];
  bool any = false;
  while (poll(&p, 1, any ? static_cast<int>(kQuiet.count()) : 5000) > 0) {
    if (read(master, buf, sizeof buf) <= 0) break;
    last = Clock::now();
    any = true;
  }
  return std::chrono::duration<double, std::milli>(last - start).count();
}

Started Start(const std::vector<std::string>& argv, const std::string& folder, const std::string& home) {
  const Pty pty = OpenPty();
  std::vector<std::string> envStrings = {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin", "HOME=" + home,
                                         "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data",
                                         "XDG_CACHE_HOME=" + home + "/cache"};
  std::vector<char*> env, args;
  for (std::string& e : envStrings) env.push_back(e.data());
  env.push_back(nullptr);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  WaitForTheStartOfASecond();
  std::fflush(stdout);
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    BecomeTerminalSession(pty);
    if (chdir(folder.c_str()) == 0) execve(args[0], args.data(), env.data());
    _exit(127);
  }
  return {child, pty.master, StableAfter(pty.master, start)};
}

Run RunOnce(const std::vector<std::string>& argv, const std::string& folder, const std::string& home, const char* quitKeys) {
  const Started s = Start(argv, folder, home);
  Run run;
  run.frameMs = s.frameMs;
  run.peakKB = PeakSoFarKB(s.child);
  if (quitKeys && write(s.master, quitKeys, std::strlen(quitKeys)) < 0) kill(s.child, SIGTERM);
  if (!quitKeys) kill(s.child, SIGTERM);
  run.wholeRunKB = WaitForEnd(s.child, s.master).ru_maxrss;
  close(s.master);
  return run;
}

// The milliseconds from a key, sent at the start of a second, to the stable frame after it;
// `before` is typed first, untimed.
double KeyMs(const Started& s, const char* before, const char* key) {
  if (*before && write(s.master, before, std::strlen(before)) < 0) return -1;
  Drain(s.master, kQuiet);
  WaitForTheStartOfASecond();
  const auto start = Clock::now();
  if (write(s.master, key, std::strlen(key)) < 0) return -1;
  return StableAfter(s.master, start);
}

struct Figures {
  double frameMs = 0;  // median
  double bestFrameMs = 0;
  long peakKB = 0;  // the largest
  long wholeRunKB = 0;
};

Figures Measure(int rounds, const std::vector<std::string>& argv, const std::string& folder, const std::string& home,
                const char* quitKeys) {
  std::vector<double> frames;
  Figures f;
  for (int r = 0; r < rounds; ++r) {
    fs::remove_all(home);
    fs::create_directories(home);
    const Run run = RunOnce(argv, folder, home, quitKeys);
    frames.push_back(run.frameMs);
    f.peakKB = std::max(f.peakKB, run.peakKB);
    f.wholeRunKB = std::max(f.wholeRunKB, run.wholeRunKB);
  }
  std::sort(frames.begin(), frames.end());
  f.frameMs = frames[frames.size() / 2];
  f.bestFrameMs = frames.front();
  return f;
}

// One plain listing of a folder, as the file system gives it: getdents64 and nothing else.
double ListingMs(const std::string& folder, int rounds) {
  std::vector<char> buf(1 << 20);
  double best = 1e9;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    long entries = 0;
    for (long n; (n = syscall(SYS_getdents64, fd, buf.data(), buf.size())) > 0;)
      for (long at = 0; at < n; at += *reinterpret_cast<unsigned short*>(buf.data() + at + 16)) ++entries;
    close(fd);
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (entries < 3) std::fprintf(stderr, "the listing found nothing\n");
  }
  return best;
}

const char* Verdict(double ratio, double goal) { return ratio <= goal ? "met" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
  const fs::path base = fs::temp_directory_path();
  const std::string root = fs::path(base / "plix-frame-XXXXXX").string();
  std::vector<char> name(root.begin(), root.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) return 1;
  const std::string dir = name.data(), home = dir + "/home";
  std::size_t siblings = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(base)) ++siblings;
  std::printf("folders in %s (%zu entries beside them); median of %d rounds, best in brackets\n", dir.c_str(), siblings,
              rounds);

  const std::vector<std::string> plix = {PLIX_BINARY};
  const std::optional<std::string> mc = OnPath("mc"), nano = OnPath("nano");
  if (!mc) std::printf("mc is not installed: its figures are left out\n");
  if (!nano) std::printf("nano is not installed: its figures are left out\n");
  const std::vector<std::string> mcArgs = {mc.value_or(""), "--nosubshell"};

  std::optional<Figures> plix100;
  std::optional<Figures> mc100;
  for (int entries : {100, 480}) {
    const std::string folder = dir + "/f" + std::to_string(entries);
    MakeFolder(folder, entries, "file%04d.txt");
    const Figures p = Measure(rounds, plix, folder, home, "x");
    std::printf("first stable frame, %d entries: plix %.1f ms (%.1f)", entries, p.frameMs, p.bestFrameMs);
    if (mc) {
      const Figures m = Measure(rounds, mcArgs, folder, home, nullptr);
      const double ratio = p.frameMs / m.frameMs;
      std::printf(", mc %.1f ms (%.1f): %.2f x mc (goal <= %.1f: %s)", m.frameMs, m.bestFrameMs, ratio, kFrameGoal,
                  Verdict(ratio, kFrameGoal));
      if (entries == 100) mc100 = m;
    }
    std::printf("\n");
    if (entries == 100) plix100 = p;
  }

  const std::string large = dir + "/f100000";
  MakeFolder(large, 100'000, "report_%06d.txt");
  ListingMs(large, 3);  // warm
  const Figures p = Measure(rounds, plix, large, home, "x");
  const double listing = ListingMs(large, rounds);
  const double ratio = p.frameMs / listing;
  std::printf("first stable frame, 100,000 entries: plix %.1f ms (%.1f), one getdents64 listing %.1f ms: %.2f x (goal <= %.1f: %s)",
              p.frameMs, p.bestFrameMs, listing, ratio, kLargeFolderGoal, Verdict(ratio, kLargeFolderGoal));
  std::optional<Figures> mcLarge;
  if (mc) {
    mcLarge = Measure(3, mcArgs, large, home, nullptr);
    std::printf(", mc %.1f ms (%.1f)", mcLarge->frameMs, mcLarge->bestFrameMs);
  }
  std::printf("\n");

  // Keys in a folder of 100,000 plain names, so that S can name the last one: PgDn from the
  // first page, from one near the end and from the last (back to the first), S from the first
  // entry to the last, Alt-T. The clock is switched off first (O): its second would count as
  // part of a key's frame.
  const std::string plain = dir + "/p100000";
  MakeFolder(plain, 100'000, "f%07d.txt");
  fs::remove_all(home);
  fs::create_directories(home);
  const Started session = Start(plix, plain, home);
  if (write(session.master, "o", 1) < 0) return 1;
  // The median of a few rounds of each: a busy machine can hold any one back.
  const int keyRounds = std::min(rounds, 5);
  auto median = [keyRounds](auto&& measure) {
    std::vector<double> ms;
    for (int r = 0; r < keyRounds; ++r) ms.push_back(measure());
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
  };
  const double pageMs = std::max({median([&] { return KeyMs(session, "\x1b[H", kPgDn); }),
                                  median([&] { return KeyMs(session, "sF0099000\r", kPgDn); }),
                                  median([&] { return KeyMs(session, "sF0099999\r", kPgDn); })});
  const double searchMs = median([&] { return KeyMs(session, "\x1b[H", "sF0099999\r"); });
  const double tagAllMs = median([&] { return KeyMs(session, "u", "\x1bt"); });
  if (write(session.master, "x", 1) < 0) kill(session.child, SIGTERM);
  WaitForEnd(session.child, session.master);
  close(session.master);
  std::printf("keys, 100,000 entries: PgDn %.1f ms at most (goal <= %.0f: %s), S to the last entry %.1f ms (goal <= %.0f: %s), "
              "Alt-T %.1f ms (goal <= %.0f: %s)\n",
              pageMs, kPageGoalMs, Verdict(pageMs, kPageGoalMs), searchMs, kSearchGoalMs, Verdict(searchMs, kSearchGoalMs),
              tagAllMs, kTagAllGoalMs, Verdict(tagAllMs, kTagAllGoalMs));

  // Peak memory up to the stable frame, and over the whole run with the way out in brackets.
  std::printf("peak memory, 100 entries: plix %ld KB (%ld)", plix100->peakKB, plix100->wholeRunKB);
  if (nano) {
    const Figures n = Measure(3, {*nano}, dir + "/f100", home, nullptr);
    const double r = static_cast<double>(plix100->peakKB) / static_cast<double>(n.peakKB);
    std::printf(", nano %ld KB (%ld): %.2f x nano (goal <= %.1f: %s)", n.peakKB, n.wholeRunKB, r, kMemoryGoalNano,
                Verdict(r, kMemoryGoalNano));
  }
  if (mc100) std::printf(", mc %ld KB (%ld)", mc100->peakKB, mc100->wholeRunKB);
  std::printf("\npeak memory, 100,000 entries: plix %ld KB (%ld)", p.peakKB, p.wholeRunKB);
  if (mcLarge) {
    const double r = static_cast<double>(p.peakKB) / static_cast<double>(mcLarge->peakKB);
    std::printf(", mc %ld KB (%ld): %.2f x mc (goal <= %.2f: %s)", mcLarge->peakKB, mcLarge->wholeRunKB, r, kMemoryGoalMc,
                Verdict(r, kMemoryGoalMc));
  }
  std::printf("\n");
  fs::remove_all(dir);
  return 0;
}
