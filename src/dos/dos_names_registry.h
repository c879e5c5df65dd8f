#pragma once
#include <sys/types.h>

#include <compare>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "dos/dos_name_table.h"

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
  std::string DosNameOf(FolderId folder, std::string_view hostName, bool caseTwin);
  // The host name that a DOS name was given for in `folder` (an alias: anywhere), if any;
  // it stays valid for the rest of the run.
  std::optional<std::string_view> HostOf(FolderId folder, std::string_view dosName) const;
  // The alias that `hostName` would get now, without giving it.
  std::string NextAlias(std::string_view hostName) const;

 private:
  std::string AliasOf(std::string_view hostName);

  struct FolderNames {
    DosNameTable plain;                     // plain DOS name to host name
    std::unordered_set<std::string> twins;  // host names aliased for a case twin
  };
  DosNameTable aliases_;  // alias to host name
  std::map<FolderId, FolderNames> folders_;
};

}  // namespace platform
