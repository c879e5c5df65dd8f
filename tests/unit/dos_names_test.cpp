// The DOS names that host names are shown under, and how DOS names and patterns are read.
#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/dos_folders.h"

namespace {

using platform::AssignDosNames;
using platform::DosPatternForm;
using platform::MatchesDosPattern;

// Host name to DOS name, for one folder given in any order.
std::map<std::string, std::string> NamesOf(std::vector<std::string> hostNames) {
  std::sort(hostNames.begin(), hostNames.end());
  const std::vector<std::string> dos = AssignDosNames(hostNames);
  std::map<std::string, std::string> out;
  for (std::size_t i = 0; i < hostNames.size(); ++i) out[hostNames[i]] = dos[i];
  return out;
}

TEST(DosNames, OneFolder) {
  const std::map<std::string, std::string> expected = {
      {"COMMAND.COM", "COMMAND.COM"},         // already a DOS name
      {"readme.txt", "README.TXT"},           // upper-cased
      {"A-1_b", "A-1_B"},                     // '-' and '_' are kept
      {"ABC.txt", "ABC~1.TXT"},               // these two differ in case only, and
      {"abc.TXT", "ABC~3.TXT"},               //   share their numbers, in byte order,
      {"a$b&c.txt", "ABC~2.TXT"},             //   with this one: shell characters go
      {"Makefile", "MAKEFI~1"},               // likewise, without extension
      {"makefile", "MAKEFI~2"},
      {"verylongname.text", "VERYLO~1.TEX"},  // base and extension too long
      {"verylongname.txt2", "VERYLO~1.TXT"},  // another extension: its own numbering
      {".bashrc", "BASHRC~1"},                // hidden: the leading dot goes
      {"-rf", "RF~1"},                        // never taken for an option
      {"my file.txt", "MYFILE~1.TXT"},        // a space would split a command line
      {"a.b.c", "AB~1.C"},                    // the last extension counts
      {"x~1", "X1~1"},                        // looks like an alias, but is not a plain name
      {"donn\xC3\xA9" "es.txt", "DONNES~1.TXT"},  // UTF-8 letters are not usable
      {"\xE6\x97\xA5\xE6\x9C\xAC", "_~1"},        // nothing usable at all
      {"README.", "README~1"},                // an empty extension is not a plain name
  };
  std::vector<std::string> hosts;
  for (const auto& [host, dos] : expected) hosts.push_back(host);
  EXPECT_EQ(NamesOf(hosts), expected);
}

TEST(DosNames, AliasesSkipTakenNumbersAndShortenTheBase) {
  // Group one (base ABCDEF) reaches N = 10 and 11, whose aliases ABCDE~10 and ABCDE~11 the
  // second group (base ABCDE, sorted later) would have given out itself.
  std::vector<std::string> hosts;
  for (int i = 0; i < 11; ++i) hosts.push_back("abcdefgh-" + std::string(1, static_cast<char>('a' + i)) + ".txt");
  for (int i = 1; i <= 10; ++i) hosts.push_back("abcde" + std::string(static_cast<std::size_t>(i), '~') + ".txt");
  const auto names = NamesOf(hosts);
  EXPECT_EQ(names.at("abcdefgh-a.txt"), "ABCDEF~1.TXT");
  EXPECT_EQ(names.at("abcdefgh-i.txt"), "ABCDEF~9.TXT");
  EXPECT_EQ(names.at("abcdefgh-j.txt"), "ABCDE~10.TXT");
  EXPECT_EQ(names.at("abcdefgh-k.txt"), "ABCDE~11.TXT");
  EXPECT_EQ(names.at("abcde~.txt"), "ABCDE~1.TXT");
  EXPECT_EQ(names.at("abcde~~~~~~~~~.txt"), "ABCDE~9.TXT");
  EXPECT_EQ(names.at("abcde~~~~~~~~~~.txt"), "ABCDE~12.TXT");
}

TEST(DosNames, EveryNameIsUniqueAndSafeOnACommandLine) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 300; ++i) {
    hosts.push_back("Report " + std::to_string(i) + ".text");
    hosts.push_back("report " + std::to_string(i) + ".TEXT");
    hosts.push_back("-" + std::to_string(i % 50));
  }
  std::sort(hosts.begin(), hosts.end());
  hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
  std::vector<std::string> dos = AssignDosNames(hosts);
  for (const std::string& d : dos) {
    EXPECT_LE(d.size(), 12u) << d;
    EXPECT_NE(d.front(), '-') << d;
    EXPECT_EQ(d.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-~."), std::string::npos) << d;
    EXPECT_LE(std::min(d.find('.'), d.size()), 8u) << d;  // the base
  }
  std::sort(dos.begin(), dos.end());
  EXPECT_EQ(std::adjacent_find(dos.begin(), dos.end()), dos.end());
}

TEST(DosNames, FolderFindsNamesByDosNameAndByTheNameDosCreated) {
  const platform::Folder folder({"ReadMe.txt", "a$b.txt", "x.txt", "X.TXT"});
  ASSERT_NE(folder.FindDos("README.TXT"), nullptr);
  EXPECT_EQ(folder.FindDos("README.TXT")->host, "ReadMe.txt");
  EXPECT_EQ(folder.FindDos("X~2.TXT")->host, "x.txt");
  // Shown as AB~1.TXT, but still found under the name it was created as from DOS.
  EXPECT_EQ(folder.FindDos("AB~1.TXT")->host, "a$b.txt");
  EXPECT_EQ(folder.FindDos("A$B.TXT")->host, "a$b.txt");
  EXPECT_EQ(folder.FindDos("X.TXT")->host, "x.txt");
  EXPECT_EQ(folder.FindDos("README"), nullptr);
}

struct NormalizeCase {
  const char* in;
  const char* normalized;
  bool valid;  // as the name of a new file
};

TEST(DosNames, NormalizesAndValidatesComponents) {
  const NormalizeCase cases[] = {
      {"readme.txt", "README.TXT", true},
      {"LongFileName.Text", "LONGFILE.TEX", true},  // MS-DOS cuts, it does not refuse
      {"abc.", "ABC", true},
      {"a$b.t~", "A$B.T~", true},
      {"..", "..", false},
      {".", ".", false},
      {"a.b.c", "A.B.C", false},
      {"a b", "A B", false},
      {"a*", "A*", false},
      {"a?.txt", "A?.TXT", false},
      {".txt", ".TXT", false},
      {"a+b", "A+B", false},
      {"caf\x82", "CAF\x82", true},  // code page 437 letters are fine
  };
  for (const NormalizeCase& c : cases) {
    EXPECT_EQ(platform::NormalizeDosName(c.in), c.normalized) << c.in;
    EXPECT_EQ(platform::IsValidDosName(platform::NormalizeDosName(c.in)), c.valid) << c.in;
  }
  EXPECT_EQ(platform::HostNameFor("CAF\x82.TXT"), "caf\xC3\xA9.txt");
  EXPECT_EQ(platform::HostNameFor("A$B~1.T_T"), "a$b~1.t_t");
}

struct PatternCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(DosNames, WildcardsMatchAsMsDosDoes) {
  const PatternCase cases[] = {
      {"*.*", "README.TXT", true},      {"*.*", "MAKEFILE", true},       {"*.*", "..", true},
      {"*.*", ".", true},               {"*.COM", "COMMAND.COM", true},  {"*.COM", "COMMAND.EXE", false},
      {"*.COM", "..", false},           {"*", "MAKEFILE", true},         {"*", "README.TXT", false},
      {"*.", "MAKEFILE", true},         {"*.", "A.B", false},            {"A?C.*", "ABC.TXT", true},
      {"A?C.*", "AXC", true},           {"A?C.*", "AC.TXT", false},      {"A?C.*", "ABCD.TXT", false},
      {"A??.*", "A.TXT", true},         {"?", "AB", false},              {"??", "A", true},
      {"*.C*", "X.COM", true},          {"*.C*", "X.EXE", false},        {"READ*.T?T", "README.TXT", true},
      {"R*ME.TXT", "README.TXT", true},  // what follows a '*' in its field is not looked at
      {"README.TXT", "README.TXT", true}, {"README.TXT", "README.TX", false},
      {"ABCDEFGHIJ.TXT", "ABCDEFGH.TXT", true},
  };
  for (const PatternCase& c : cases)
    EXPECT_EQ(MatchesDosPattern(DosPatternForm(c.pattern), c.name), c.matches) << c.pattern << " " << c.name;
}

}  // namespace
