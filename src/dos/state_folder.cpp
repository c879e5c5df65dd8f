#include "dos/state_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

namespace platform {
namespace {

constexpr std::size_t kNameMax = NAME_MAX;
constexpr int kNumberedNames = 1000;

// The home folder without a slash at its end ("" for the root folder).
std::optional<std::string> HomeFolder() {
  std::string home;
  if (const char* set = std::getenv("HOME"); set && *set == '/') home = set;
  else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') home = pw->pw_dir;
  else return std::nullopt;
  while (home.ends_with('/')) home.pop_back();
  return home;
}

// Makes the folders of an absolute path that are missing after its first `kept` bytes, each
// for the user alone.
bool MakeFolders(const std::string& path, std::size_t kept) {
  for (std::size_t at = path.find('/', kept + 1);; at = path.find('/', at + 1)) {
    const std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (at == std::string::npos) break;
  }
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(path.c_str(), W_OK | X_OK) == 0;
}

// A folder in the shared temporary folder ($TMPDIR, else /tmp) that no other user can have
// made, replaced or opened.
std::string PrivateFolder() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/plix-" + std::to_string(geteuid());
  if (mkdir(path.c_str(), 0700) == 0) return path;
  struct stat st {};
  if (errno != EEXIST || lstat(path.c_str(), &st) != 0) return "";
  const bool own = S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
  return own ? path : "";
}

}  // namespace

std::string StateFolder() {
  // Folders on the way are made for the state folder named, but a home folder must exist.
  std::string folder;
  std::size_t kept = 0;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') {
    folder = std::string(state) + "/plix";
  } else if (const std::optional<std::string> home = HomeFolder()) {
    folder = *home + "/.local/state/plix";
    kept = home->size();
  }
  if (!folder.empty() && MakeFolders(folder, kept)) return folder;
  return PrivateFolder();
}

std::string FittedName(std::string_view name, std::string_view suffix) {
  if (name.size() + suffix.size() > kNameMax) {
    std::size_t keep = suffix.size() < kNameMax ? kNameMax - suffix.size() : 0;
    // Not inside a UTF-8 sequence: its continuation bytes are 10xxxxxx.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    name = name.substr(0, keep);
  }
  return std::string(name) + std::string(suffix);
}

int CreateNewFile(const std::string& folder, std::string_view name, std::string_view suffix, std::string& path) {
  for (int n = 0; n < kNumberedNames; ++n) {
    const std::string numbered = n ? "." + std::to_string(n) + std::string(suffix) : std::string(suffix);
    path = folder + "/" + FittedName(name, numbered);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace platform
