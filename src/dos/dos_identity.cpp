// What the host knows of the files behind DOS paths: identity, links, and the host form of
// a word on a command line.
#include <sys/stat.h>

#include "dos/dos_files.h"
#include "dos/dos_folders.h"

namespace platform {

bool DosFiles::SameHostFile(const char* a, const char* b) {
  const std::optional<std::string> ha = ExistingHost(a), hb = ExistingHost(b);
  if (!ha || !hb) return false;
  struct stat sa, sb;
  if (stat(ha->c_str(), &sa) != 0 || stat(hb->c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool DosFiles::IsLink(const char* path) {
  const std::optional<std::string> host = ExistingHost(path);
  struct stat st;
  return host && lstat(host->c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<std::string> DosFiles::HostWord(const std::string& word) {
  if (word.find_first_of("*?") != std::string::npos) return std::nullopt;
  const std::optional<std::string> host = HostPath(word.c_str());
  if (!host) return std::nullopt;
  // As typed, relative to the host folder of the current directory, the word may name the
  // same file already.
  const std::optional<std::string> folder = HostPath(".");
  const std::string typed = word.starts_with('/') || !folder ? word : JoinHost(*folder, word);
  struct stat a, b;
  if (lstat(typed.c_str(), &a) == 0 && lstat(host->c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
    return std::nullopt;
  return host;
}

}  // namespace platform
