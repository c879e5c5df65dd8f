#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "filemgr/main.h"
#include "fuzz/action.h"
#include "fuzz/world.h"
#include "support/screen_reader.h"
#include "test_machine/test_machine.h"

namespace fuzz {

using platform::HostKey;
using testing_support::ScreenKind;
using testing_support::ScreenReader;

// One run of the whole program on the test machine over a world of its own: chooses the next
// action from what the screen shows, carries actions out, and checks after each one what must
// always hold. The program is started again whenever it ends.
class Session {
 public:
  // `furnish` adds to the world before the program starts (the oracle's own tests).
  explicit Session(std::uint64_t seed, const std::function<void(World&)>& furnish = {});

  Action Choose();
  // "" or what went wrong.
  std::string Apply(const Action& action);
  // A change of the host made once the next keys have been taken and before they are looked
  // at, as though the program had made it: how the oracle's tests plant a fault.
  void OnNextKeys(std::function<void()> change) { onNextKeys_ = std::move(change); }
  long keys() const { return keys_; }
  const std::string& root() const { return world_.root(); }
  const World& world() const { return world_; }
  long editorKeys() const { return editorKeys_; }  // of them, pressed in the editor
  std::string Describe() const;
  // The screen's 25 rows, as code page 437 bytes.
  std::string ScreenText();

 private:
  // What the key about to be pressed was confirmed for, read from the screen before it. It
  // holds until the program waits for a command again, through critical-error windows. Paths
  // are host paths with their folders resolved, as the world keeps them.
  struct Grant {
    std::set<std::string> deletes, renames;
    std::set<std::string> rewrites;  // may be truncated or rewritten, keeping mode, owner and links
    std::set<std::string> copies;    // a copy's targets: as rewrites, and their write bits may change
    // DOS names (without folder) that a save of the editor's may rewrite in any folder: the
    // files they name there.
    std::set<std::string> saves;
    std::set<std::string> folderContents;  // folders whose files may be deleted
    // Tagged entries that the page does not show (on other pages): so many files of this
    // folder that the page does not show untagged.
    std::string taggedFolder;
    long untracked = 0;
    std::set<std::string> untagged;
    std::set<std::string> created;  // files made while the grant held: the command's own
    void Add(const Grant& g);
  };
  // A text the editor holds modified as the program is told to end.
  struct Unsaved {
    std::string label;  // as the program names it: its file's name, or "buffer N"
    std::string text;
  };

  void Start();
  Grant GrantFor(const HostKey& key);
  void GrantDirectoryKey(ScreenReader& s, const HostKey& key, Grant& g);
  void GrantYesNo(ScreenReader& s, const std::string& row, bool yes, Grant& g);
  void GrantEditorKey(ScreenReader& s, ScreenKind kind, const HostKey& key, Grant& g);
  void GrantSave(ScreenReader& s, Grant& g);
  std::set<std::string> CopyTargets(ScreenReader& s);
  std::string CheckLosses(const Look& look);
  bool Saved(const std::set<std::string>& names, const std::string& hostPath);
  std::string CheckRecovery(const Look& look);
  std::string CheckAfterKeys(const Look& look, double seconds, std::size_t keys);
  std::string CurrentDosPath();
  std::string HostOf(const std::string& dosPath);
  std::string SelectedDos(ScreenReader& s);
  Action HostChange();
  HostKey KeyFor(ScreenKind kind);
  HostKey EditorKey();
  HostKey EditorPromptKey();
  std::vector<HostKey> Burst(ScreenKind kind);

  std::uint64_t seed_;
  std::mt19937_64 rng_;
  World world_;
  platform::TestMachineOptions options_;
  std::unique_ptr<platform::TestMachine> tm_;
  const filemgr::FileManager* manager_ = nullptr;  // while the program runs
  Grant grant_;
  std::vector<Unsaved> unsaved_;
  bool ending_ = false;  // X was pressed: the program is to end, keeping unsaved_
  std::function<void()> onNextKeys_;
  std::size_t childrenSeen_ = 0;
  long keys_ = 0, editorKeys_ = 0, starts_ = 0;
  // The selected entry on the last directory screen that waited for a command (DOS path): the
  // entry that D on a directory with data empties.
  std::string selectedDos_;
  // The folder of the last directory screen (DOS path) and its host path, looked up here
  // rather than as the next action is chosen: the DOS layer's services flush what programs
  // wrote, so that a replay, which chooses nothing, would differ.
  std::string shownFolder_, shownFolderHost_;
  // The editor's last command letter (Alt or ALTERNATE): what its "Filespec: " is asked for.
  char32_t editorCommand_ = 0;
  // The names typed at "Filespec: " (their last component, as the DOS layer reads it), by what
  // the status row shows of them.
  std::map<std::string, std::set<std::string>> typedNames_;
  std::set<std::string> movedAway_;  // host paths that R gave the files it renamed
  std::set<std::string> temporaries_;  // files written beside others, seen and not yet gone
};

}  // namespace fuzz
