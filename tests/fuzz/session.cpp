#include "fuzz/session.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "dos/dos_names.h"

namespace fuzz {
namespace {

using platform::HostKey;
using platform::HostKeyType;
using Kind = Action::Kind;

// The longest a key may keep the program busy in virtual time: the longest wait a command
// makes of its own is a three-second pause, a printer is given up after a few seconds.
constexpr double kSecondsPerKey = 30;
// HostChange() draws operation numbers below this and Apply() reduces a.op by it before the cast,
// so the largest value cast is 12.
constexpr int kOperations = 13;  // DosFiles::Operation

HostKey Char(char32_t c) { return HostKey{HostKeyType::Char, c}; }
HostKey Special(HostKeyType t) { return HostKey{t}; }

// A string of blanks comes out empty: find_last_not_of gives npos, npos + 1 wraps to 0, and the
// first erase takes everything. The second erase then works on an empty string, which is allowed.
std::string Trim(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  s.erase(0, s.find_first_not_of(' '));
  return s;
}

// A path without a slash comes back whole, since npos as a length means up to the end.
std::string Parent(const std::string& path) { return path.substr(0, path.rfind('/')); }

constexpr const char* kLossWords[] = {"deleted", "renamed", "truncated", "rewritten"};
constexpr const char* kFarewell = "pLIX: the unsaved text of ";

// A file name's last component as the DOS layer reads it: after the last backslash or slash
// (MS-DOS takes both between folders), or after the drive of a name without one.
std::string DosBase(const std::string& name) {
  const std::size_t slash = name.find_last_of("\\/");
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (slash == std::string::npos && base.size() >= 2 && base[1] == ':') base.erase(0, 2);
  return platform::NormalizeDosName(base);
}

// The mark counts anywhere in the path, in a folder's name as well as in the file's.
bool Temporary(const std::string& path) { return path.find(".plix-tmp-") != std::string::npos; }

bool Printable(const HostKey& key) {
  return key.type == HostKeyType::Char && !key.alt && !key.ctrl && key.ch >= 0x20 && key.ch < 0x7F;
}

char32_t Upper(char32_t c) { return c >= 'a' && c <= 'z' ? c - 0x20 : c; }

// A host path with the folders on its way resolved, as the world keeps its files: the name a
// grant is given by. A symbolic link stays itself (a delete takes the link).
std::string Canonical(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (path.empty() || slash == std::string::npos) return path;
  char* real = realpath(path.substr(0, slash).c_str(), nullptr);
  if (!real) return path;
  std::string canonical = real + path.substr(slash);
  std::free(real);
  return canonical;
}

// The paths a write to `path` may change: the name, and the file a symbolic link leads to.
void AddWritten(std::set<std::string>& paths, const std::string& path) {
  if (path.empty()) return;
  paths.insert(Canonical(path));
  if (char* real = realpath(path.c_str(), nullptr)) {
    paths.insert(real);
    std::free(real);
  }
}

bool IsFolderLink(const std::string& path) {
  struct stat st {};
  return !path.empty() && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && stat(path.c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

// The DOS name shown in a 12-column entry field of the directory list: the name in its first
// nine columns, the extension in its last three; "" for a folder or an empty place.
std::string ShownName(ScreenReader& s, int row, int col) {
  const std::string field = s.Text(row, col, col + 11);
  const std::string name = Trim(field.substr(0, 9)), ext = Trim(field.substr(9));
  if (ext == "<D>") return "";
  return ext.empty() ? name : name + "." + ext;
}

// The files the page shows, tagged or not. Tags on other pages are not seen.
void PageTags(ScreenReader& s, std::vector<std::string>& tagged, std::vector<std::string>& untagged) {
  for (int pos = 1; pos <= 60; ++pos) {
    const int row = 8 + (pos - 1) % 15, col = 5 + 20 * ((pos - 1) / 15);
    const std::string name = ShownName(s, row, col);
    if (!name.empty()) (s.Char(row, col + 13) == 'T' ? tagged : untagged).push_back(name);
  }
}

// The DOS names the files of a host folder may have (the plain name, or the first aliases
// their names ask for, as a name seen first or second gets them), as a search finds them.
std::vector<std::string> DosNamesIn(const std::string& hostFolder) {
  std::vector<std::string> names;
  DIR* dir = hostFolder.empty() ? nullptr : opendir(hostFolder.c_str());
  if (!dir) return names;
  while (const dirent* d = readdir(dir)) {
    if (d->d_name[0] == '.' || d->d_type == DT_DIR) continue;
    if (std::string plain = platform::PlainDosName(d->d_name); !plain.empty()) names.push_back(plain);
    for (int attempt = 0; attempt < 2; ++attempt) names.push_back(platform::HashedAlias(d->d_name, attempt));
  }
  closedir(dir);
  return names;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

Session::Session(std::uint64_t seed, const std::function<void(World&)>& furnish)
    : seed_(seed), rng_(seed * 0x9E3779B97F4A7C15ULL + 1), world_(seed) {
  const platform::MachineKind kinds[] = {platform::MachineKind::IbmColor, platform::MachineKind::IbmEga,
                                         platform::MachineKind::IbmMono, platform::MachineKind::Z100};
  options_.kind = kinds[seed % 4];
  // A session that a test furnishes starts in C:'s root, where the test looks for its folders.
  options_.drives = world_.Drives(!furnish);
  options_.child = platform::TestMachineOptions::Child::Pretend;
  // What the program keeps of its own (recovery files, copies of files it writes in place,
  // temporary files) stays in the world's folders.
  setenv("HOME", world_.Host("home").c_str(), 1);
  setenv("TMPDIR", world_.Host("tmp").c_str(), 1);
  setenv("XDG_STATE_HOME", world_.Host("state").c_str(), 1);
  setenv("XDG_CONFIG_HOME", world_.Host("home/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", world_.Host("home/.local/share").c_str(), 1);
  setenv("XDG_CACHE_HOME", world_.Host("home/.cache").c_str(), 1);
  if (rng_() % 8 != 0) {
    world_.AddFile("c/command.com", 100);
    options_.environment = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"};
  }
  if (rng_() % 10 == 0) options_.conventionalKB = 48 + static_cast<std::uint32_t>(rng_() % 100);
  if (rng_() % 10 == 0) {
    options_.dosMajor = 2;
    options_.environment.push_back("PLIX=C:\\PLIX");
  }
  if (furnish) furnish(world_);
  world_.Settle();
  Start();
}

std::string Session::Describe() const {
  // Indexed by the value of MachineKind, whose order is not that of the kinds array in the
  // constructor.
  const char* names[] = {"ibm-mono", "ibm-color", "ibm-ega", "z100"};
  return std::string(names[static_cast<int>(options_.kind)]) + ", " + std::to_string(options_.conventionalKB) +
         " KB, DOS " + std::to_string(options_.dosMajor);
}

std::string Session::ScreenText() {
  ScreenReader s(tm_->computer().machine);
  std::string text;
  for (int row = 1; row <= 25; ++row) text += s.Text(row, 1, 80) + "\n";
  return text;
}

void Session::Start() {
  tm_.reset();
  // The program as it always runs, with its file manager in reach of the checks.
  tm_ = std::make_unique<platform::TestMachine>(options_, [this](platform::Computer& computer) {
    struct Forget {
      const filemgr::FileManager*& manager;
      ~Forget() { manager = nullptr; }
    };
    services::Services services(computer);
    filemgr::FileManager manager(services);
    manager_ = &manager;
    const Forget forget{manager_};
    manager.ProgramEntry({});
  });
  childrenSeen_ = 0;
  movedAway_.clear();
  ++starts_;
  tm_->Run();
  ScreenReader s(tm_->computer().machine);
  if (Classify(s) == ScreenKind::Directory && s.Char(23, 54) == 0xCB) selectedDos_ = SelectedDos(s);
}

std::string Session::CurrentDosPath() {
  ScreenReader s(tm_->computer().machine);
  if (s.Text(2, 7, 23) != "CURRENT DIRECTORY") return "";
  const std::string shown = Trim(s.Text(6, 5, 54));
  // A path too long for the header shows its drive and its end: the drive's current directory
  // that ends so is the whole of it.
  if (shown.size() > 6 && shown.substr(3, 3) == "...") {
    const auto drive = static_cast<std::uint8_t>(shown[0] - 'A' + 1);
    const std::string whole = shown.substr(0, 3) + tm_->computer().files.CurrentDirectory(drive).value;
    if (whole.ends_with(shown.substr(6))) return whole;
  }
  return shown;
}

// A path holding "..." is not looked up. The "" returned for what can't be resolved may end up in
// a grant, where it equals no host path and so permits nothing.
std::string Session::HostOf(const std::string& dosPath) {
  if (dosPath.empty() || dosPath.find("...") != std::string::npos) return "";
  return tm_->computer().files.HostPath(dosPath.c_str()).value_or("");
}

// The DOS path of the entry named on the information line.
std::string Session::SelectedDos(ScreenReader& s) {
  const std::string name = Trim(s.Text(24, 5, 16));
  if (name.empty() || name == "PREVIOUS") return "";
  const std::string dir = CurrentDosPath();
  if (dir.empty()) return "";
  // A root already ends in a backslash: "C:\" and GO.BAT give "C:\GO.BAT", while "C:\SUB" needs
  // one put between.
  return dir + (dir.back() == '\\' ? "" : "\\") + name;
}

// The existing files that a copy to the target in its field may write: the files of the
// sources' names in a target folder, or the one file the target names.
std::set<std::string> Session::CopyTargets(ScreenReader& s) {
  std::set<std::string> targets;
  const std::string row = s.Text(24, 1, 80);
  const std::size_t to = row.find("  To  ", 8);
  const std::string dir = CurrentDosPath();
  if (to == std::string::npos || dir.size() < 2) return targets;
  std::string text = row.substr(to + 6, 40);
  text.resize(std::min(text.find(' '), text.size()));
  const std::string subject = Trim(row.substr(7, to - 7));
  std::vector<std::string> sources;
  if (subject.ends_with("Tagged File(s)")) {
    std::vector<std::string> untagged;
    PageTags(s, sources, untagged);
    if (std::atol(subject.c_str()) > static_cast<long>(sources.size())) {
      const std::vector<std::string> all = DosNamesIn(HostOf(dir));
      sources.insert(sources.end(), all.begin(), all.end());
    }
  } else {
    const std::string selected = HostOf(selectedDos_);
    if (std::filesystem::is_directory(selected)) sources = DosNamesIn(selected);
    else sources = {subject};
  }
  char drive = dir[0];
  std::string rest = text.empty() ? std::string{drive, ':'} : text;
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = rest[0];
    rest.erase(0, 2);
  }
  std::string base;
  if (rest.starts_with('\\')) {
    base = std::string{drive, ':'} + rest;
  } else {
    base = drive == dir[0]
               ? dir
               : std::string{drive, ':', '\\'} +
                     tm_->computer().files.CurrentDirectory(static_cast<std::uint8_t>(drive - 'A' + 1)).value;
    if (base.back() != '\\') base += '\\';
    base += rest;
  }
  const std::string named = base.back() == '\\' ? "" : HostOf(base);
  if (base.back() == '\\' || std::filesystem::is_directory(named)) {
    if (base.back() != '\\') base += '\\';
    // A source's name is its entry's, which R may have given a folder part.
    for (const std::string& name : sources) AddWritten(targets, HostOf(base + name.substr(name.rfind('\\') + 1)));
  } else {
    AddWritten(targets, named);
  }
  return targets;
}

void Session::GrantDirectoryKey(ScreenReader& s, const HostKey& key, Grant& g) {
  // D on a link to a folder removes the link; when the folder has files, or files are tagged,
  // the question decides. (The header's tagged totals may be stale: R on a sorted list reads
  // the list anew, dropping the tags, and leaves them shown.)
  if (Printable(key) && Upper(key.ch) == 'D') {
    const std::string host = HostOf(SelectedDos(s));
    if (IsFolderLink(host)) g.deletes.insert(Canonical(host));
  }
}

void Session::GrantYesNo(ScreenReader& s, const std::string& row, bool yes, Grant& g) {
  const std::size_t field = row.find("(Y/N): [");
  const std::size_t at = row.find(" Confirm Deleting: ");
  const bool contents = row.find("Directory Contains Data") != std::string::npos;
  // The answer to a delete question decides alone what it deletes.
  if (at != std::string::npos || contents) {
    grant_.deletes.clear();
    grant_.folderContents.clear();
    grant_.untracked = 0;
  }
  if (!yes) return;
  const std::string dir = CurrentDosPath();
  if (dir.empty()) return;
  const std::string prefix = dir + (dir.back() == '\\' ? "" : "\\");
  if (at != std::string::npos) {
    const std::string subject = Trim(row.substr(at + 19, field - at - 19));
    if (!subject.ends_with("Tagged File(s)")) {
      g.deletes.insert(Canonical(HostOf(prefix + subject)));
      return;
    }
    std::vector<std::string> tagged, untagged;
    PageTags(s, tagged, untagged);
    for (const std::string& name : tagged) g.deletes.insert(Canonical(HostOf(prefix + name)));
    for (const std::string& name : untagged) g.untagged.insert(Canonical(HostOf(prefix + name)));
    g.untracked = std::max(0L, std::atol(subject.c_str()) - static_cast<long>(tagged.size()));
    g.taggedFolder = Canonical(HostOf(dir));
  }
  if (contents) {
    const std::string folder = HostOf(selectedDos_);
    if (IsFolderLink(folder)) g.deletes.insert(Canonical(folder));
    else if (!folder.empty()) g.folderContents.insert(Canonical(folder));
  }
}

// A save of the active buffer: the file its name on the status row stands for.
void Session::GrantSave(ScreenReader& s, Grant& g) {
  const std::string shown = Trim(s.Text(25, 47, 61));
  if (!shown.empty()) g.saves.insert(DosBase(shown));
  // The row shows 15 characters: the longer names typed that begin so.
  const auto typed = typedNames_.find(shown);
  if (typed != typedNames_.end()) g.saves.insert(typed->second.begin(), typed->second.end());
}

void Session::GrantEditorKey(ScreenReader& s, ScreenKind kind, const HostKey& key, Grant& g) {
  const bool letter = key.type == HostKeyType::Char && !key.alt && !key.ctrl;
  // Alt-W writes the active buffer's file, whose name the status row shows; without a name it
  // asks for one first, and the key that ends that "Filespec: " writes the name typed.
  const bool alternate = kind == ScreenKind::EditorPrompt && s.Text(25, 2, 12) == "ALTERNATE: ";
  const bool command = (kind == ScreenKind::Editor && key.alt && key.type == HostKeyType::Char) || (alternate && letter);
  if (command) editorCommand_ = Upper(key.ch);
  if (command && editorCommand_ == 'W') GrantSave(s, g);
  if (kind == ScreenKind::EditorPrompt && s.Text(25, 2, 11) == "Filespec: ") {
    std::string field = s.Text(25, 12, 60);
    field.resize(field.find(' ') == std::string::npos ? field.size() : field.find(' '));
    // Kept under what the status row will show: the name after its last backslash (a slash is
    // shown), cut to 15 characters.
    const std::size_t slash = field.rfind('\\');
    typedNames_[field.substr(slash == std::string::npos ? 0 : slash + 1, 15)].insert(DosBase(field));
    if (editorCommand_ == 'W') g.saves.insert(DosBase(field));
  }
  // A file changed on the disk since it was read is written over only after Y.
  if (kind == ScreenKind::EditorYesNo) {
    const std::string row = s.Text(25, 1, 80);
    const std::size_t at = row.find("Overwrite?");
    if (at != std::string::npos && (row[at + 11] == 'Y' || (letter && Upper(key.ch) == 'Y'))) GrantSave(s, g);
  }
}

Session::Grant Session::GrantFor(const HostKey& key) {
  Grant g;
  ScreenReader s(tm_->computer().machine);
  const ScreenKind kind = Classify(s);
  const bool letter = key.type == HostKeyType::Char && !key.alt && !key.ctrl;
  switch (kind) {
    case ScreenKind::Directory: GrantDirectoryKey(s, key, g); break;
    case ScreenKind::YesNo: {
      const std::string row = s.Text(24, 1, 80);
      const std::size_t field = row.find("(Y/N): [");
      GrantYesNo(s, row, row[field + 8] == 'Y' || (letter && Upper(key.ch) == 'Y'), g);
      break;
    }
    case ScreenKind::StatusPrompt:
      if (s.Text(24, 55, 64) == "  Rename: ") g.renames.insert(Canonical(HostOf(SelectedDos(s))));
      // Only a key that may end the prompt copies.
      if (s.Text(24, 3, 7) == "Copy " && !Printable(key)) g.copies = CopyTargets(s);
      break;
    case ScreenKind::Config:
      if (letter && Upper(key.ch) == 'S' && s.Contains(25, "S-Save"))
        AddWritten(g.rewrites, world_.Host("c/plix/plix.cfg"));
      break;
    case ScreenKind::Editor:
    case ScreenKind::EditorPrompt:
    case ScreenKind::EditorYesNo: GrantEditorKey(s, kind, key, g); break;
    default: break;
  }
  return g;
}

void Session::Grant::Add(const Grant& g) {
  deletes.insert(g.deletes.begin(), g.deletes.end());
  renames.insert(g.renames.begin(), g.renames.end());
  rewrites.insert(g.rewrites.begin(), g.rewrites.end());
  copies.insert(g.copies.begin(), g.copies.end());
  saves.insert(g.saves.begin(), g.saves.end());
  folderContents.insert(g.folderContents.begin(), g.folderContents.end());
  untagged.insert(g.untagged.begin(), g.untagged.end());
  if (g.untracked > 0 || !g.taggedFolder.empty()) {
    taggedFolder = g.taggedFolder;
    untracked = g.untracked;
  }
}

// Whether one of the DOS names names the host file in its folder, as the DOS layer resolves
// it, or names a symbolic link to it in the link's folder.
bool Session::Saved(const std::set<std::string>& names, const std::string& hostPath) {
  if (names.empty()) return false;
  std::vector<std::string> places = world_.LinksTo(hostPath);
  places.push_back(hostPath);
  for (const std::string& place : places) {
    std::string folder = tm_->computer().files.DosPath(Parent(place)).value_or("");
    if (folder.empty()) continue;
    if (folder.back() != '\\') folder += '\\';
    for (const std::string& name : names) {
      const std::string host = tm_->computer().files.HostPath((folder + name).c_str()).value_or("");
      if (!host.empty() && Canonical(host) == place) return true;
    }
  }
  return false;
}

std::string Session::CheckLosses(const Look& look) {
  Grant& g = grant_;
  auto writable = [&](const std::string& path) {
    return g.rewrites.contains(path) || g.copies.contains(path) || Saved(g.saves, path);
  };
  // A file with other hard links, written in place, is written under each of its names.
  auto sameFile = [&](const Loss& loss, const auto& granted) {
    if (loss.before.links < 2 || loss.before.inode != loss.after.inode) return false;
    for (const std::string& name : world_.NamesOf(loss.before.inode))
      if (name != loss.path && granted(name)) return true;
    return false;
  };
  for (const Loss& loss : look.losses) {
    bool granted = g.created.contains(loss.path);
    // The program's own temporary file (a name only it gives) is its to write, also where a
    // folder renamed on the host has taken it.
    if (Temporary(loss.path) && (loss.kind == Loss::Kind::Rewritten || loss.kind == Loss::Kind::Truncated))
      granted = true;
    // A file the command made, written beside its target, becomes the target.
    if (granted && loss.kind == Loss::Kind::Renamed) g.created.insert(loss.to);
    if (!granted) switch (loss.kind) {
      case Loss::Kind::Deleted:
        granted = g.deletes.contains(loss.path) || g.folderContents.contains(Parent(loss.path));
        // A tagged entry the screen did not show is a file of the listed folder, or one that
        // R moved away under a path (the list shows it by that path).
        if (!granted && g.untracked > 0 && !g.untagged.contains(loss.path) &&
            (Parent(loss.path) == g.taggedFolder || movedAway_.contains(loss.path))) {
          --g.untracked;
          granted = true;
        }
        break;
      case Loss::Kind::Renamed:
        granted = g.renames.contains(loss.path);
        if (granted) movedAway_.insert(loss.to);
        break;
      case Loss::Kind::Truncated:
      case Loss::Kind::Rewritten: granted = writable(loss.path) || sameFile(loss, writable); break;
      case Loss::Kind::Mode: {
        // A copy gives the target its source's read-only attribute, which is its write bits.
        auto copied = [&](const std::string& path) { return g.copies.contains(path); };
        granted = (copied(loss.path) || sameFile(loss, copied)) &&
                  ((loss.before.mode ^ loss.after.mode) & ~mode_t{0222}) == 0;
        break;
      }
      case Loss::Kind::Owner:
      case Loss::Kind::Links: break;
    }
    if (granted) continue;
    const std::string path = loss.path.substr(world_.root().size() + 1);
    switch (loss.kind) {
      case Loss::Kind::Mode:
        return "the mode of a file changed from " + Octal(loss.before.mode) + " to " + Octal(loss.after.mode) + ": " +
               path;
      case Loss::Kind::Owner:
        return "the owner of a file changed from " + std::to_string(loss.before.uid) + ":" +
               std::to_string(loss.before.gid) + " to " + std::to_string(loss.after.uid) + ":" +
               std::to_string(loss.after.gid) + ": " + path;
      case Loss::Kind::Links:
        return "the link count of a file changed from " + std::to_string(loss.before.links) + " to " +
               std::to_string(loss.after.links) + ": " + path;
      default: break;
    }
    std::string what = std::string("a file was ") + kLossWords[static_cast<int>(loss.kind)] +
                       " without a confirmation for it: " + path;
    if (!loss.to.empty()) what += " -> " + loss.to.substr(world_.root().size() + 1);
    return what;
  }
  return "";
}

// As the program ends, each text it held modified is in a new file of the fuzzer's folders
// with the text's bytes, and its farewell says where.
std::string Session::CheckRecovery(const Look& look) {
  const std::vector<std::string>& farewell = tm_->computer().machine.farewell();
  if (farewell.size() != unsaved_.size())
    return "the program ended with " + std::to_string(unsaved_.size()) + " unsaved text(s) and " +
           std::to_string(farewell.size()) + " line(s) about them";
  for (std::size_t i = 0; i < unsaved_.size(); ++i) {
    const Unsaved& u = unsaved_[i];
    const std::string prefix = kFarewell + u.label + " is in ";
    if (!farewell[i].starts_with(prefix)) return "an unsaved text was not kept: " + farewell[i];
    const std::string path = Canonical(farewell[i].substr(prefix.size()));
    if (std::find(look.created.begin(), look.created.end(), path) == look.created.end())
      return "a recovery file is not a new file of the fuzzer's folders: " + path;
    const std::string kept = Contents(path);
    if (kept != u.text)
      return "a recovery file holds " + std::to_string(kept.size()) + " bytes that are not the " +
             std::to_string(u.text.size()) + " of the text it keeps: " + path.substr(world_.root().size() + 1);
  }
  return "";
}

std::string Session::CheckAfterKeys(const Look& look, double seconds, std::size_t keys) {
  if (seconds > kSecondsPerKey * static_cast<double>(keys))
    return "a key kept the program busy for " + std::to_string(static_cast<long>(seconds)) + " virtual seconds";
  if (look.outside) return "something was written outside the drives: " + look.outsideWhat;
  if (std::string lost = CheckLosses(look); !lost.empty()) return lost;
  for (const std::string& path : look.created)
    if (Temporary(path)) temporaries_.insert(path);
  grant_.created.insert(look.created.begin(), look.created.end());
  const auto& children = tm_->Children();
  for (; childrenSeen_ < children.size(); ++childrenSeen_) {
    const std::string& folder = children[childrenSeen_].hostFolder;
    const bool inside = folder.starts_with(world_.Host("c")) || folder.starts_with(world_.Host("d")) ||
                        folder.starts_with(world_.Host("a"));
    if (!inside) return "a program was started in " + folder;
  }
  if (tm_->Ended()) {
    if (tm_->ExitCode() != 0) return "the program ended with exit code " + std::to_string(tm_->ExitCode().value_or(-1));
    if (ending_)
      if (std::string lost = CheckRecovery(look); !lost.empty()) return lost;
    grant_ = {};
    Start();
  }
  ending_ = false;
  unsaved_.clear();
  ScreenReader s(tm_->computer().machine);
  const ScreenKind kind = Classify(s);
  if (kind == ScreenKind::Directory || kind == ScreenKind::Config || kind == ScreenKind::Help ||
      kind == ScreenKind::Resume || kind == ScreenKind::Editor)
    grant_ = {};
  if (kind == ScreenKind::Directory && s.Char(23, 54) == 0xCB) selectedDos_ = SelectedDos(s);
  if (kind == ScreenKind::Directory && CurrentDosPath() != shownFolder_) {
    shownFolder_ = CurrentDosPath();
    shownFolderHost_ = HostOf(shownFolder_);
  }
  // A file written beside the one it replaces may exist while a critical error waits for its
  // answer, and never afterwards.
  std::erase_if(temporaries_, [](const std::string& path) { return !std::filesystem::exists(path); });
  if (!temporaries_.empty() && kind != ScreenKind::CritErr)
    return "a temporary file was left behind: " + temporaries_.begin()->substr(world_.root().size() + 1);
  return FrameDamage(s);
}

std::string Session::Apply(const Action& a) {
  switch (a.kind) {
    case Kind::Key:
    case Kind::Paste: {
      ScreenReader s(tm_->computer().machine);
      ScreenKind kind = Classify(s);
      if (kind == ScreenKind::Editor || kind == ScreenKind::EditorPrompt || kind == ScreenKind::EditorYesNo)
        editorKeys_ += static_cast<long>(a.keys.size());
      const double before = tm_->Seconds();
      std::vector<HostKey> keys = a.keys;
      // Pasted into a prompt of the directory screen, the key that may end it is looked at on
      // its own, after those that fill its field.
      if (kind == ScreenKind::StatusPrompt && keys.size() > 1) {
        for (std::size_t i = 0; i + 1 < keys.size(); ++i) tm_->computer().machine.PushKey(keys[i]);
        tm_->Run();
        keys.erase(keys.begin(), keys.end() - 1);
        ScreenReader after(tm_->computer().machine);
        kind = Classify(after);
      }
      // A question of the editor's decides alone what its answer writes.
      if (kind == ScreenKind::EditorYesNo) {
        std::set<std::string> created = std::move(grant_.created);
        grant_ = {};
        grant_.created = std::move(created);
      }
      const HostKey& key = keys.front();
      grant_.Add(GrantFor(key));
      if (kind == ScreenKind::Directory && Printable(key) && Upper(key.ch) == 'X' && manager_) {
        ending_ = true;
        for (const auto& t : manager_->editor().UnsavedTexts())
          unsaved_.push_back({t.name.empty() ? "buffer " + std::to_string(t.buffer) : t.name,
                              std::string(t.text.begin(), t.text.end())});
      }
      for (const HostKey& k : keys) tm_->computer().machine.PushKey(k);
      tm_->Run();
      if (onNextKeys_) std::exchange(onNextKeys_, nullptr)();
      keys_ += static_cast<long>(a.keys.size());
      return CheckAfterKeys(world_.Take(), tm_->Seconds() - before, a.keys.size());
    }
    case Kind::Advance: {
      tm_->Advance(static_cast<double>(a.n) / 1000);
      return CheckAfterKeys(world_.Take(), 0, 1);
    }
    case Kind::AddFile: world_.AddFile(a.path, static_cast<std::size_t>(a.n)); break;
    case Kind::AddFolder: world_.AddFolder(a.path); break;
    case Kind::Remove: world_.Remove(a.path); break;
    case Kind::Rename: world_.Rename(a.path, a.to); break;
    case Kind::Unreadable: world_.Unreadable(a.path); break;
    case Kind::Eject: world_.Eject(a.n != 0); break;
    case Kind::Inject:
      tm_->computer().files.InjectError(a.drive, static_cast<platform::DosFiles::Operation>(a.op % kOperations),
                                        a.err, a.times);
      break;
    case Kind::Printer: tm_->SetPrinterOffline(a.n != 0); break;
    case Kind::Child: tm_->SetChildOutcome(static_cast<platform::TestMachineOptions::Child>(1 + a.n % 4)); break;
  }
  world_.Settle();
  return "";
}

Action Session::HostChange() {
  static const std::string kLong = "A name as long as a host name may be" + std::string(NAME_MAX - 40, '.') + ".txt";
  static const std::string kNew[] = {"new.txt", "added", "n.bat", "Another Long Name", "x.com", "NEW.TXT", "q.exe",
                                     "z",       "dir2",  "a.b.c", "n\xe9w\xff.txt",    kLong};
  Action a;
  const int what = static_cast<int>(rng_() % 100);
  auto somewhere = [this] {
    const std::string folder = world_.Pick(rng_, true);
    const char* drives[] = {"c", "d", "a"};
    return (folder.empty() || rng_() % 3 == 0 ? std::string(drives[rng_() % 3]) : folder) + "/" +
           kNew[rng_() % std::size(kNew)];
  };
  if (what < 25) {
    a.kind = Kind::AddFile;
    a.path = somewhere();
    a.n = static_cast<long>(rng_() % 4000);
  } else if (what < 35) {
    a.kind = Kind::AddFolder;
    a.path = somewhere();
  } else if (what < 50) {
    a.kind = Kind::Remove;
    a.path = world_.Pick(rng_, false);
  } else if (what < 58) {
    // The folder the program is in, gone or renamed under it.
    const std::string& host = shownFolderHost_;
    a.kind = rng_() % 2 ? Kind::Remove : Kind::Rename;
    if (host.size() > world_.root().size() + 3) a.path = host.substr(world_.root().size() + 1);
    a.to = a.path + ".moved";
  } else if (what < 68) {
    a.kind = Kind::Rename;
    a.path = world_.Pick(rng_, false);
    a.to = somewhere();
  } else if (what < 72) {
    a.kind = Kind::Unreadable;
    a.path = world_.Pick(rng_, false);
  } else if (what < 76) {
    a.kind = Kind::Eject;
    a.n = static_cast<long>(rng_() % 2);
  } else if (what < 90) {
    static constexpr int kErrnos[] = {EIO, EROFS, ENOMEDIUM, EACCES, ENOSPC, ESTALE, ENOENT, EMFILE};
    a.kind = Kind::Inject;
    const int drives[] = {0, 2, 3};
    a.drive = drives[rng_() % 3];
    a.op = static_cast<int>(rng_() % kOperations);
    a.err = kErrnos[rng_() % std::size(kErrnos)];
    a.times = 1 + static_cast<int>(rng_() % 3);
  } else if (what < 94) {
    a.kind = Kind::Printer;
    a.n = static_cast<long>(rng_() % 2);
  } else {
    a.kind = Kind::Child;
    a.n = static_cast<long>(rng_() % 4);
  }
  if ((a.kind == Kind::Remove || a.kind == Kind::Rename || a.kind == Kind::Unreadable) && a.path.empty())
    a.kind = Kind::AddFolder, a.path = somewhere();
  return a;
}

// The chances are tried in turn, each on what the ones before left over. For the directory screen
// that is 60 in 100 commands, 20 moves (half of 40), 6 function keys (30% of 20), about 4 Alt
// letters, and some 10 from any().
HostKey Session::KeyFor(ScreenKind kind) {
  auto pick = [this](std::string_view s) { return Char(static_cast<unsigned char>(s[rng_() % s.size()])); };
  auto chance = [this](int percent) { return static_cast<int>(rng_() % 100) < percent; };
  static constexpr HostKeyType kMoves[] = {HostKeyType::Up,   HostKeyType::Down, HostKeyType::Left,
                                           HostKeyType::Right, HostKeyType::Home, HostKeyType::End,
                                           HostKeyType::PgUp, HostKeyType::PgDn, HostKeyType::Enter,
                                           HostKeyType::Escape};
  static constexpr HostKeyType kEdits[] = {HostKeyType::Backspace, HostKeyType::Left,   HostKeyType::Right,
                                           HostKeyType::Delete,    HostKeyType::Insert, HostKeyType::Tab};
  // Keys the screen may not expect at all: control codes, wide characters, function keys with
  // modifiers. Rolls 6 and 7 share the default with its printable characters, 0x20 to 0x7E.
  auto any = [&]() -> HostKey {
    switch (rng_() % 8) {
      case 0: return Char(static_cast<char32_t>(1 + rng_() % 0x7E));
      case 1: return Special(static_cast<HostKeyType>(rng_() % 16));
      case 2: return HostKey{HostKeyType::F, 0, 1 + static_cast<int>(rng_() % 12), chance(20), chance(10), chance(10)};
      case 3: return HostKey{HostKeyType::Char, static_cast<char32_t>('a' + rng_() % 26), 0, false, false, true};
      case 4: {
        static constexpr char32_t kWide[] = {0xE9, 0x2500, 0x20AC, 0x1F600, 0xA0, 0x7F, 0x1B, 0xFF};
        return Char(kWide[rng_() % std::size(kWide)]);
      }
      case 5: return HostKey{HostKeyType::Char, static_cast<char32_t>(1 + rng_() % 26), 0, false, true};
      default: return Char(static_cast<char32_t>(0x20 + rng_() % 0x5F));
    }
  };
  switch (kind) {
    case ScreenKind::Directory:
      if (chance(60)) {
        if (chance(1)) return pick("Xx");
        // A repeated letter comes up more often: E is 3 of the 20 characters.
        const HostKey k = pick("ACDEEEHKLMNOPRSTUW +");
        return chance(30) && k.ch >= 'A' && k.ch <= 'Z' ? Char(k.ch + 0x20) : k;
      }
      if (chance(50)) return Special(kMoves[rng_() % std::size(kMoves)]);
      if (chance(30)) return HostKey{HostKeyType::F, 0, 1 + static_cast<int>(rng_() % 12), chance(10)};
      if (chance(30)) return HostKey{HostKeyType::Char, static_cast<char32_t>(pick("ETB").ch), 0, false, false, true};
      return any();
    case ScreenKind::StatusPrompt:
      if (chance(45)) return pick("ABCDEFGHIJKLMNOPQRSTUVWXYZabcxyz0123456789.\\:*?-_ ");
      if (chance(30)) return Special(HostKeyType::Enter);
      if (chance(15)) return Special(HostKeyType::Escape);
      if (chance(20)) return Special(chance(50) ? HostKeyType::Up : HostKeyType::Down);
      if (chance(40)) return Special(kEdits[rng_() % std::size(kEdits)]);
      return any();
    case ScreenKind::YesNo:
      if (chance(50)) return pick("yYnN");
      if (chance(70)) return Special(HostKeyType::Enter);
      if (chance(30)) return Special(HostKeyType::Escape);
      return any();
    case ScreenKind::CritErr: return chance(80) ? pick("rRiI") : any();
    case ScreenKind::Config:
      if (chance(30)) return Special(chance(70) ? HostKeyType::Enter : HostKeyType::Down);
      if (chance(20)) return Char(' ');
      if (chance(20)) return pick("0123456789");
      if (chance(15)) return Special(chance(60) ? HostKeyType::Up : HostKeyType::Escape);
      if (chance(40)) return pick("EeSsX");
      if (chance(50)) return pick("TYPE COPY /C%*\\.");
      return any();
    case ScreenKind::Resume: return chance(60) ? Special(HostKeyType::Enter) : chance(30) ? Char('+') : any();
    case ScreenKind::Editor: return chance(95) ? EditorKey() : any();
    case ScreenKind::EditorPrompt: return chance(95) ? EditorPromptKey() : any();
    case ScreenKind::EditorYesNo:
      if (chance(50)) return pick("yYnN");
      if (chance(40)) return Special(chance(50) ? HostKeyType::Enter : HostKeyType::Escape);
      return any();
    case ScreenKind::Help:
    case ScreenKind::Other: return any();
  }
  // Reached only if kind matches none of the cases, since each of them returns.
  return any();
}

// The editor's keys: typing, the line engine's editing and moving keys, the window and
// function keys, and the Alt letters (on the Z-100 by F0, Shift-F1, and the letter); now and
// then Escape or Alt-X to leave.
HostKey Session::EditorKey() {
  auto chance = [this](int percent) { return static_cast<int>(rng_() % 100) < percent; };
  const bool z100 = options_.kind == platform::MachineKind::Z100;
  auto alt = [&](char32_t letter) {
    // The Z-100 form drops the letter. It follows as a key of its own, once EditorPromptKey() sees
    // "ALTERNATE: " on the screen.
    return z100 ? HostKey{HostKeyType::F, 0, 1, true} : HostKey{HostKeyType::Char, letter, 0, false, false, true};
  };
  static constexpr HostKeyType kMoves[] = {HostKeyType::Up,   HostKeyType::Down, HostKeyType::Left,
                                           HostKeyType::Right, HostKeyType::Home, HostKeyType::End,
                                           HostKeyType::PgUp, HostKeyType::PgDn};
  static constexpr HostKeyType kEdits[] = {HostKeyType::Backspace, HostKeyType::Delete, HostKeyType::Tab,
                                           HostKeyType::Insert,    HostKeyType::Enter};
  // W stands here three times in 13, so that saves come up more often.
  static constexpr std::string_view kLetters = "ABEFOWWabefow";
  // With the chances taken in turn, about 5 keys in 100 try to leave, 38 type, 20 move, 15 edit, 9
  // are function keys and 13 are Alt letters.
  if (chance(5)) return chance(80) ? Special(HostKeyType::Escape) : alt('x');
  if (chance(40)) {
    if (chance(5)) {
      static constexpr char32_t kWide[] = {0xE9, 0x2502, 0xA0, 0xFC, 0x1A, 0x0D, 0x0A, 0x7F};
      return Char(kWide[rng_() % std::size(kWide)]);
    }
    return Char(static_cast<char32_t>(0x20 + rng_() % 0x5F));
  }
  if (chance(35)) {
    HostKey k = Special(kMoves[rng_() % std::size(kMoves)]);
    k.ctrl = chance(15);
    return k;
  }
  if (chance(40)) return chance(15) ? Char(0x18) : Special(kEdits[rng_() % std::size(kEdits)]);  // 0x18: Ctrl-X
  if (chance(40)) return HostKey{HostKeyType::F, 0, 1 + static_cast<int>(rng_() % 12)};
  return alt(chance(70) ? kLetters[rng_() % kLetters.size()] : static_cast<char32_t>('a' + rng_() % 26));
}

// Answers at "Filespec: " (names and paths of every kind), "Buffer: " (numbers, some out of
// range) and "ALTERNATE: " (a command letter).
HostKey Session::EditorPromptKey() {
  auto pick = [this](std::string_view s) { return Char(static_cast<unsigned char>(s[rng_() % s.size()])); };
  auto chance = [this](int percent) { return static_cast<int>(rng_() % 100) < percent; };
  static constexpr HostKeyType kEdits[] = {HostKeyType::Backspace, HostKeyType::Left, HostKeyType::Right,
                                           HostKeyType::Delete,    HostKeyType::Home, HostKeyType::End};
  // Tells the three prompts apart by their text in row 25, as ScreenKind has one value for all of
  // them. What is neither "ALTERNATE: " nor "Buffer: " is answered as a file name.
  ScreenReader s(tm_->computer().machine);
  if (s.Text(25, 2, 12) == "ALTERNATE: ") {
    if (chance(10)) return Special(HostKeyType::Escape);
    // The printable characters from 0x21 to 0x7E, so a blank is never sent here.
    return chance(60) ? pick("ABEFOWXabefow") : Char(static_cast<char32_t>(0x21 + rng_() % 0x5E));
  }
  if (s.Text(25, 2, 9) == "Buffer: ") {
    if (chance(50)) return pick("0123456789");
    if (chance(60)) return Special(HostKeyType::Enter);
    return Special(chance(50) ? HostKeyType::Escape : HostKeyType::Backspace);
  }
  // About 40 keys in 100 add to the name and 24 press Enter, so names tend to stay short; Burst()
  // brings the longer ones.
  if (chance(40)) return pick("ABCDEFGHIJKLMNOPQRSTUVWXYZabcxyz0123456789.\\:*?-_~ ");
  if (chance(40)) return Special(HostKeyType::Enter);
  if (chance(20)) return Special(HostKeyType::Escape);
  return Special(kEdits[rng_() % std::size(kEdits)]);
}

// Keys arriving at once, as a paste does. In a prompt: a name, a path, a number or a run of
// characters, and at most one key that ends the prompt, the last, so that every key the checks
// must see confirming something is pressed on its own. On the directory screen: moves and tags.
std::vector<HostKey> Session::Burst(ScreenKind kind) {
  static constexpr const char* kTexts[] = {"..",      "A:",    "D:\\",  "C:\\SUB", "*.*",  "SUB\\NEW.TXT", "99999",
                                           "16",      "\\",    "D:",    "B:",      "..\\", "README",       "GO.BAT",
                                           "TYPE X ", "LONGNA~1.TEX", "CON", "NUL", "C:\\PLIX\\PLIX.CFG"};
  std::vector<HostKey> keys;
  if (kind == ScreenKind::Editor) {
    // Lines of text, pasted into the window.
    const int n = 2 + static_cast<int>(rng_() % 60);
    // From 2 to 61 keys, one in thirty of them Enter or Tab.
    for (int i = 0; i < n; ++i)
      keys.push_back(rng_() % 30 == 0 ? Special(rng_() % 4 ? HostKeyType::Enter : HostKeyType::Tab)
                                      : Char(static_cast<char32_t>(0x20 + rng_() % 0x5F)));
    return keys;
  }
  if (kind == ScreenKind::Directory) {
    static constexpr HostKeyType kMoves[] = {HostKeyType::Up, HostKeyType::Down, HostKeyType::Left,
                                             HostKeyType::Right, HostKeyType::Home, HostKeyType::PgDn};
    const int n = 2 + static_cast<int>(rng_() % 40);
    // One key in four is a T or an n, the others move, so tags land on scattered entries.
    for (int i = 0; i < n; ++i)
      keys.push_back(rng_() % 4 ? Special(kMoves[rng_() % std::size(kMoves)]) : Char(rng_() % 2 ? 'T' : 'n'));
    return keys;
  }
  // Two times in three a prepared text, else 2 to 91 random characters.
  if (rng_() % 3 != 0) {
    for (char c : std::string(kTexts[rng_() % std::size(kTexts)])) keys.push_back(Char(static_cast<unsigned char>(c)));
  } else {
    const int n = 2 + static_cast<int>(rng_() % 90);
    for (int i = 0; i < n; ++i) keys.push_back(Char(static_cast<char32_t>(0x20 + rng_() % 0x5F)));
  }
  // The key that ends a prompt of the editor's comes on its own, so that the checks see the name.
  if (kind != ScreenKind::EditorPrompt && rng_() % 2) keys.push_back(Special(HostKeyType::Enter));
  return keys;
}

// Of 1000 rolls, 40 change something on the host and 8 let time pass; the others give keys. The
// screen is read here, just before Apply(), so the key suits what is shown.
Action Session::Choose() {
  const int roll = static_cast<int>(rng_() % 1000);
  if (roll < 40) return HostChange();
  Action a;
  if (roll < 48) {
    a.kind = Kind::Advance;
    // Half of the waits stay below 2 seconds, the other half may last up to 200.
    a.n = static_cast<long>(rng_() % 2 ? rng_() % 2000 : rng_() % 200000);
    return a;
  }
  ScreenReader s(tm_->computer().machine);
  const ScreenKind kind = Classify(s);
  const bool filespec = kind == ScreenKind::EditorPrompt && s.Text(25, 2, 11) == "Filespec: ";
  // Rolls from 48 up to this limit paste: 8 in 1000 in the editor, 22 elsewhere. On screens that
  // take no paste they give a single key.
  const int pastes = kind == ScreenKind::Editor ? 56 : 70;  // the editor's are longer
  if (roll < pastes && (kind == ScreenKind::Directory || kind == ScreenKind::StatusPrompt ||
                        kind == ScreenKind::Editor || filespec)) {
    a.kind = Kind::Paste;
    a.keys = Burst(kind);
    return a;
  }
  // The kind is not set here, so a new Action has to start out as Kind::Key.
  a.keys = {KeyFor(kind)};
  return a;
}

}  // namespace fuzz
