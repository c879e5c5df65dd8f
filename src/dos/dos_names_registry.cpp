/*
 * Gives host names their DOS names and finds the host name again from two tables: plain names kept
 * per folder, and aliases shared by all folders. A '~' in a DOS name tells which table holds it.
 * Entries are only ever added, so a name once given keeps its meaning, and HostOf can find only
 * what DosNameOf has given before.
 */
#include "dos/dos_names_registry.h"

#include "dos/dos_names.h"

namespace platform {

std::string DosNameRegistry::DosNameOf(FolderId folder, const std::string& hostName, bool caseTwin) {
  if (std::string plain = PlainDosName(hostName); !plain.empty()) {
    FolderNames& names = folders_[folder];
    const auto it = names.plain.find(plain);
    if (it != names.plain.end() && it->second == hostName) return plain;
    // With README and readme both present, each is noted as a twin and gets an alias; readme keeps
    // its alias even after README has gone.
    if (it == names.plain.end() && !caseTwin && !names.twins.contains(hostName)) {
      names.plain.emplace(plain, hostName);
      return plain;
    }
    if (caseTwin) names.twins.insert(hostName);
  }
  return AliasOf(hostName);
}

const std::string* DosNameRegistry::HostOf(FolderId folder, const std::string& dosName) const {
  if (dosName.find('~') != std::string::npos) {
    const auto it = aliases_.find(dosName);
    return it != aliases_.end() ? &it->second : nullptr;
  }
  const auto f = folders_.find(folder);
  if (f == folders_.end()) return nullptr;
  const auto it = f->second.plain.find(dosName);
  return it != f->second.plain.end() ? &it->second : nullptr;
}

std::string DosNameRegistry::NextAlias(const std::string& hostName) const {
  const HostAliases aliases(hostName);
  for (int attempt = 0;; ++attempt) {
    std::string alias = aliases.Attempt(attempt);
    const auto it = aliases_.find(alias);
    // The same test as in AliasOf, so both choose the same alias as long as no other is given in
    // between.
    if (it == aliases_.end() || it->second == hostName) return alias;
  }
}

std::string DosNameRegistry::AliasOf(const std::string& hostName) {
  const HostAliases aliases(hostName);
  for (int attempt = 0;; ++attempt) {
    std::string alias = aliases.Attempt(attempt);
    const auto [it, given] = aliases_.try_emplace(alias, hostName);
    if (given || it->second == hostName) return alias;
  }
}

}  // namespace platform
