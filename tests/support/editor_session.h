#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/host_files.h"
#include "support/host_keys.h"
#include "support/plix_in_folder.h"
#include "support/screen_text.h"

namespace testing_support {

// Row `row` of a window that spans the whole width.
inline std::string WindowRow(const platform::TestMachine& tm, int row) { return Trimmed(Chars(tm, row, 2, 79)); }

// The line indicator of the status row (columns 70-80): the line right-aligned in 5 columns,
// "/", the count left-aligned in 5.
inline std::string Indicator(int line, int count) {
  std::string l = std::to_string(line), c = std::to_string(count);
  return std::string(5 - l.size(), ' ') + l + "/" + c + std::string(5 - c.size(), ' ');
}

// Lines joined by CR LF, the last without one.
inline std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
  return text;
}

// The lines "line a" to "line b" of each range {a, b}, in order, joined by CR LF.
inline std::string Numbered(std::initializer_list<std::pair<int, int>> ranges) {
  std::vector<std::string> lines;
  for (const auto& [from, to] : ranges)
    for (int i = from; i <= to; ++i) lines.push_back("line " + std::to_string(i));
  return Lines(lines);
}

inline std::string Numbered(int n) { return Numbered({{1, n}}); }

// Folder W with files; the program started there with the bar on the file `select`
// (1 = the first file after PREVIOUS).
struct Session {
  FixtureFolder f;
  std::unique_ptr<platform::TestMachine> tm;
  platform::TestMachineOptions options;

  Session() {
    f.Folder("w");
    options.drives.drives[2] = f.path();
    options.drives.currentDrive = 2;
    options.drives.currentDirectory = "W";
  }
  std::string Path(const std::string& name) const { return f.path() + "/w/" + name; }
  void Start(int select = 1) {
    tm = StartPlix(options);
    for (int i = 0; i < select; ++i) tm->Press(platform::TestMachine::Key(platform::HostKeyType::Down));
  }
  void File(const std::string& name, const std::string& text) { f.File("w/" + name, 0, text); }
  void Keys(const std::string& keys) { PressKeys(*tm, keys); }
  // The cursor to line n from the top of the text.
  void ToLine(int n) {
    Keys("{Home}");
    for (int i = 1; i < n; ++i) Keys("{Down}");
  }
  // Tones sounded so far, after they have had time to play.
  std::size_t Tones() {
    tm->Advance(0.5);
    return tm->Tones().size();
  }
};

}  // namespace testing_support
