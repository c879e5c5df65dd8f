// Whether two DOS paths reach the same host file.
#include <sys/stat.h>

#include "platform/dos_files.h"

namespace platform {

bool DosFiles::SameHostFile(const char* a, const char* b) {
  const std::optional<std::string> ha = HostPath(a), hb = HostPath(b);
  if (!ha || !hb) return false;
  struct stat sa, sb;
  if (stat(ha->c_str(), &sa) != 0 || stat(hb->c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace platform
