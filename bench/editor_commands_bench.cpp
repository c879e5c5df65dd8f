// The program time of the editor's commands on large texts, on the test machine: a global
// replacement of 10,000 occurrences in a 500 KB text, a search through 500 KB without a
// match, and copying, moving and deleting (F9) a block of 5,000 lines.
//
//   editor_commands_bench [rounds, default 5]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "filemgr/main.h"
#include "test_machine/test_machine.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::HostKey;
using platform::HostKeyType;
using platform::TestMachine;

std::string TemporaryFolder() {
  char name[] = "/tmp/plix-bench-XXXXXX";
  return {mkdtemp(name)};
}

// The editor on T.TXT of folder W, which holds `text`.
struct Editing {
  std::string folder = TemporaryFolder();
  std::unique_ptr<TestMachine> tm;

  explicit Editing(const std::string& text) {
    fs::create_directory(folder + "/w");
    std::ofstream(folder + "/w/t.txt", std::ios::binary) << text;
    platform::TestMachineOptions options;
    options.drives.drives[2] = folder;
    options.drives.currentDrive = 2;
    options.drives.currentDirectory = std::string(1, 'W');
    tm = std::make_unique<TestMachine>(options, filemgr::ProgramMain);
    tm->Run();
    tm->Press(TestMachine::Key(HostKeyType::Down));
    tm->Type("e");
  }
  ~Editing() {
    tm.reset();
    fs::remove_all(folder);
  }
  void Keys(const std::vector<HostKey>& keys) {
    for (const HostKey& key : keys) tm->Press(key);
  }
  // The message field and the line indicator.
  std::string Status() const { return tm->Row(25).substr(1, 33) + tm->Row(25).substr(69); }
};

HostKey Alt(char c) { return TestMachine::Alt(c); }
HostKey F(int n) { return TestMachine::F(n); }
HostKey K(HostKeyType type) { return TestMachine::Key(type); }

std::string Lines(int count, const std::string& body) {
  std::string text;
  for (int i = 0; i < count; ++i) text += body + std::to_string(100000 + i) + "\r\n";
  return text + "end";
}

// Milliseconds of program time for `timed`, after `prepare` on a fresh editor.
double Measure(const std::string& text, const std::function<void(Editing&)>& prepare,
               const std::function<void(Editing&)>& timed, const char* expected) {
  Editing e(text);
  prepare(e);
  const auto start = Clock::now();
  timed(e);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (e.Status().find(expected) == std::string::npos) std::fprintf(stderr, "unexpected: [%s]\n", e.Status().c_str());
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // 10,000 lines of 50 bytes, each with one occurrence: 500 KB.
  const std::string needles = Lines(10000, "a line that holds a needle in it, numbered ");
  // 10,000 lines of 25 bytes: a block of 5,000 lines is 125 KB.
  const std::string short_lines = Lines(10000, "block line number ");

  struct Case {
    const char* name;
    const std::string* text;
    std::function<void(Editing&)> prepare, timed;
    const char* expected;
  };
  const auto markHalf = [](Editing& e) {
    e.Keys({F(8), Alt('G')});
    e.tm->Type("5000\r");
    e.Keys({F(8), K(HostKeyType::End)});
  };
  const std::vector<Case> cases = {
      {"replace 10,000 occurrences (G)", &needles,
       [](Editing& e) {
         e.Keys({Alt('R')});
         e.tm->Type("needle\rpin\r");
       },
       [](Editing& e) { e.tm->Type("G"); }, "10000 Replaced"},
      {"search 500 KB, no match (F10)", &needles,
       [](Editing& e) {
         e.Keys({Alt('S')});
         e.tm->Type("haystack\r");
       },
       [](Editing& e) { e.Keys({F(10)}); }, "Not Found"},
      {"copy a 5,000-line block (Alt-C)", &short_lines, markHalf, [](Editing& e) { e.Keys({Alt('C')}); }, "10001/15001"},
      {"move a 5,000-line block (Alt-M)", &short_lines, markHalf, [](Editing& e) { e.Keys({Alt('M')}); }, " 5001/10001"},
      {"delete a 5,000-line block (F9, Y)", &short_lines,
       [&](Editing& e) {
         markHalf(e);
         e.Keys({F(9)});
         e.tm->Type("Y");
       },
       [](Editing& e) { e.tm->Type("\r"); }, "Marked Block Deleted"},
  };
  std::printf("%-36s %10s %10s   (%d rounds)\n", "command", "min ms", "median ms", rounds);
  for (const Case& c : cases) {
    std::vector<double> ms;
    for (int r = 0; r < rounds; ++r) ms.push_back(Measure(*c.text, c.prepare, c.timed, c.expected));
    std::sort(ms.begin(), ms.end());
    std::printf("%-36s %10.2f %10.2f\n", c.name, ms.front(), ms[ms.size() / 2]);
  }
}
