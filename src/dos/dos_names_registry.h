#pragma once
#include <sys/types.h>

#include <compare>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace platform {

// A host folder, by device and inode, so that its names follow it when it is renamed.
struct FolderId {
  dev_t dev = 0;
  ino_t ino = 0;
  auto operator<=>(const FolderId&) const = default;
};

// The DOS names handed out while the program runs. Once given, a DOS name stands for the
// same host name for the rest of the run, also after that name has gone from its folder, and
// a host name keeps its DOS name:
// - a plain name (see PlainDosName) is the host name's own in its folder, unless another name
//   there differed from it in case only when it was first given, or the plain name already
//   stands for another host name there;
// - any other gets an alias (see HashedAlias), one for the whole run: the same host name has
//   the same alias in every folder, and an alias that stands for one host name is never
//   given to another (the later one takes its next attempt).
class DosNameRegistry {
 public:
  // The DOS name of `hostName` in `folder`; `caseTwin` tells whether another name present
  // there differs from it in case only.
  std::string DosNameOf(FolderId folder, const std::string& hostName, bool caseTwin);
  // The host name that a DOS name was given for in `folder` (an alias: anywhere), if any.
  const std::string* HostOf(FolderId folder, const std::string& dosName) const;
  // The alias that `hostName` would get now, without giving it.
  std::string NextAlias(const std::string& hostName) const;

 private:
  std::string AliasOf(const std::string& hostName);

  struct FolderNames {
    std::unordered_map<std::string, std::string> plain;  // plain DOS name to host name
    std::unordered_set<std::string> twins;               // host names aliased for a case twin
  };
  std::unordered_map<std::string, std::string> aliases_;  // alias to host name
  std::map<FolderId, FolderNames> folders_;
};

}  // namespace platform
