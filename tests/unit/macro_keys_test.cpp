// The command line that a macro key builds for the selected entry.
#include "filemgr/macro_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using filemgr::expandMacroKey;
using services::MacroKey;

// Texts are padded with spaces to their 15 characters.
MacroKey Key(const std::string& prefix, std::uint8_t mode, const std::string& suffix) {
  // Only the given characters are copied, so whatever fills the rest of each text comes from how
  // MacroKey starts out. Neither length is checked: a text longer than its array would be written
  // past the end.
  MacroKey key;
  std::memcpy(key.prefix.data(), prefix.data(), prefix.size());
  key.fnExtMode = mode;
  std::memcpy(key.suffix.data(), suffix.data(), suffix.size());
  return key;
}

// A name as MS-DOS returns it: zero-terminated when shorter than 12 characters, with
// leftovers behind the terminator that must not show.
std::array<std::uint8_t, 12> Name(const std::string& name) {
  std::array<std::uint8_t, 12> bytes;
  bytes.fill('X');
  std::memcpy(bytes.data(), name.data(), name.size());
  // "FOO.TXT" gets its zero at index 7 and keeps X at 8 to 11. "NAMENAME.EXT" fills all 12 bytes
  // and gets no zero, so whoever reads it has to stop at 12 without one.
  if (name.size() < 12) bytes[name.size()] = 0;
  return bytes;
}

std::string Line(const filemgr::MacroTail& tail) {
  return std::string(reinterpret_cast<const char*>(tail.chars.data()), static_cast<std::size_t>(tail.count));
}

struct ExpansionCase {
  const char* what;
  MacroKey key;
  std::string name;
  std::uint8_t attributes;
  std::string tail;
};

class Expansion : public ::testing::TestWithParam<ExpansionCase> {};

TEST_P(Expansion, BuildsTheTail) {
  const auto& c = GetParam();
  const auto name = Name(c.name);
  const filemgr::MacroTail tail = expandMacroKey(c.key, name.data(), c.attributes);
  EXPECT_EQ(Line(tail), c.tail);
  // The carriage return stands behind the text and is not counted: "/C GO " has count 6 and the
  // return at index 6.
  EXPECT_EQ(tail.chars[tail.count], '\r');
}

constexpr std::uint8_t kDir = 0x10, kFile = 0x20;

// A name brings a blank behind it, and one in front of it when there is a prefix; mode 0 adds
// none, so "DIR" and "/W" join as "DIR/W". The two OLD.DIR cases differ only in the attribute. The
// longest line is 3 + 15 + 1 + 12 + 1 + 15 = 47 characters.
INSTANTIATE_TEST_SUITE_P(
    MacroKeys, Expansion,
    ::testing::Values(
        ExpansionCase{"TypeWithNameAndExtension", Key("TYPE", 2, ""), "FOO.TXT", kFile, "/C TYPE FOO.TXT "},
        ExpansionCase{"NameOnlyWithoutPrefixHasNoLeadingSpace", Key("", 1, ""), "GO.BAT", kFile, "/C GO "},
        ExpansionCase{"NeitherJoinsTheTextsAsTheyStand", Key("DIR", 0, " /W"), "A.B", kFile, "/C DIR /W"},
        ExpansionCase{"TrailingSpacesOfThePrefixAreDropped", Key("DIR    ", 0, "/W"), "A.B", kFile, "/C DIR/W"},
        ExpansionCase{"PrefixNameAndSuffix", Key("COPY", 2, "B:"), "X.DOC", kFile, "/C COPY X.DOC B:"},
        ExpansionCase{"NameOnlyOfADirectoryKeepsItsExtension", Key("", 1, ""), "OLD.DIR", kDir, "/C OLD.DIR "},
        ExpansionCase{"NameOnlyOfAFileDropsItsExtension", Key("", 1, ""), "OLD.DIR", kFile, "/C OLD "},
        ExpansionCase{"NameWithoutExtension", Key("EDIT", 1, ""), "NOTES", kFile, "/C EDIT NOTES "},
        ExpansionCase{"LeadingSpacesAreKept", Key("  ECHO", 0, "  HI"), "A.B", kFile, "/C   ECHO  HI"},
        ExpansionCase{"EmptyKey", Key("", 0, ""), "FOO.TXT", kFile, "/C "},
        ExpansionCase{"LongestLine", Key("ABCDEFGHIJKLMNO", 2, "PQRSTUVWXYZ0123"), "NAMENAME.EXT", kFile,
                      "/C ABCDEFGHIJKLMNO NAMENAME.EXT PQRSTUVWXYZ0123"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
