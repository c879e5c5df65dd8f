#pragma once
#include <gtest/gtest.h>

#include <string>

#include "test_machine/test_machine.h"

namespace testing_support {

// The characters of a row (1-based), columns from..to, as raw code page 437 bytes.
inline std::string Chars(const platform::TestMachine& tm, int row, int from = 1, int to = 80) {
  const platform::ScreenSnapshot shot = tm.Screen();
  std::string s;
  for (int c = from; c <= to; ++c) s += static_cast<char>(shot.at(row - 1, c - 1).ch);
  return s;
}

inline std::string Trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The whole screen, a row a line, for a failed check's message.
inline std::string ScreenText(const platform::TestMachine& tm) {
  std::string s;
  for (int row = 1; row <= 25; ++row) s += tm.Row(row) + "\n";
  return s;
}

// The editor's message field (row 25, columns 2-34).
inline std::string Message(const platform::TestMachine& tm) { return Trimmed(Chars(tm, 25, 2, 34)); }

// A status field text: `text` padded to the field's 25 columns.
inline std::string Status(const std::string& text) { return text + std::string(25 - text.size(), ' '); }

// Moves the selection down to the entry that the information line names `name`.
inline void Select(platform::TestMachine& tm, const std::string& name) {
  const std::string field = name + std::string(12 - name.size(), ' ');
  for (int i = 0; i < 60 && Chars(tm, 24, 5, 16) != field; ++i)
    tm.Press(platform::TestMachine::Key(platform::HostKeyType::Down));
  EXPECT_EQ(Chars(tm, 24, 5, 16), field) << "no entry " << name;
}

}  // namespace testing_support
