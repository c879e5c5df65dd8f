#include "dos/dos_names_registry.h"

#include "dos/dos_names.h"

namespace platform {

std::string DosNameRegistry::DosNameOf(FolderId folder, std::string_view hostName, bool caseTwin) {
  if (std::string plain = PlainDosName(hostName); !plain.empty()) {
    FolderNames& names = folders_[folder];
    const std::optional<std::string_view> given = names.plain.Find(plain);
    if (given == hostName) return plain;
    if (!given && !caseTwin && !names.twins.contains(std::string(hostName))) {
      names.plain.Give(plain, hostName);
      return plain;
    }
    if (caseTwin) names.twins.emplace(hostName);
  }
  return AliasOf(hostName);
}

std::optional<std::string_view> DosNameRegistry::HostOf(FolderId folder, std::string_view dosName) const {
  if (dosName.find('~') != std::string_view::npos) return aliases_.Find(dosName);
  const auto f = folders_.find(folder);
  if (f == folders_.end()) return std::nullopt;
  return f->second.plain.Find(dosName);
}

std::string DosNameRegistry::NextAlias(std::string_view hostName) const {
  const HostAliases aliases(hostName);
  for (int attempt = 0;; ++attempt) {
    std::string alias = aliases.Attempt(attempt);
    const std::optional<std::string_view> given = aliases_.Find(alias);
    if (!given || *given == hostName) return alias;
  }
}

std::string DosNameRegistry::AliasOf(std::string_view hostName) {
  const HostAliases aliases(hostName);
  for (int attempt = 0;; ++attempt) {
    std::string alias = aliases.Attempt(attempt);
    if (aliases_.Give(alias, hostName) == hostName) return alias;
  }
}

}  // namespace platform
