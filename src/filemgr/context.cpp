#include "filemgr/context.h"

#include <cstring>

namespace filemgr {

std::string Context::EntryPath(const std::uint8_t* name) const {
  std::string path = table.CurrentPath;
  if (path.back() != '\\') path += '\\';
  const void* end = std::memchr(name, 0, 12);
  path.append(reinterpret_cast<const char*>(name), end ? static_cast<const std::uint8_t*>(end) - name : 12);
  return path;
}

}  // namespace filemgr
