#include "dos/last_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace platform {
namespace {

// Writes `text` to a new file beside `path` and puts it in its place: 0, or the errno.
int ReplaceWhole(const std::string& path, const std::string& text) {
  std::string temp = path + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  std::size_t done = 0;
  int err = 0;
  while (done < text.size() && err == 0) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) err = n < 0 ? errno : EIO;
    else done += static_cast<std::size_t>(n);
  }
  if (err == 0 && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && std::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) unlink(temp.c_str());
  return err;
}

}  // namespace

void RecordLastFolder(Computer& computer) {
  const std::string& file = computer.machine.config().lastFolderFile;
  if (file.empty()) return;
  DosFiles& files = computer.files;
  const std::string dos =
      std::string(1, static_cast<char>('A' + files.CurrentDrive())) + ":\\" + files.CurrentDirectory(0).value;
  const std::optional<std::string> folder = files.HostPath(dos.c_str());
  std::string why;
  if (!folder) why = "the current folder is gone";
  else if (const int err = ReplaceWhole(file, *folder)) why = std::strerror(err);
  if (!why.empty())
    computer.machine.farewell().push_back("plix: the last folder could not be written to " + file + ": " + why);
}

}  // namespace platform
