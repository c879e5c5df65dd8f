/*
 * Turns the first word of a command line into a host file by trying candidate names, in order,
 * through the caller's lookup function; the first hit ends the search. The word is tried as typed
 * before any extension or folder is added.
 */
#include "dos/command_search.h"

#include <strings.h>

#include <algorithm>
#include <vector>

namespace platform {
namespace {

bool IsBatchName(const std::string& name) {
  return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".BAT") == 0;
}

// PATH's folders, each ready to have a name appended.
std::vector<std::string> PathFolders(const std::string& path) {
  std::vector<std::string> folders;
  for (std::size_t start = 0; start < path.size();) {
    // The last folder has no ";" after it, so npos is cut down to the string's end.
    const std::size_t end = std::min(path.find(';', start), path.size());
    std::string folder = path.substr(start, end - start);
    if (!folder.empty() && folder.find('/') == std::string::npos) {
      // "C:" stays as it is and so still means that drive's current directory; "C:\DOS" gets its
      // separator.
      if (!folder.ends_with('\\') && !folder.ends_with(':')) folder += '\\';
      folders.push_back(folder);
    }
    start = end + 1;
  }
  return folders;
}

}  // namespace

std::optional<FoundCommand> SearchCommand(const std::string& line, const std::string& path,
                                          const std::function<std::optional<std::string>(const std::string&)>& hostFile) {
  const std::size_t at = line.find_first_not_of(' ');
  if (at == std::string::npos) return std::nullopt;
  const std::size_t end = std::min(line.find(' ', at), line.size());
  const std::string word = line.substr(at, end - at);
  if (word.find_first_of("*?") != std::string::npos) return std::nullopt;
  if (const auto host = hostFile(word)) {
    if (!IsBatchName(word)) return std::nullopt;
    return FoundCommand{*host, true, end};
  }
  const std::size_t nameAt = word.find_last_of("\\:");
  // Only dots after the last separator count, so "..\PROG" still has its extensions tried.
  if (word.find('.', nameAt == std::string::npos ? 0 : nameAt + 1) != std::string::npos) return std::nullopt;
  // The empty prefix stands for the current directory, or for the word's own folder when it has
  // one.
  std::vector<std::string> folders{""};
  if (nameAt == std::string::npos) {
    const std::vector<std::string> more = PathFolders(path);
    folders.insert(folders.end(), more.begin(), more.end());
  }
  for (const std::string& folder : folders) {
    for (const char* ext : {".COM", ".EXE", ".BAT"}) {
      const std::string name = folder + word + ext;
      if (const auto host = hostFile(name)) return FoundCommand{*host, IsBatchName(name), end};
    }
  }
  return std::nullopt;
}

}  // namespace platform
