#include "dos/recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "dos/dos_names.h"
#include "dos/state_folder.h"

namespace platform {
namespace {

// Writes the whole text to a new file, open as `fd`, and closes it; false (and no file) when
// it could not be written.
bool WriteNew(int fd, const std::string& path, std::span<const std::uint8_t> text) {
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool ok = done == text.size() && fsync(fd) == 0;
  close(fd);
  if (!ok) unlink(path.c_str());
  return ok;
}

// The host folder and host file name a DOS name stands for, when its folder exists. A slash
// parts folders as a backslash does, as MS-DOS takes it.
bool HostPlace(DosFiles& files, const std::string& dosName, std::string& folder, std::string& name) {
  const std::size_t cut = dosName.find_last_of("\\/:");
  std::string dosFolder = cut == std::string::npos ? "" : dosName.substr(0, cut + 1);
  const std::string base = dosName.substr(cut == std::string::npos ? 0 : cut + 1);
  if (base.empty()) return false;
  const bool separator = dosFolder.ends_with('\\') || dosFolder.ends_with('/');
  if (dosFolder.size() > 1 && separator && dosFolder[dosFolder.size() - 2] != ':') dosFolder.pop_back();
  if (dosFolder.empty() || dosFolder.back() == ':') dosFolder += ".";
  const std::optional<std::string> hostFolder = files.HostPath(dosFolder.c_str());
  if (!hostFolder) return false;
  folder = *hostFolder;
  const std::optional<std::string> hostFile = files.HostPath(dosName.c_str());
  name = hostFile ? std::filesystem::path(*hostFile).filename().string() : HostNameFor(NormalizeDosName(base));
  return true;
}

}  // namespace

std::string WriteRecoveryFile(DosFiles& files, const std::string& dosName, std::span<const std::uint8_t> text) {
  std::string folder, name = "unnamed";
  if (HostPlace(files, dosName, folder, name)) {
    const std::string beside = folder + "/" + FittedName(name, ".save");
    if (WriteNew(open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600), beside, text)) return beside;
  }
  const std::string state = StateFolder();
  std::string path;
  if (!state.empty() && WriteNew(CreateNewFile(state, name, ".save", path), path, text)) return path;
  return "";
}

}  // namespace platform
