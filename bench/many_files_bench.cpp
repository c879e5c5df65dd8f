// Many small files with the tagged C and D commands, beside cp and rm on the same files in one
// run: a copy of every file of a folder into an empty folder and over the files copied
// before, and a delete of them all; with strace installed, the system calls of each command
// per file too. The files are 4 KB each, in the bench's own folder under $TMPDIR (default
// /tmp), in the page cache.
//
//   many_files_bench [rounds, default 3] [file counts, default 479 10000]
//   many_files_bench --one COMMAND FOLDER   (what the strace counts run: COMMAND is new, over,
//                                            delete, or none for the start alone)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "filemgr/main.h"
#include "on_path.h"
#include "test_machine/test_machine.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::TestMachine;
constexpr std::size_t kFileBytes = 4096;
constexpr double kCopyGoal = 2.0, kDeleteGoal = 1.5;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Runs a program without a shell; its seconds.
double RunProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const double seconds = Seconds(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "failed: %s\n", argv[0].c_str());
  return seconds;
}

// The bench's folder: SRC with the files, DST for the copies.
struct Bench {
  std::string root, src, dst;
  std::vector<std::string> names;
};

void MakeFiles(Bench& b, int count) {
  fs::create_directories(b.src);
  fs::create_directories(b.dst);
  std::string bytes(kFileBytes, '\0');
  char name[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "file%05d.txt", i);
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>('a' + (i + k) % 26);
    std::ofstream(b.src + "/" + name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    b.names.push_back(name);
  }
}

std::size_t FilesIn(const std::string& folder) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(folder)) n += e.is_regular_file();
  return n;
}

void EmptyFolder(const std::string& folder) {
  for (const auto& e : fs::directory_iterator(folder)) fs::remove(e.path());
}

std::vector<std::string> InFolder(const std::vector<std::string>& names, const std::string& folder) {
  std::vector<std::string> paths;
  for (const std::string& n : names) paths.push_back(folder + "/" + n);
  return paths;
}

double Cp(const Bench& b) {
  std::vector<std::string> argv = {"/bin/cp"};
  for (const std::string& p : InFolder(b.names, b.src)) argv.push_back(p);
  argv.push_back(b.dst);
  return RunProgram(argv);
}

double Rm(const Bench& b) {
  std::vector<std::string> argv = {"/bin/rm"};
  for (const std::string& p : InFolder(b.names, b.dst)) argv.push_back(p);
  return RunProgram(argv);
}

// pLIX with C: on the bench's folder, in `dir`, every file tagged.
std::unique_ptr<TestMachine> StartTagged(const std::string& root, const std::string& dir) {
  platform::TestMachineOptions options;
  options.drives.drives[2] = root;
  options.drives.currentDrive = 2;
  options.drives.currentDirectory = dir;
  auto tm = std::make_unique<TestMachine>(options, filemgr::ProgramMain);
  tm->Run();
  tm->Press(TestMachine::Alt('t'));
  return tm;
}

std::string Status(const TestMachine& tm) { return tm.Row(24); }

// The tagged copy into DST (new files, or over the files there); its seconds.
double PlixCopy(const std::string& root) {
  auto tm = StartTagged(root, "SRC");
  tm->Type("c");
  const auto start = Clock::now();
  tm->Type("\\DST\r");
  const double seconds = Seconds(start);
  if (Status(*tm).find("File(s) Copied") == std::string::npos) std::fprintf(stderr, "copy: %s\n", Status(*tm).c_str());
  return seconds;
}

double PlixDelete(const std::string& root) {
  auto tm = StartTagged(root, "DST");
  tm->Type("d");
  const auto start = Clock::now();
  tm->Type("y\r");
  const double seconds = Seconds(start);
  if (Status(*tm).find("File(s) Deleted") == std::string::npos) std::fprintf(stderr, "delete: %s\n", Status(*tm).c_str());
  return seconds;
}

int RunOne(const std::string& command, const std::string& root) {
  if (command == "new" || command == "over") PlixCopy(root);
  else if (command == "delete") PlixDelete(root);
  else StartTagged(root, command == "none-delete" ? "DST" : "SRC");
  return 0;
}

// The system calls of `command` by name, under strace -f -c; the start alone (tagging
// included) is counted apart and taken off.
using Calls = std::map<std::string, long>;
Calls CountCalls(const std::string& strace, const std::string& self, const std::string& command, const std::string& root) {
  const std::string out = root + "/strace.txt";
  RunProgram({strace, "-f", "-c", "-o", out, self, "--one", command, root});
  Calls calls;
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    // % time, seconds, usecs/call, calls, [errors,] syscall
    if (w.size() < 5 || !std::isdigit(static_cast<unsigned char>(w[0][0])) || w.back() == "total") continue;
    calls[w.back()] += std::atol(w[3].c_str());
  }
  fs::remove(out);
  return calls;
}

void PrintPerFile(const char* what, const Calls& with, const Calls& without, int files) {
  std::vector<std::pair<double, std::string>> perFile;
  double total = 0;
  for (const auto& [name, n] : with) {
    const long base = without.contains(name) ? without.at(name) : 0;
    const double each = static_cast<double>(n - base) / files;
    if (each >= 0.05) perFile.emplace_back(each, name);
    total += std::max(0.0, each);
  }
  std::sort(perFile.rbegin(), perFile.rend());
  std::printf("  %s: %.1f system calls a file:", what, total);
  for (const auto& [each, name] : perFile) std::printf(" %s %.2f", name.c_str(), each);
  std::printf("\n");
}

const char* Verdict(double ratio, double goal) { return ratio <= goal ? "met" : "MISSED"; }

void MeasureCount(int count, int rounds, const std::string& base, const std::string& self) {
  Bench b;
  b.root = base + "/many-" + std::to_string(count);
  b.src = b.root + "/src";
  b.dst = b.root + "/dst";
  MakeFiles(b, count);
  Cp(b);  // everything into the page cache once
  EmptyFolder(b.dst);

  double plixNew = 1e9, plixOver = 1e9, plixDelete = 1e9, cpNew = 1e9, cpOver = 1e9, rm = 1e9;
  for (int r = 0; r < rounds; ++r) {
    plixNew = std::min(plixNew, PlixCopy(b.root));
    if (FilesIn(b.dst) != b.names.size()) std::fprintf(stderr, "the copy made %zu files\n", FilesIn(b.dst));
    plixOver = std::min(plixOver, PlixCopy(b.root));
    plixDelete = std::min(plixDelete, PlixDelete(b.root));
    if (FilesIn(b.dst) != 0) std::fprintf(stderr, "the delete left %zu files\n", FilesIn(b.dst));
    cpNew = std::min(cpNew, Cp(b));
    cpOver = std::min(cpOver, Cp(b));
    rm = std::min(rm, Rm(b));
  }
  auto line = [count](const char* what, double plix, double peer, const char* peerName, double goal) {
    const double ratio = plix / peer;
    std::printf("  %-22s plix %7.1f ms (%.3f ms a file), %s %6.1f ms: %.2f x (goal <= %.1f: %s)\n", what, plix * 1e3,
                plix * 1e3 / count, peerName, peer * 1e3, ratio, goal, Verdict(ratio, goal));
  };
  std::printf("%d files of 4 KB (best of %d):\n", count, rounds);
  line("copy into an empty one", plixNew, cpNew, "cp", kCopyGoal);
  line("copy over the files", plixOver, cpOver, "cp", kCopyGoal);
  line("delete", plixDelete, rm, "rm", kDeleteGoal);

  if (const std::optional<std::string> strace = OnPath("strace")) {
    const Calls start = CountCalls(*strace, self, "none", b.root);
    PrintPerFile("copy into an empty one", CountCalls(*strace, self, "new", b.root), start, count);
    PrintPerFile("copy over the files", CountCalls(*strace, self, "over", b.root), start, count);
    const Calls startDst = CountCalls(*strace, self, "none-delete", b.root);
    PrintPerFile("delete", CountCalls(*strace, self, "delete", b.root), startDst, count);
  } else {
    std::printf("  strace is not installed: no system call counts\n");
  }
  fs::remove_all(b.root);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--one") == 0) return RunOne(argv[2], argv[3]);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::vector<int> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {479, 10'000};
  const fs::path tmp = fs::temp_directory_path();
  const std::string pattern = (tmp / "plix-many-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) return 1;
  const std::string base = name.data();
  const std::string self = fs::canonical("/proc/self/exe").string();
  std::printf("in %s\n", base.c_str());
  for (const int count : counts) MeasureCount(count, rounds, base, self);
  fs::remove_all(base);
  return 0;
}
