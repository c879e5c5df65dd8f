/*
 * Works out which host folder each DOS drive stands for, where the program starts, and the DOS
 * path of its own file. Both public functions first try the drives already there and give a folder
 * its own letter only when its DOS path is missing or too long. MakeDriveSetup runs first;
 * ProgramDosPath then adds to the same setup, sharing its name registry so that a folder has the
 * same DOS name in both.
 */
#include "dos/drive_setup.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>

#include "dos/dos_folders.h"

namespace platform {
namespace {

constexpr std::size_t kMaxCurrentDirectory = 63, kMaxProgramPath = 64;
constexpr int kDriveC = 2, kDriveD = 3;

// A drive without a medium still has an entry, so its letter counts as taken; -1 means that D: to
// Z: are all in use.
int FreeLetter(const std::map<int, std::string>& drives) {
  for (int letter = kDriveD; letter < 26; ++letter)
    if (!drives.contains(letter)) return letter;
  return -1;
}

std::string Variable(const PlatformSettings& settings, std::string_view name) {
  // The '=' must follow at once, so that HOME does not match HOMEPATH=. An unset variable and an
  // empty one both give "".
  for (const std::string& var : settings.programEnvironment)
    if (var.size() > name.size() && var.starts_with(name) && var[name.size()] == '=') return var.substr(name.size() + 1);
  return "";
}

std::string ConfigHome(const PlatformSettings& settings) {
  const std::string xdg = Variable(settings, "XDG_CONFIG_HOME");
  if (xdg.starts_with('/')) return xdg;  // a relative value is to be ignored
  std::string home = Variable(settings, "HOME");
  if (home.empty())
    if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir;
  return home + "/.config";
}

}  // namespace

DriveSetup MakeDriveSetup(const PlatformSettings& settings, const std::string& hostCwd) {
  DriveSetup setup;
  setup.drives = {{0, ""}, {1, ""}, {kDriveC, "/"}};
  // Settings come after the defaults and may replace even C:. A relative folder is taken from
  // hostCwd, an absolute one as it is.
  for (const auto& [letter, folder] : settings.drives)
    setup.drives[letter] = folder.empty() ? "" : CanonicalHost(std::filesystem::path(hostCwd) / folder);
  const std::string cwd = CanonicalHost(hostCwd);
  setup.names = std::make_shared<DosNameRegistry>();
  FolderCache cache(setup.names);
  const std::string& c = setup.drives[kDriveC];
  if (!c.empty()) {
    // Only C: is offered, so a folder that another drive also maps still gets its path on C:.
    const std::optional<std::string> dos = DosPathOf({{kDriveC, c}}, cache, cwd);
    if (dos && dos->size() - 3 <= kMaxCurrentDirectory) {
      setup.currentDirectory = dos->substr(3);  // without "C:\"
      return setup;
    }
  }
  const int letter = FreeLetter(setup.drives);
  if (letter >= 0) {
    setup.drives[letter] = cwd;
    setup.currentDrive = letter;
  }
  return setup;
}

std::string ProgramDosPath(DriveSetup& setup, const PlatformSettings& settings) {
  std::string dir = ConfigHome(settings) + "/plix";
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  dir = CanonicalHost(dir);
  if (!setup.names) setup.names = std::make_shared<DosNameRegistry>();
  FolderCache cache(setup.names);
  std::optional<std::string> path = DosPathOf(setup.drives, cache, dir);
  // A drive's root already ends in a backslash. The limit below counts the file name too.
  if (path) *path += path->ends_with('\\') ? "PLIX.EXE" : "\\PLIX.EXE";
  if (path && path->size() <= kMaxProgramPath) return *path;
  const int letter = FreeLetter(setup.drives);
  // With no letter left, a path over the limit is still returned; the default serves only when
  // there is none.
  if (letter < 0) return path.value_or(MachineConfig{}.programPath);
  setup.drives[letter] = dir;
  return std::string(1, static_cast<char>('A' + letter)) + ":\\PLIX.EXE";
}

}  // namespace platform
