// The DOS names that host names are shown under, and how DOS names and patterns are read.
#include "dos/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "dos/dos_folders.h"

namespace {

using platform::DosPatternForm;
using platform::Folder;
using platform::FolderId;
using platform::HashedAlias;
using platform::MatchesDosPattern;
using Registry = std::shared_ptr<platform::DosNameRegistry>;

constexpr FolderId kHere{1, 1}, kThere{1, 2};

Registry NewRun() { return std::make_shared<platform::DosNameRegistry>(); }

// Host name to DOS name, for one folder as read in one step of a run.
std::map<std::string, std::string> NamesOf(const Folder& folder) {
  std::map<std::string, std::string> out;
  for (std::size_t i = 0; i < folder.size(); ++i) out[std::string(folder.HostName(i))] = folder.DosName(i);
  return out;
}

std::map<std::string, std::string> NamesOf(std::vector<std::string> hostNames, const Registry& run = NewRun(),
                                           FolderId id = kHere) {
  return NamesOf(Folder(std::move(hostNames), id, run));
}

// The aliases are part of what the user sees and types from one run to the next: a change of
// the hash changes them all, and is caught here.
TEST(DosNames, OneFolder) {
  const std::map<std::string, std::string> expected = {
      {"COMMAND.COM", "COMMAND.COM"},          // already a DOS name
      {"readme.txt", "README.TXT"},            // upper-cased
      {"A-1_b", "A-1_B"},                      // '-' and '_' are kept
      {"ABC.txt", "ABC~F5G.TXT"},              // these two differ in case only: both get an
      {"abc.TXT", "ABC~2US.TXT"},              //   alias, by a hash of the whole name
      {"a$b&c.txt", "ABC~WCT.TXT"},            // shell characters go
      {"Makefile", "MAKE~RDW"},                // likewise, without extension
      {"makefile", "MAKE~LXF"},
      {"verylongname.text", "VERY~P3L.TEX"},   // base and extension too long
      {"verylongname.txt2", "VERY~V18.TXT"},
      {".bashrc", "BASH~NMY"},                 // hidden: the leading dot goes
      {"-rf", "RF~43H"},                       // never taken for an option
      {"my file.txt", "MYFI~UQM.TXT"},         // a space would split a command line
      {"a.b.c", "AB~QK2.C"},                   // the last extension counts
      {"x~1", "X1~B7B"},                       // looks like an alias, but is not a plain name
      {"donn\xC3\xA9" "es.txt", "DONN~KVJ.TXT"},  // UTF-8 letters are not usable
      {"\xE6\x97\xA5\xE6\x9C\xAC", "_~8BJ"},       // nothing usable at all
      {"README.", "READ~C96"},                 // an empty extension is not a plain name
  };
  std::vector<std::string> hosts;
  for (const auto& [host, dos] : expected) hosts.push_back(host);
  EXPECT_EQ(NamesOf(hosts), expected);
  std::reverse(hosts.begin(), hosts.end());
  EXPECT_EQ(NamesOf(hosts), expected);  // the order found on the host does not matter
}

TEST(DosNames, FolderOrderIgnoresCase) {
  const Folder folder({"b.txt", "Zeta", "alpha", "B.TXT", "_x", "Alpha"}, kHere, NewRun());
  std::vector<std::string> order;
  for (std::size_t i = 0; i < folder.size(); ++i) order.emplace_back(folder.HostName(i));
  EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "alpha", "B.TXT", "b.txt", "Zeta", "_x"}));
}

// Two host names whose first alias is the same, found by trying names.
std::pair<std::string, std::string> CompetingNames() {
  std::map<std::string, std::string> byAlias;
  for (int i = 0;; ++i) {
    const std::string host = "longname " + std::to_string(i) + ".txt";
    const auto [it, fresh] = byAlias.emplace(HashedAlias(host, 0), host);
    if (!fresh) return {it->second, host};
  }
}

TEST(DosNames, AliasesStayPutWhileTheFolderChanges) {
  const Registry run = NewRun();
  std::vector<std::string> hosts = {"longname aaa.txt", "longname bbb.txt", "longname ccc.txt", "longname ddd.txt",
                                    "readme.txt"};
  const std::map<std::string, std::string> first = NamesOf(hosts, run);
  EXPECT_EQ(first.at("readme.txt"), "README.TXT");
  auto unchanged = [&](const std::map<std::string, std::string>& now) {
    for (const auto& [host, dos] : now)
      if (first.contains(host)) {
        EXPECT_EQ(dos, first.at(host)) << host;
      }
  };

  // Deleted: the others keep theirs, and the alias stays the deleted name's.
  hosts.erase(hosts.begin() + 1);
  unchanged(NamesOf(hosts, run));
  const Folder afterDelete(hosts, kHere, run);
  EXPECT_FALSE(afterDelete.FindDos(first.at("longname bbb.txt")).found);
  EXPECT_EQ(afterDelete.FindDos(first.at("longname bbb.txt")).host, "longname bbb.txt");

  // Added, sorting before them all, and a name that differs from a shown one in case only.
  hosts.push_back("longname a.txt");
  hosts.push_back("README.TXT");
  const std::map<std::string, std::string> added = NamesOf(hosts, run);
  unchanged(added);
  EXPECT_NE(added.at("README.TXT"), "README.TXT");
  const Folder afterAdd(hosts, kHere, run);
  EXPECT_EQ(afterAdd.FindDos("README.TXT").host, "readme.txt");
  EXPECT_EQ(afterAdd.FindDos(added.at("README.TXT")).host, "README.TXT");
  EXPECT_TRUE(afterAdd.FindDos(added.at("README.TXT")).found);

  // Renamed on the host: the new name gets an alias of its own.
  std::replace(hosts.begin(), hosts.end(), std::string("longname ccc.txt"), std::string("longname zzz.txt"));
  const std::map<std::string, std::string> renamed = NamesOf(hosts, run);
  unchanged(renamed);
  for (const auto& [host, dos] : first) EXPECT_NE(renamed.at("longname zzz.txt"), dos);
  EXPECT_FALSE(Folder(hosts, kHere, run).FindDos(first.at("longname ccc.txt")).found);

  // The next run gives the same names to what is there from the start.
  const std::map<std::string, std::string> nextRun = NamesOf(hosts, NewRun());
  for (const char* host : {"longname aaa.txt", "longname ddd.txt", "longname a.txt"})
    EXPECT_EQ(nextRun.at(host), added.at(host)) << host;
}

TEST(DosNames, TheLaterOfTwoCompetingNamesGetsAnotherAlias) {
  const auto [early, late] = CompetingNames();
  const std::string alias = HashedAlias(early, 0);
  const Registry run = NewRun();
  EXPECT_EQ(NamesOf({early}, run).at(early), alias);

  // In another folder too the alias stays the first name's: there it is the name a file
  // created under it gets, and never the other file.
  const Folder there({late}, kThere, run);
  EXPECT_EQ(there.DosName(0), HashedAlias(late, 1));
  EXPECT_FALSE(there.FindDos(alias).found);
  EXPECT_EQ(there.FindDos(alias).host, early);
  EXPECT_TRUE(there.FindDos(HashedAlias(late, 1)).found);

  // In one folder, the first in folder order takes it.
  const std::map<std::string, std::string> both = NamesOf({late, early}, NewRun());
  const std::string& first = std::min(early, late, platform::FolderOrder);
  const std::string& second = first == early ? late : early;
  EXPECT_EQ(both.at(first), alias);
  EXPECT_EQ(both.at(second), HashedAlias(second, 1));
}

TEST(DosNames, AnAliasFromAnEarlierRunIsFound) {
  const Folder folder({"Long File Name.txt", "other long name.txt"}, kHere, NewRun());
  const Folder::Lookup found = folder.FindDos("LONG~7TR.TXT");
  EXPECT_TRUE(found.found);
  EXPECT_EQ(found.host, "Long File Name.txt");
  EXPECT_FALSE(folder.FindDos("LONG~AAA.TXT").found);
}

TEST(DosNames, EveryNameIsUniqueAndSafeOnACommandLine) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 3000; ++i) {
    hosts.push_back("Report " + std::to_string(i) + ".text");
    hosts.push_back("report " + std::to_string(i) + ".TEXT");
    hosts.push_back("-" + std::to_string(i % 50));
  }
  std::sort(hosts.begin(), hosts.end());
  hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
  std::vector<std::string> dos;
  for (const auto& [host, name] : NamesOf(hosts)) dos.push_back(name);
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
  const Folder folder({"ReadMe.txt", "a$b.txt", "x.txt", "X.TXT"}, kHere, NewRun());
  auto hostOf = [&folder](const std::string& dos) {
    const Folder::Lookup found = folder.FindDos(dos);
    return found.found ? found.host : std::string("-");
  };
  EXPECT_EQ(hostOf("README.TXT"), "ReadMe.txt");
  EXPECT_EQ(hostOf(HashedAlias("x.txt", 0)), "x.txt");
  // Shown under an alias, but still found under the name it was created as from DOS.
  EXPECT_EQ(hostOf("A$B.TXT"), "a$b.txt");
  EXPECT_EQ(hostOf("X.TXT"), "x.txt");
  EXPECT_EQ(hostOf("README"), "-");
  EXPECT_EQ(folder.FindDos("NEW.TXT").host, "new.txt");
}

// The program's own changes made to a kept folder table: at every step each name gets the DOS
// name that a fresh read of the folder would give it then, case twins made and removed and
// competing aliases included, also once more names were added than wait aside unmerged.
TEST(DosNames, AChangedTableNamesAsAFreshReadDoes) {
  const auto [early, late] = CompetingNames();
  std::vector<std::string> start = {"abc", "readme.txt", late, "Makefile"};
  for (int i = 0; i < 300; ++i) start.push_back("f" + std::to_string(i));
  enum Op { Add, Remove, Ask, Lookup };
  const struct {
    Op op;
    std::string name;  // a host name, or for Lookup a DOS name
  } steps[] = {
      {Ask, "f7"},          {Add, "Abc"},         {Ask, "Abc"},        {Ask, "abc"},     // a twin beside a name not shown yet
      {Add, "README.TXT"},  {Ask, "readme.txt"},  {Ask, "README.TXT"}, {Remove, "README.TXT"},
      {Add, "makefile"},    {Remove, "Makefile"}, {Ask, "makefile"},                       // its twin gone before it is shown
      {Add, early},         {Ask, early},         {Ask, late},                             // a competing alias
      {Lookup, "ABC"},      {Lookup, "README.TXT"}, {Lookup, HashedAlias(early, 0)}, {Lookup, "NEW.TXT"},
      {Add, "new.txt"},     {Lookup, "NEW.TXT"},  {Remove, "f12"},     {Lookup, "F12"},
  };
  const Registry keptRun = NewRun(), freshRun = NewRun();
  Folder kept(start, kHere, keptRun);
  std::vector<std::string> now = start;
  for (int i = 0; i < 400; ++i) {  // more than wait aside before they are merged in
    const std::string name = "g" + std::to_string(i);
    kept.Add(name, 0);
    now.push_back(name);
  }
  for (const auto& step : steps) {
    const Folder fresh(now, kHere, freshRun);
    switch (step.op) {
      case Add:
        kept.Add(step.name, 0);
        now.push_back(step.name);
        break;
      case Remove:
        kept.Remove(step.name);
        std::erase(now, step.name);
        break;
      case Ask:
        EXPECT_EQ(kept.DosNameOf(step.name), fresh.DosNameOf(step.name)) << step.name;
        break;
      case Lookup: {
        const Folder::Lookup a = kept.FindDos(step.name), b = fresh.FindDos(step.name);
        EXPECT_EQ(std::pair(a.found, a.host), std::pair(b.found, b.host)) << step.name;
        break;
      }
    }
  }
  EXPECT_EQ(NamesOf(kept), NamesOf(Folder(now, kHere, freshRun)));
}

TEST(DosNames, ALargeFolderIsInFolderOrder) {
  // Names that share a long beginning, differ in case only, end early, or hold bytes of
  // UTF-8, in a folder large enough to be sorted by its names' keys.
  std::vector<std::string> hosts;
  for (int i = 0; i < 6000; ++i) {
    const std::string n = std::to_string(i * 7919 % 6007);
    hosts.push_back("shared_beginning_" + n + ".txt");
    if (i % 5 == 0) hosts.push_back("Shared_Beginning_" + n + ".txt");
    if (i % 7 == 0) hosts.push_back("shared_beginning_" + n);
    if (i % 11 == 0) hosts.push_back("shared_beginning_\xc3\xa9" + n);
    if (i % 3 == 0) hosts.push_back("shared_beginning_a" + n);
    if (i % 3 == 1) hosts.push_back("shared_beginning_B" + n);
  }
  hosts.push_back("shared_beginning_");
  hosts.push_back("shared_beginninG");
  std::vector<std::string> expected = hosts;
  std::sort(expected.begin(), expected.end(), platform::FolderOrder);
  const Folder folder(hosts, kHere, NewRun());
  std::vector<std::string> listed;
  for (std::size_t i = 0; i < folder.size(); ++i) listed.emplace_back(folder.HostName(i));
  EXPECT_EQ(listed, expected);
}

TEST(DosNames, TensOfThousandsOfNamesAreKeptForTheRun) {
  // Enough plain names and aliases to make the run's tables grow many times over.
  std::vector<std::string> hosts;
  for (int i = 0; i < 20000; ++i) {
    hosts.push_back("f" + std::to_string(i) + ".txt");
    hosts.push_back("a rather long host name " + std::to_string(i) + ".text");
  }
  const Registry run = NewRun();
  const std::map<std::string, std::string> first = NamesOf(hosts, run);
  ASSERT_EQ(first.size(), hosts.size());
  const Folder again(hosts, kHere, run);
  for (const auto& [host, dos] : first) {
    const Folder::Lookup found = again.FindDos(dos);
    ASSERT_TRUE(found.found) << dos;
    EXPECT_EQ(found.host, host);
    EXPECT_EQ(again.DosNameOf(host), dos);
  }
  // A name gone from the folder keeps its alias from the others.
  const Folder later({"a rather long host name 7.text"}, kThere, run);
  EXPECT_EQ(later.DosName(0), first.at("a rather long host name 7.text"));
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
