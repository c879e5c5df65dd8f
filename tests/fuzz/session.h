#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "fuzz/action.h"
#include "support/screen_reader.h"
#include "fuzz/world.h"
#include "test_machine/test_machine.h"

namespace fuzz {

using testing_support::ScreenKind;
using testing_support::ScreenReader;

// One run of the whole program on the test machine over a world of its own: chooses the next
// action from what the screen shows, carries actions out, and checks after each one what must
// always hold. The program is started again whenever it ends.
class Session {
 public:
  explicit Session(std::uint64_t seed);

  Action Choose();
  // "" or what went wrong.
  std::string Apply(const Action& action);
  long keys() const { return keys_; }
  const std::string& root() const { return world_.root(); }
  long editorKeys() const { return editorKeys_; }  // of them, pressed in the editor
  std::string Describe() const;
  // The screen's 25 rows, as code page 437 bytes.
  std::string ScreenText();

 private:
  // What the key about to be pressed was confirmed for, read from the screen before it. It
  // holds until the program waits for a command again, through critical-error windows.
  struct Grant {
    std::set<std::string> deletes, renames;
    std::set<std::string> rewrites;  // host paths that may be truncated or rewritten
    // DOS names (without folder) that a save of the editor's may rewrite in any folder: the
    // files they name there.
    std::set<std::string> saves;
    std::string taggedFolder;
    long taggedCount = 0;
    std::set<std::string> folderContents;
    bool copy = false;  // a copy may overwrite its targets
    std::set<std::string> created;  // files made while the grant held: the command's own
    void Add(const Grant& g);
  };

  void Start();
  Grant GrantFor(const Action& action);
  std::string CheckLosses(const Look& look);
  bool Saved(const std::set<std::string>& names, const std::string& hostPath);
  std::string CheckAfterKeys(const Look& look, double seconds, std::size_t keys);
  std::string CurrentDosPath();
  std::string HostOf(const std::string& dosPath);
  std::string SelectedDos(ScreenReader& s);
  Action HostChange();
  platform::HostKey KeyFor(ScreenKind kind);
  platform::HostKey EditorKey();
  platform::HostKey EditorPromptKey();
  std::vector<platform::HostKey> Burst(ScreenKind kind);

  std::uint64_t seed_;
  std::mt19937_64 rng_;
  World world_;
  platform::TestMachineOptions options_;
  std::unique_ptr<platform::TestMachine> tm_;
  Grant grant_;
  std::size_t childrenSeen_ = 0;
  long keys_ = 0, editorKeys_ = 0, starts_ = 0;
  // The selected entry on the last directory screen that waited for a command (DOS path): the
  // entry that D on a directory with data empties.
  std::string selectedDos_;
  // The editor's last command letter (Alt or ALTERNATE): what its "Filespec: " is asked for.
  char32_t editorCommand_ = 0;
  // The names typed at "Filespec: " (their last component, as the DOS layer reads it), by what
  // the status row shows of them.
  std::map<std::string, std::set<std::string>> typedNames_;
  std::set<std::string> movedAway_;  // host paths that R gave the files it renamed
  std::set<std::string> temporaries_;  // files written beside others, seen and not yet gone
};

}  // namespace fuzz
