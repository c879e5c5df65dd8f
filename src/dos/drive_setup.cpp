#include "dos/drive_setup.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "dos/dos_folders.h"

namespace platform {
namespace {

constexpr std::size_t kMaxCurrentDirectory = 63, kMaxProgramPath = 64, kMaxEditPath = 79;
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

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Why a host path cannot be edited, or "" when it can: a regular file that can be read, or a
// name not there yet in a folder that can be entered.
std::string WhyNotEditable(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    return access(path.c_str(), R_OK) == 0 ? "" : std::strerror(errno);
  }
  if (errno != ENOENT) return std::strerror(errno);
  if (lstat(path.c_str(), &st) == 0) return "a broken symbolic link";
  if (path.ends_with('/') || stat(std::filesystem::path(path).parent_path().c_str(), &st) != 0)
    return std::strerror(ENOENT);
  return "";
}

bool IsComOrExe(const std::string& dosPath) {
  const std::size_t dot = dosPath.rfind('.');
  if (dot == std::string::npos || dosPath.find('\\', dot) != std::string::npos) return false;
  const std::string ext = dosPath.substr(dot + 1);
  return ext == "COM" || ext == "EXE";
}

}  // namespace

StartPlace MakeStartPlace(const PlatformSettings& settings, const std::string& hostCwd,
                          const std::vector<std::string>& operands) {
  namespace fs = std::filesystem;
  StartPlace start;
  PlatformSettings here = settings;
  for (auto& [letter, folder] : here.drives)
    if (!folder.empty()) folder = (fs::path(hostCwd) / folder).string();
  std::string startFolder = hostCwd;
  std::vector<std::pair<std::string, std::string>> files;  // host folder and name
  for (const std::string& operand : operands) {
    const std::string path = (fs::path(hostCwd) / operand).string();
    struct stat st {};
    if (!operand.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      if (operands.size() > 1) {
        start.error = Quoted(operand) + " is a folder: give one folder alone, or up to four files";
        return start;
      }
      if (access(path.c_str(), X_OK) != 0) {
        start.error = "cannot enter " + Quoted(operand) + ": " + std::strerror(errno);
        return start;
      }
      startFolder = path;
      continue;
    }
    const std::string why = operand.empty() ? std::strerror(ENOENT) : WhyNotEditable(path);
    if (!why.empty()) {
      start.error = "cannot open " + Quoted(operand) + ": " + why;
      return start;
    }
    files.emplace_back(CanonicalHost(fs::path(path).parent_path().string()), fs::path(path).filename().string());
  }
  if (!files.empty()) startFolder = files.front().first;
  start.drives = MakeDriveSetup(here, startFolder);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::optional<std::string> dos = EditFileDosPath(start.drives, files[i].first, files[i].second);
    if (!dos || IsComOrExe(*dos)) {
      start.error = "cannot open " + Quoted(operands[i]) + ": " +
                    (dos ? "the editor does not open .COM and .EXE files" : "no DOS name or drive letter for it");
      return start;
    }
    if (std::find(start.editFiles.begin(), start.editFiles.end(), *dos) == start.editFiles.end())
      start.editFiles.push_back(*dos);
  }
  return start;
}

std::optional<std::string> EditFileDosPath(DriveSetup& setup, const std::string& hostDir, const std::string& name) {
  const std::string dir = CanonicalHost(hostDir);
  if (!setup.names) setup.names = std::make_shared<DosNameRegistry>();
  FolderCache cache(setup.names);
  const std::optional<std::string> dosName = EntryDosName(cache, dir, name);
  if (!dosName) return std::nullopt;
  auto in = [&dosName](const std::string& folder) { return folder + (folder.ends_with('\\') ? "" : "\\") + *dosName; };
  // On the current drive when it holds the folder, as the start folder is found there: a file
  // of the start folder then has the path that E gives it.
  const std::map<int, std::string> current{{setup.currentDrive, setup.drives[setup.currentDrive]}};
  const std::map<int, std::string>* const candidates[] = {&current, &setup.drives};
  for (const std::map<int, std::string>* drives : candidates)
    if (const std::optional<std::string> folder = DosPathOf(*drives, cache, dir);
        folder && in(*folder).size() <= kMaxEditPath)
      return in(*folder);
  const int letter = FreeLetter(setup.drives);
  if (letter < 0) return std::nullopt;
  setup.drives[letter] = dir;
  setup.folderDrives.insert(letter);
  return in(std::string(1, static_cast<char>('A' + letter)) + ":\\");
}

DriveSetup MakeDriveSetup(const PlatformSettings& settings, const std::string& hostCwd) {
  DriveSetup setup;
  setup.drives = {{0, ""}, {1, ""}, {kDriveC, "/"}};
  for (const auto& [letter, folder] : settings.drives)
    setup.drives[letter] = folder.empty() ? "" : CanonicalHost(std::filesystem::path(hostCwd) / folder);
  const std::string cwd = CanonicalHost(hostCwd);
  setup.names = std::make_shared<DosNameRegistry>();
  FolderCache cache(setup.names);
  const std::string& c = setup.drives[kDriveC];
  if (!c.empty()) {
    const std::optional<std::string> dos = DosPathOf({{kDriveC, c}}, cache, cwd);
    if (dos && dos->size() - 3 <= kMaxCurrentDirectory) {
      setup.currentDirectory = dos->substr(3);  // without "C:\"
      return setup;
    }
  }
  const int letter = FreeLetter(setup.drives);
  if (letter >= 0) {
    setup.drives[letter] = cwd;
    setup.folderDrives.insert(letter);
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
  if (path) *path += path->ends_with('\\') ? "PLIX.EXE" : "\\PLIX.EXE";
  if (path && path->size() <= kMaxProgramPath) return *path;
  const int letter = FreeLetter(setup.drives);
  if (letter < 0) return path.value_or(MachineConfig{}.programPath);
  setup.drives[letter] = dir;
  setup.folderDrives.insert(letter);
  return std::string(1, static_cast<char>('A' + letter)) + ":\\PLIX.EXE";
}

}  // namespace platform
