#include "dos/recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "dos/dos_names.h"

namespace platform {
namespace {

// Writes the whole text to a file that does not exist yet; false (and no file) otherwise.
bool WriteNew(const std::string& path, std::span<const std::uint8_t> text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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

// A host name cut to at most `bytes`, not inside a UTF-8 character.
std::string Shortened(std::string name, std::size_t bytes) {
  if (name.size() <= bytes) return name;
  std::size_t cut = bytes;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  name.resize(cut);
  return name;
}

std::string StateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state == '/') return std::string(state) + "/plix";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/state/plix";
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
    const std::string beside = folder + "/" + name + ".save";
    if (WriteNew(beside, text)) return beside;
  }
  const std::string state = StateFolder();
  std::error_code ec;
  std::filesystem::create_directories(state, ec);
  for (int n = 0; n < 1000; ++n) {
    // A name too long to take the ending there is shortened to make room for it.
    const std::string ending = (n ? "." + std::to_string(n) : "") + ".save";
    const std::string path = state + "/" + Shortened(name, NAME_MAX - ending.size()) + ending;
    if (WriteNew(path, text)) return path;
    if (errno != EEXIST) break;
  }
  return "";
}

}  // namespace platform
