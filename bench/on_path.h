#pragma once
// Where a peer program lies on PATH, so that a benchmark can leave out one not installed.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

inline std::optional<std::string> OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  for (std::string dirs = path ? path : ""; !dirs.empty();) {
    const std::size_t end = std::min(dirs.find(':'), dirs.size());
    const std::string candidate = dirs.substr(0, end) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    dirs.erase(0, end + 1);
  }
  return std::nullopt;
}
