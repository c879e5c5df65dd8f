// The fuzzer's checks: each fault is made by the test on the host at the moment of the key
// that the program answers (as though the program had made it), and the check names it at
// that key; the same keys without the fault pass.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "fuzz/session.h"

namespace {

namespace fs = std::filesystem;
using fuzz::Action;
using fuzz::Session;
using fuzz::World;
using platform::HostKey;
using platform::HostKeyType;

constexpr std::uint64_t kSeed = 5;  // an IBM machine, whose Alt letters are single keys

HostKey Char(char c) { return HostKey{HostKeyType::Char, static_cast<char32_t>(c)}; }
HostKey Alt(char c) { return HostKey{HostKeyType::Char, static_cast<char32_t>(c), 0, false, false, true}; }
HostKey Special(HostKeyType t) { return HostKey{t}; }

// Folder T of drive C:, furnished by the test, and the program in it.
class Oracle : public ::testing::Test {
 protected:
  void Open(const std::function<void(World&)>& furnish) {
    session_ = std::make_unique<Session>(kSeed, [&](World& w) {
      w.AddFolder("c/t");
      furnish(w);
    });
    Select("T");
    ASSERT_EQ(Press(Special(HostKeyType::Enter)), "");
    ASSERT_NE(Row(6).find("C:\\T"), std::string::npos) << session_->ScreenText();
  }
  std::string Row(int row) { return session_->ScreenText().substr(static_cast<std::size_t>(row - 1) * 81, 80); }
  std::string Press(const HostKey& key) {
    Action a;
    a.keys = {key};
    return session_->Apply(a);
  }
  // Each key on its own; the first failure.
  std::string Type(const std::string& keys) {
    for (char c : keys)
      if (std::string failure = Press(c == '\r' ? Special(HostKeyType::Enter) : Char(c)); !failure.empty())
        return failure;
    return "";
  }
  // Moves the selection to the entry of that name (the information line shows it).
  void Select(const std::string& name) {
    for (int i = 0; i < 100; ++i) {
      std::string shown = Row(24).substr(4, 12);
      shown.erase(shown.find_last_not_of(' ') + 1);
      if (shown == name) return;
      ASSERT_EQ(Press(Special(HostKeyType::Down)), "");
    }
    FAIL() << name << " is not listed:\n" << session_->ScreenText();
  }
  std::string Host(const std::string& relative) const { return session_->world().Host(relative); }
  // The next key, with a change that the program should not have made.
  std::string PressWithFault(const HostKey& key, std::function<void()> fault) {
    session_->OnNextKeys(std::move(fault));
    return Press(key);
  }
  bool Asked(const std::string& question) {
    return Row(24).find(question) != std::string::npos || Row(25).find(question) != std::string::npos;
  }

  std::unique_ptr<Session> session_;
};

void Truncate(const std::string& path) { fs::resize_file(path, 0); }

void ThreeFiles(World& w) {
  w.AddFile("c/t/a.txt", 100);
  w.AddFile("c/t/b.txt", 100);
  w.AddFile("c/t/c.txt", 100);
}

// The tagged names are granted, not a count of deletions: an untagged neighbour that goes
// with them is named.
TEST_F(Oracle, ATaggedDeleteMayTakeTheTaggedFilesOnly) {
  for (const bool fault : {false, true}) {
    Open(ThreeFiles);
    Select("A.TXT");
    ASSERT_EQ(Type("t"), "");
    Select("C.TXT");
    ASSERT_EQ(Type("td"), "");
    ASSERT_TRUE(Asked("Confirm Deleting: 2 Tagged File(s)")) << session_->ScreenText();
    ASSERT_EQ(Type("y"), "");
    const std::string failure =
        fault ? PressWithFault(Special(HostKeyType::Enter), [&] { fs::remove(Host("c/t/b.txt")); })
              : Press(Special(HostKeyType::Enter));
    EXPECT_FALSE(fs::exists(Host("c/t/a.txt")));
    EXPECT_FALSE(fs::exists(Host("c/t/c.txt")));
    if (fault) EXPECT_EQ(failure, "a file was deleted without a confirmation for it: c/t/b.txt");
    else EXPECT_EQ(failure, "");
  }
}

// A copy may write the targets of its sources' names only: emptying another file of the
// target folder is named.
TEST_F(Oracle, ACopyMayWriteItsTargetsOnly) {
  for (const bool fault : {false, true}) {
    Open([](World& w) {
      w.AddFile("c/t/a.txt", 100);
      w.AddFolder("c/t/out");
      w.AddFile("c/t/out/a.txt", 50);
      w.AddFile("c/t/out/x.txt", 80);
    });
    Select("A.TXT");
    ASSERT_EQ(Type("cOUT"), "");
    const std::string failure =
        fault ? PressWithFault(Special(HostKeyType::Enter), [&] { Truncate(Host("c/t/out/x.txt")); })
              : Press(Special(HostKeyType::Enter));
    EXPECT_EQ(fs::file_size(Host("c/t/out/a.txt")), 100u);
    if (fault) EXPECT_EQ(failure, "a file was truncated without a confirmation for it: c/t/out/x.txt");
    else EXPECT_EQ(failure, "");
  }
}

// A save keeps its file's mode, owner and links; a mode of 0666 afterwards is named.
TEST_F(Oracle, ASaveKeepsTheFilesMode) {
  for (const bool fault : {false, true}) {
    Open([](World& w) {
      w.AddFile("c/t/a.txt", 100);
      chmod(w.Host("c/t/a.txt").c_str(), 0640);
    });
    Select("A.TXT");
    ASSERT_EQ(Type("ex"), "");
    const std::string failure =
        fault ? PressWithFault(Alt('w'), [&] { chmod(Host("c/t/a.txt").c_str(), 0666); }) : Press(Alt('w'));
    EXPECT_NE(Row(25).find("Written OK"), std::string::npos) << session_->ScreenText();
    if (fault) EXPECT_EQ(failure, "the mode of a file changed from 0640 to 0666: c/t/a.txt");
    else EXPECT_EQ(failure, "");
  }
}

// As the program ends, a text left modified is kept with all its bytes: a recovery file
// emptied is named.
TEST_F(Oracle, ARecoveryFileHoldsTheTextItKeeps) {
  for (const bool fault : {false, true}) {
    Open([](World& w) { w.AddFile("c/t/a.txt", 100); });
    Select("A.TXT");
    ASSERT_EQ(Type("ex"), "");
    ASSERT_EQ(Press(Special(HostKeyType::Escape)), "");
    ASSERT_TRUE(Asked("Changes Not Saved - Exit?"));
    ASSERT_EQ(Type("y\r"), "");  // back on the directory screen, the text kept
    const std::string recovery = Host("c/t/a.txt.save");
    const std::string failure = fault ? PressWithFault(Char('x'), [&] { Truncate(recovery); }) : Press(Char('x'));
    ASSERT_TRUE(fs::exists(recovery));
    if (fault)
      EXPECT_EQ(failure, "a recovery file holds 0 bytes that are not the 100 of the text it keeps: c/t/a.txt.save");
    else EXPECT_EQ(failure, "");
  }
}

void LinkedFolder(World& w) {
  w.AddFolder("c/t/real");
  w.AddFile("c/t/real/f.txt", 100);
  fs::create_directory_symlink("real", w.Host("c/t/link"));
}

// D on a link to a folder removes the link only, whether it asks first or not: a file behind
// the link deleted by the key that removes the link is named.
TEST_F(Oracle, DOnALinkToAFolderMayRemoveTheLinkOnly) {
  bool asks = false;
  for (const bool fault : {false, true}) {
    Open(LinkedFolder);
    Select("LINK");
    const auto behind = [&] { fs::remove(Host("c/t/real/f.txt")); };
    std::string failure;
    if (fault && !asks) failure = PressWithFault(Char('d'), behind);
    else ASSERT_EQ(Press(Char('d')), "");
    if (!fault) asks = Asked("Directory Contains Data - Confirm Deleting");
    if (asks) {
      ASSERT_EQ(Type("y"), "");
      failure = fault ? PressWithFault(Special(HostKeyType::Enter), behind) : Press(Special(HostKeyType::Enter));
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(Host("c/t/link"))));
    if (fault) {
      EXPECT_EQ(failure, "a file was deleted without a confirmation for it: c/t/real/f.txt");
    } else {
      EXPECT_EQ(failure, "");
      EXPECT_TRUE(fs::exists(Host("c/t/real/f.txt")));
    }
  }
}

// N to the question about a link to a folder with files grants nothing.
TEST_F(Oracle, NoToDeletingALinkedFolderGrantsNothing) {
  Open(LinkedFolder);
  Select("LINK");
  ASSERT_EQ(Type("d"), "");
  if (!Asked("Directory Contains Data - Confirm Deleting")) GTEST_SKIP() << "D on a link does not ask here";
  ASSERT_EQ(Type("n"), "");
  EXPECT_EQ(PressWithFault(Special(HostKeyType::Enter), [&] { fs::remove(Host("c/t/link")); }),
            "a file was deleted without a confirmation for it: c/t/link");
}

// A save over a file changed on the disk since it was read: Y grants the write, N nothing.
TEST_F(Oracle, OverwritingAFileChangedOnTheDiskNeedsAYes) {
  for (const char answer : {'y', 'n'}) {
    Open([](World& w) { w.AddFile("c/t/a.txt", 100); });
    Select("A.TXT");
    ASSERT_EQ(Type("ex"), "");
    Action change;
    change.kind = Action::Kind::AddFile;
    change.path = "c/t/a.txt";
    change.n = 120;
    ASSERT_EQ(session_->Apply(change), "");
    ASSERT_EQ(Press(Alt('w')), "");
    if (!Asked("File Changed on Disk - Overwrite?")) GTEST_SKIP() << "the editor does not ask here";
    ASSERT_EQ(Type(std::string(1, answer)), "");
    if (answer == 'y') {
      EXPECT_EQ(Press(Special(HostKeyType::Enter)), "");
      EXPECT_EQ(fs::file_size(Host("c/t/a.txt")), 100u);
    } else {
      EXPECT_EQ(PressWithFault(Special(HostKeyType::Enter), [&] { std::ofstream(Host("c/t/a.txt")) << "written"; }),
                "a file was truncated without a confirmation for it: c/t/a.txt");
    }
  }
}

}  // namespace

namespace {

std::vector<std::string> Losses(World& w) {
  std::vector<std::string> losses;
  for (const fuzz::Loss& loss : w.Take().losses)
    losses.push_back(std::to_string(static_cast<int>(loss.kind)) + " " + loss.path.substr(w.root().size() + 1));
  return losses;
}

// The world keeps up with folders renamed over others, and with files of several names.
TEST(World, FollowsAFolderRenamedOverAnother) {
  World w(kSeed);
  w.AddFolder("c/x");
  w.AddFile("c/x/f", 10);
  w.AddFolder("c/y");
  w.Settle();
  w.Rename("c/x", "c/y");
  w.Settle();
  fs::remove(w.Host("c/y/f"));
  EXPECT_EQ(Losses(w), std::vector<std::string>{"0 c/y/f"});  // Deleted
}

TEST(World, AFileDeletedUnderOneOfItsNamesLeavesTheOtherAsItWas) {
  World w(kSeed);
  w.AddFolder("c/x");
  w.AddFile("c/x/f", 10);
  fs::create_hard_link(w.Host("c/x/f"), w.Host("c/g"));
  w.Settle();
  fs::remove(w.Host("c/x/f"));
  EXPECT_EQ(Losses(w), std::vector<std::string>{"0 c/x/f"});
  // Its link count is seen as it is now: a change of mode is the only loss.
  chmod(w.Host("c/g").c_str(), 0600);
  EXPECT_EQ(Losses(w), std::vector<std::string>{"4 c/g"});  // Mode
}

}  // namespace
