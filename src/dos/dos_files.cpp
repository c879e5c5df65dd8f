#include "dos/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

#include "dos/dos_folders.h"
#include "dos/dos_names.h"
#include "dos/host_entry.h"
#include "dos/host_io.h"
#include "dos/host_replace.h"
#include "dos/write_gather.h"
#include "machine/cp437.h"

namespace platform {
namespace {

constexpr int kFirstHandle = 5, kHandles = 20;  // 0-4: the standard devices
constexpr std::size_t kMaxCurrentDirectory = 63;  // 64 bytes with the terminating NUL
constexpr std::size_t kSearchesKept = 8;
constexpr std::uint16_t kDtaSearch = 0, kDtaIndex = 4;  // in the 21 bytes of MS-DOS's own

using Operation = DosFiles::Operation;

// A path whose last part is empty (it ends in a separator or a drive), "." or ".." names a
// folder: no file is created for it, not even when that folder has gone.
bool NamesAFolder(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/:");
  const std::string_view last = cut == std::string_view::npos ? path : path.substr(cut + 1);
  return last.empty() || last == "." || last == "..";
}

// A typed name as the host spells it: code page 437 in UTF-8.
std::string Utf8Of(std::string_view typed) {
  std::string s;
  for (char c : typed) AppendUtf8(s, Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return s;
}

std::string JoinDos(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : "\\") + n;
  return s;
}

// A host folder held open, so that looking up each of its entries starts there.
class FolderHandle {
 public:
  FolderHandle() = default;
  explicit FolderHandle(const std::string& path) : fd_(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
  FolderHandle(FolderHandle&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  FolderHandle& operator=(FolderHandle&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  ~FolderHandle() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }  // -1 when the folder could not be opened

 private:
  int fd_ = -1;
};

// 512-byte sectors, as few per cluster as keep the count in 16 bits; beyond 64 the counts are
// capped, so that a large disk shows as about 2 GB.
FreeSpace Geometry(const struct statvfs& sv) {
  const std::uint64_t unit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
  const std::uint64_t total = sv.f_blocks * unit, avail = sv.f_bavail * unit;
  std::uint64_t spc = 1;
  while (spc < 64 && total / (512 * spc) > 0xFFFF) spc *= 2;
  auto clusters = [spc](std::uint64_t bytes) {
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(bytes / (512 * spc), 0xFFFF));
  };
  return {static_cast<std::uint16_t>(spc), clusters(avail), 512, clusters(total)};
}

// The critical error a host error raises, or -1.
int CriticalCode(int err, bool write) {
  switch (err) {
    case EROFS: return criterr::kWriteProtect;
    case ENOMEDIUM: return criterr::kNotReady;
    case EIO: return write ? criterr::kWriteFault : criterr::kReadFault;
    case ESTALE:
    case ENOTCONN: return criterr::kGeneralFailure;
    default: return -1;
  }
}

std::uint16_t DosError(int err, std::uint16_t notFound) {
  switch (err) {
    case ENOENT: return notFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case EINVAL: return doserr::kPathNotFound;
    case EMFILE:
    case ENFILE: return doserr::kTooManyOpenFiles;
    case EXDEV: return doserr::kNotSameDevice;
    default: return doserr::kAccessDenied;  // EACCES, EPERM, EEXIST, ENOTEMPTY, EISDIR, ENOSPC (a full folder)...
  }
}

}  // namespace

struct DosFiles::Impl {
  // One host access of a service.
  struct Access {
    int drive;
    Operation op;
    bool write;
    bool ignorable;  // whether Ignore can stand for success; where it cannot, it means Fail
    std::uint16_t notFound;
  };
  struct Outcome {
    std::uint16_t error = 0;
    std::uint16_t ignored = 0;  // the error that Ignore made look like success
  };
  struct DosPath {
    int drive = 0;
    std::vector<std::string> names;  // from the root, "." and ".." worked out
    std::string pattern;             // the last component, normalized, for a search
  };
  // A resolved DOS path.
  struct Target {
    std::string host, parentHost;  // for a missing name: the host path a create makes
    std::string name;              // the DOS name of the last component
    bool exists = true;
  };
  struct Handle {
    int fd = -1;
    int drive = 0;
    std::uint8_t access = 0;
    int pending = -1;  // a byte of a pipe, read before the rest
    bool pipe = false;                    // a pipe for reading: never waited on in the host
    std::unique_ptr<WriteGather> gather;  // for a file written through Create or Open
    dev_t dev = 0;  // the file's, to tell which handles share it
    ino_t ino = 0;
  };
  // A handle of CreateReplacement: its file (which owns the handle's fd), the folder whose
  // listing it changes, and the first write that did not put all its bytes out (an error, one
  // that Ignore passed over, or a short write): such a file is never put in place.
  struct Replacing {
    std::unique_ptr<HostReplacement> file;
    std::string parentHost;
    std::uint16_t lostWrite = 0;
  };
  struct Search {
    std::shared_ptr<const Folder> folder;
    std::string hostDir, parentDir;
    FolderHandle dir;     // where the entries' status is looked up
    std::optional<WriteCheck> writeCheck;
    std::string pattern;  // 11-character form
    std::uint8_t attributes = 0;
    int drive = 0;
    bool dots = false;      // "." and ".." come first, except in a drive's root
    std::uint32_t end = 0;  // the index after the last one to look at
  };

  Impl(Machine& m, DriveSetup setup)
      : machine(m),
        roots(std::move(setup.drives)),
        current(setup.currentDrive),
        folders(std::move(setup.names)) {
    std::vector<std::string>& names = cwd[current];
    const std::string& dir = setup.currentDirectory;
    for (std::size_t at = 0; at < dir.size();) {
      const std::size_t end = std::min(dir.find('\\', at), dir.size());
      if (end > at) names.push_back(NormalizeDosName(std::string_view(dir).substr(at, end - at)));
      at = end + 1;
    }
    DosPath start{current, names, ""};
    if (Target t; roots.contains(current) && Resolve(start, t) == 0 && t.exists) cwdHost[current] = t.host;
    // MS-DOS's own handler, until the program installs one: it fails the call.
    machine.SetVector(0x24, machine.RegisterHandler([](Registers& r) {
      r.ax = static_cast<std::uint16_t>((r.ax & 0xFF00) | criterr::kFail);
    }));
  }

  ~Impl() {
    for (std::size_t i = 0; i < handles.size(); ++i) {
      if (handles[i].gather) handles[i].gather->Finish();
      if (handles[i].fd >= 0 && !replacing[i].file) close(handles[i].fd);
    }
  }

  // Drive 0 = current, 1 = A; -1 when there is no such drive.
  int DriveIndex(std::uint8_t drive) const {
    const int d = drive == 0 ? current : drive - 1;
    return roots.contains(d) ? d : -1;
  }

  std::uint16_t Parse(const char* path, DosPath& out, bool search = false) {
    std::string_view s = path;
    out.drive = current;
    if (s.size() >= 2 && s[1] == ':') {
      const char letter = static_cast<char>(s[0] & ~0x20);
      if (letter < 'A' || letter > 'Z') return doserr::kPathNotFound;
      out.drive = letter - 'A';
      s.remove_prefix(2);
    }
    if (!roots.contains(out.drive)) return doserr::kPathNotFound;
    out.names.clear();
    if (s.empty() || (s[0] != '\\' && s[0] != '/')) out.names = cwd[out.drive];
    std::vector<std::string_view> parts;
    for (std::size_t at = 0; at < s.size();) {
      const std::size_t end = std::min(s.find_first_of("\\/", at), s.size());
      if (end > at) parts.push_back(s.substr(at, end - at));
      at = end + 1;
    }
    if (search) {
      if (parts.empty()) return doserr::kNoMoreFiles;
      out.pattern = NormalizeDosName(parts.back());
      parts.pop_back();
    }
    for (std::string_view part : parts) {
      std::string name = NormalizeDosName(part);
      if (name == ".") continue;
      if (name == "..") {
        if (out.names.empty()) return doserr::kPathNotFound;
        out.names.pop_back();
        continue;
      }
      out.names.push_back(std::move(name));
    }
    return 0;
  }

  // Finds the host entries of a DOS path; ENOTDIR when a folder on the way is missing.
  int Resolve(const DosPath& p, Target& t) {
    t = Target{roots.at(p.drive), roots.at(p.drive), "", true};
    std::size_t first = 0;
    // A path through the current directory reaches the folder that was entered, even when
    // the aliases on its way have changed since (a sibling created or removed on the host).
    const std::vector<std::string>& here = cwd[p.drive];
    if (const auto it = cwdHost.find(p.drive); it != cwdHost.end() && !here.empty() &&
        p.names.size() >= here.size() && std::equal(here.begin(), here.end(), p.names.begin())) {
      struct stat st {};
      if (stat(it->second.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        t.host = it->second;
        t.parentHost = t.host.substr(0, std::max<std::size_t>(t.host.rfind('/'), 1));
        t.name = here.back();
        first = here.size();
      }
    }
    for (std::size_t i = first; i < p.names.size(); ++i) {
      std::shared_ptr<const Folder> folder;
      if (const int err = folders.Get(t.host, folder)) return err == ENOENT ? ENOTDIR : err;
      const Folder::Lookup found = folder->FindDos(p.names[i]);
      t.parentHost = t.host;
      t.name = p.names[i];
      t.host = JoinHost(t.host, found.host);
      if (found.index == Folder::kNone) {
        if (i + 1 < p.names.size()) return ENOTDIR;
        t.exists = false;
        return 0;
      }
    }
    return 0;
  }

  int TakeInjected(const Access& a) {
    const auto it = injected.find({a.drive, a.op});
    if (it == injected.end() || it->second.times <= 0) return 0;
    --it->second.times;
    return it->second.hostErrno;
  }

  // Asks the critical-error handler; returns retry, ignore or fail.
  std::uint8_t Raise(int drive, bool write, int code, bool ignorable) {
    Registers regs;
    const int flags = (write ? 0x01 : 0) | 0x08 | 0x10 | (ignorable ? 0x20 : 0);  // bits 3-5: fail, retry, ignore allowed
    regs.ax = static_cast<std::uint16_t>(flags << 8 | drive);
    regs.di = static_cast<std::uint16_t>(code);
    machine.CallFar(machine.Vector(0x24), regs);
    const std::uint8_t answer = regs.ax & 0xFF;
    // Abort would end the program inside a service; it is taken as Fail.
    return answer == criterr::kRetry || (answer == criterr::kIgnore && ignorable) ? answer : criterr::kFail;
  }

  // Makes a host access, asking the critical-error handler about the errors that MS-DOS asks
  // it about. `attempt` returns 0 or a host errno and may be run again on Retry.
  template <class F>
  Outcome Run(const Access& a, F&& attempt) {
    for (;;) {
      int err = TakeInjected(a);
      if (!err) err = MediumPresent(a.drive) ? attempt() : ENOMEDIUM;
      // A full disk ends a write short, without an error.
      if (err == 0 || (a.op == Operation::Write && (err == ENOSPC || err == EFBIG))) return {};
      const int code = CriticalCode(err, a.write || err == EROFS);
      if (code < 0) return {DosError(err, a.notFound), 0};
      const std::uint8_t answer = Raise(a.drive, a.write || err == EROFS, code, a.ignorable);
      const auto dosError = static_cast<std::uint16_t>(doserr::kWriteProtect + code);
      if (answer == criterr::kIgnore) return {0, dosError};
      if (answer == criterr::kFail) return {dosError, 0};
    }
  }

  // Whether a drive has its medium (its host folder). Looked at once between two waits for a
  // key, that is once per command, rather than on every call of a service.
  bool MediumPresent(int drive) {
    const std::string& root = roots.at(drive);
    if (root.empty()) return false;
    const std::uint64_t command = machine.KeyWaits();
    if (const auto it = mediumSeen.find(drive); it != mediumSeen.end() && it->second == command) return true;
    struct stat st {};
    if (stat(root.c_str(), &st) != 0) return false;
    mediumSeen[drive] = command;
    return true;
  }

  Handle* GetHandle(std::uint16_t h) {
    return h >= kFirstHandle && h < kHandles && handles[h].fd >= 0 ? &handles[h] : nullptr;
  }

  // A handle of a regular file knows which file it is; one for writing gathers its writes.
  void NoteFile(int h) {
    Handle& handle = handles[h];
    struct stat st {};
    if (fstat(handle.fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    handle.dev = st.st_dev;
    handle.ino = st.st_ino;
    if (handle.access != 0) handle.gather = std::make_unique<WriteGather>(handle.fd);
  }

  // Writes out what a handle's writes gathered; a failure is a write fault, as writing them
  // straight would have been, and what the handler does not retry is dropped.
  void Flush(Handle& handle) {
    if (!handle.gather || !handle.gather->Pending()) return;
    const Outcome o = Run({handle.drive, Operation::Write, true, true, doserr::kFileNotFound},
                          [&] { return handle.gather->Flush(); });
    if (!o.error && !o.ignored) return;
    handle.gather->Discard();
    // A replacement that lost bytes is never put in place.
    if (Replacing& r = replacing[static_cast<std::size_t>(&handle - handles.data())]; r.file && !r.lostWrite)
      r.lostWrite = o.error ? o.error : doserr::kWriteFault;
  }

  // Before a service: every handle's gathered writes reach the host (`sameFileAs`: only those
  // of that handle's file; `except`: not that handle's).
  void FlushHandles(const Handle* sameFileAs = nullptr, const Handle* except = nullptr) {
    for (Handle& handle : handles) {
      if (&handle == except || !handle.gather) continue;
      if (sameFileAs && (handle.dev != sameFileAs->dev || handle.ino != sameFileAs->ino)) continue;
      Flush(handle);
    }
  }

  // What every service but those on one handle begins with.
  void Enter() {
    machine.Service();
    FlushHandles();
  }

  int FreeHandle() const {
    for (int h = kFirstHandle; h < kHandles; ++h)
      if (handles[h].fd < 0) return h;
    return -1;
  }

  // The next match of a search from `index` (0 ".", 1 "..", then the folder's entries, up to
  // the search's end) into the transfer area; ENOENT when none is left.
  int Next(const Search& s, std::uint32_t& index) {
    const Folder& folder = *s.folder;
    for (; index < s.end; ++index) {
      std::optional<EntryInfo> info;
      std::string_view dosName = index == 0 ? "." : "..";
      bool hidden = false;
      if (index < 2) {
        if (!s.dots || !MatchesDosPattern(s.pattern, dosName)) continue;
        // A subdirectory has both, as on MS-DOS, even when its host folder has gone.
        info = InfoOf(AT_FDCWD, (index == 0 ? s.hostDir : s.parentDir).c_str(), false)
                   .value_or(EntryInfo{dosattr::kDirectory, 0, 0, kDosEpoch});
        info->attributes = dosattr::kDirectory;
      } else {
        const std::size_t i = index - 2;
        hidden = HiddenHost(folder.HostName(i));
        if (hidden && !(s.attributes & dosattr::kHidden)) continue;
        dosName = folder.DosName(i);
        if (!MatchesDosPattern(s.pattern, dosName)) continue;
        info = InfoOf(s.dir.fd(), folder.HostName(i).data(), hidden, s.writeCheck ? &*s.writeCheck : nullptr);
      }
      constexpr std::uint8_t kSpecial = dosattr::kHidden | dosattr::kSystem | dosattr::kDirectory;
      if (!info || (info->attributes & kSpecial & ~s.attributes)) continue;
      Memory& mem = machine.memory();
      SearchRecord{info->attributes, info->time, info->date, info->size, std::string(dosName)}.WriteTo(mem, dta);
      mem.Write32(dta.segment, dta.offset + kDtaIndex, ++index);
      return 0;
    }
    return ENOENT;
  }

  Machine& machine;
  std::map<int, std::string> roots;
  int current;
  std::map<int, std::vector<std::string>> cwd;
  std::map<int, std::string> cwdHost;  // the host folder each current directory was entered as
  FarPtr dta;
  FolderCache folders;
  std::array<Handle, kHandles> handles{};
  std::array<Replacing, kHandles> replacing{};
  std::map<std::uint32_t, Search> searches;
  std::map<int, std::uint64_t> mediumSeen;  // drive to the wait for a key it was last found at
  std::uint32_t nextSearch = 1;
  struct Injection {
    int hostErrno, times;
  };
  std::map<std::pair<int, Operation>, Injection> injected;
};

DosFiles::DosFiles(Machine& machine, DriveSetup setup) : impl_(std::make_unique<Impl>(machine, std::move(setup))) {}
DosFiles::~DosFiles() = default;

std::uint8_t DosFiles::SelectDrive(std::uint8_t drive) {
  impl_->Enter();
  if (impl_->roots.contains(drive)) impl_->current = drive;
  return static_cast<std::uint8_t>(std::max(5, impl_->roots.empty() ? 0 : impl_->roots.rbegin()->first + 1));
}

std::uint8_t DosFiles::CurrentDrive() {
  impl_->Enter();
  return static_cast<std::uint8_t>(impl_->current);
}

void DosFiles::SetTransferArea(FarPtr dta) {
  impl_->Enter();
  impl_->dta = dta;
}

std::uint8_t DosFiles::DriveAllocation(std::uint8_t drive) {
  Impl& m = *impl_;
  m.Enter();
  const int d = m.DriveIndex(drive);
  if (d < 0) return 0xFF;
  struct statvfs sv {};
  const Impl::Outcome o = m.Run({d, Operation::DriveInfo, false, true, doserr::kPathNotFound},
                                [&] { return statvfs(m.roots.at(d).c_str(), &sv) == 0 ? 0 : errno; });
  return o.error || o.ignored ? 0xFF : static_cast<std::uint8_t>(Geometry(sv).sectorsPerCluster);
}

DosResult<FreeSpace> DosFiles::GetFreeSpace(std::uint8_t drive) {
  Impl& m = *impl_;
  m.Enter();
  const int d = m.DriveIndex(drive);
  if (d < 0) return {{}, doserr::kInvalidDrive};
  struct statvfs sv {};
  // The file system of the drive's current directory: the folders of a drive may lie on
  // several, and the root's is not the one the files there go to.
  const auto entered = m.cwdHost.find(d);
  const Impl::Outcome o = m.Run({d, Operation::DriveInfo, false, true, doserr::kPathNotFound}, [&] {
    if (entered != m.cwdHost.end() && statvfs(entered->second.c_str(), &sv) == 0) return 0;
    return statvfs(m.roots.at(d).c_str(), &sv) == 0 ? 0 : errno;
  });
  if (o.error || o.ignored) return {{}, o.error};
  return {Geometry(sv), 0};
}

DosResult<FreeSpace> DosFiles::GetFreeSpaceAt(const char* path) {
  Impl& m = *impl_;
  m.Enter();
  Impl::DosPath p;
  if (const std::uint16_t err = m.Parse(path, p)) return {{}, err};
  Impl::Target t;
  struct statvfs sv {};
  if (m.roots.at(p.drive).empty() || m.Resolve(p, t) != 0) return {{}, doserr::kPathNotFound};
  if (statvfs((t.exists ? t.host : t.parentHost).c_str(), &sv) != 0)
    return {{}, DosError(errno, doserr::kPathNotFound)};
  return {Geometry(sv), 0};
}

std::uint16_t DosFiles::MakeDirectory(const char* path) {
  Impl& m = *impl_;
  m.Enter();
  Impl::DosPath p;
  if (const std::uint16_t err = m.Parse(path, p)) return err;
  if (p.names.empty()) return doserr::kAccessDenied;
  Impl::Target t;
  return m.Run({p.drive, Operation::MakeDirectory, true, true, doserr::kPathNotFound}, [&] {
            if (const int err = m.Resolve(p, t)) return err;
            if (t.exists) return EEXIST;
            if (!IsValidDosName(t.name)) return EINVAL;
            if (mkdir(t.host.c_str(), 0777) != 0) return errno;
            m.folders.Forget(t.parentHost);
            return 0;
          }).error;
}

std::uint16_t DosFiles::RemoveDirectory(const char* path) {
  Impl& m = *impl_;
  m.Enter();
  Impl::DosPath p;
  if (const std::uint16_t err = m.Parse(path, p)) return err;
  if (p.names.empty()) return doserr::kAccessDenied;
  if (p.names == m.cwd[p.drive]) return doserr::kCurrentDirectory;
  Impl::Target t;
  return m.Run({p.drive, Operation::RemoveDirectory, true, true, doserr::kPathNotFound}, [&] {
            if (const int err = m.Resolve(p, t)) return err;
            if (!t.exists) return ENOENT;
            // A folder that is a symbolic link goes as the link, with nothing behind it.
            struct stat st {};
            const bool link = lstat(t.host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
            if (link && (stat(t.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) return ENOTDIR;
            if ((link ? unlink(t.host.c_str()) : rmdir(t.host.c_str())) != 0) return errno;
            m.folders.Forget(t.parentHost);
            return 0;
          }).error;
}

std::uint16_t DosFiles::ChangeDirectory(const char* path) {
  Impl& m = *impl_;
  m.Enter();
  Impl::DosPath p;
  if (const std::uint16_t err = m.Parse(path, p)) return err;
  if (JoinDos(p.names).size() > kMaxCurrentDirectory) return doserr::kPathNotFound;
  Impl::Target t;
  const Impl::Outcome o = m.Run({p.drive, Operation::ChangeDirectory, false, true, doserr::kPathNotFound}, [&] {
    if (const int err = m.Resolve(p, t)) return err;
    struct stat st {};
    if (!t.exists || stat(t.host.c_str(), &st) != 0) return ENOENT;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    // A folder that may not be searched would show nothing and run nothing.
    return access(t.host.c_str(), X_OK) == 0 ? 0 : errno;
  });
  if (!o.error && !o.ignored) {
    m.cwd[p.drive] = p.names;
    m.cwdHost[p.drive] = t.host;
  }
  return o.error;
}

DosResult<std::uint16_t> DosFiles::Create(const char* path, std::uint8_t attributes) {
  Impl& m = *impl_;
  m.Enter();
  if (attributes & (dosattr::kVolume | dosattr::kDirectory)) return {0, doserr::kAccessDenied};
  if (NamesAFolder(path)) return {0, doserr::kPathNotFound};
  Impl::DosPath p;
  if (const std::uint16_t err = m.Parse(path, p)) return {0, err};
  const int h = m.FreeHandle();
  if (h < 0) return {0, doserr::kTooManyOpenFiles};
  Impl::Target t;
  int fd = -1;
  const Impl::Outcome o = m.Run({p.drive, Operation::Create, true, false, doserr::kPathNotFound}, [&] {
    if (const int err = m.Resolve(p, t)) return err;
    if (t.exists) {
      if (const int refused = OverwriteRefusal(t.host)) return refused;
      fd = open(t.host.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
    } else {
      if (!IsValidDosName(t.name)) return EINVAL;
      // Exclusive: a host name that differs in case only is not taken over.
      fd = open(t.host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) m.folders.Forget(t.parentHost);
    }
    if (fd < 0) return errno;
    struct stat st {};
    if ((attributes & dosattr::kReadOnly) && fstat(fd, &st) == 0) fchmod(fd, st.st_mode & ~0222);
    return 0;
  });
  if (o.error) return {0, o.error};
  m.handles[h] = {.fd = fd, .drive = p.drive, .access = 2, .gather = nullptr};
  m.NoteFile(h);
  return {static_cast<std::uint16_t>(h), 0};
}

DosResult<std::uint16_t> DosFiles::Open(const char* path, std::uint8_t mode) {
  Impl& m = *impl_;
  m.Enter();
  const std::uint8_t access = mode & 7;  // the sharing bits have no meaning here
  if (access > 2) return {0, doserr::kInvalidAccess};
  Impl::DosPath p;
  if (const std::uint16_t err = m.Parse(path, p)) return {0, err};
  const int h = m.FreeHandle();
  if (h < 0) return {0, doserr::kTooManyOpenFiles};
  Impl::Target t;
  int fd = -1, first = -1;
  bool pipe = false;
  const Impl::Outcome o = m.Run({p.drive, Operation::Open, access != 0, false, doserr::kFileNotFound}, [&] {
    if (const int err = m.Resolve(p, t)) return err;
    struct stat st {};
    if (!t.exists || stat(t.host.c_str(), &st) != 0) return ENOENT;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
      pipe = access == 0;
      return OpenPipe(t.host, access, fd, first);
    }
    // Folders and devices are not opened: reading a device may wait for input or never end.
    if (!S_ISREG(st.st_mode)) return EACCES;
    if (access != 0)
      if (const int refused = WriteRefusal(t.host, st)) return refused;
    fd = open(t.host.c_str(), (access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR) | O_CLOEXEC);
    return fd < 0 ? errno : 0;
  });
  if (o.error) return {0, o.error};
  m.handles[h] = {.fd = fd, .drive = p.drive, .access = access, .pending = first, .pipe = pipe, .gather = nullptr};
  m.NoteFile(h);
  return {static_cast<std::uint16_t>(h), 0};
}

std::uint16_t DosFiles::Close(std::uint16_t handle) {
  Impl& m = *impl_;
  m.machine.Service();
  Impl::Handle* h = m.GetHandle(handle);
  if (!h) return doserr::kInvalidHandle;
  m.FlushHandles(h);
  if (h->gather) h->gather->Finish();
  if (m.replacing[handle].file)
    m.replacing[handle] = {};
  else
    close(h->fd);
  *h = {};
  return 0;
}

DosResult<std::uint16_t> DosFiles::Read(std::uint16_t handle, FarPtr buffer, std::uint16_t count) {
  Impl& m = *impl_;
  m.machine.Service();
  Impl::Handle* h = m.GetHandle(handle);
  if (!h) return {0, doserr::kInvalidHandle};
  if (h->access == 1) return {0, doserr::kAccessDenied};
  m.FlushHandles(h);  // this handle's writes too: a read follows them
  std::uint16_t done = 0;
  if (h->pending >= 0 && count > 0) {
    m.machine.memory().Write8(buffer.segment, buffer.offset, static_cast<std::uint8_t>(h->pending));
    h->pending = -1;
    done = 1;
  }
  const Impl::Outcome o = m.Run({h->drive, Operation::Read, false, true, doserr::kFileNotFound}, [&] {
    return Transfer(m.machine.memory(), buffer, count, done,
                    [&m, &done, fd = h->fd, pipe = h->pipe](std::uint8_t* p, std::size_t n) {
                      return pipe ? ReadPipe(m.machine, fd, p, n, done > 0) : read(fd, p, n);
                    });
  });
  if (o.error || o.ignored) return {0, o.error};
  return {done, 0};
}

DosResult<std::uint16_t> DosFiles::Write(std::uint16_t handle, FarPtr buffer, std::uint16_t count) {
  Impl& m = *impl_;
  m.machine.Service();
  Impl::Handle* h = m.GetHandle(handle);
  if (!h) return {0, doserr::kInvalidHandle};
  if (h->access == 0) return {0, doserr::kAccessDenied};
  m.FlushHandles(h, h);  // other handles of the file
  if (count == 0) m.Flush(*h);
  std::uint16_t done = 0;
  const Impl::Outcome o = m.Run({h->drive, Operation::Write, true, true, doserr::kFileNotFound}, [&] {
    if (count == 0) {
      const off_t at = lseek(h->fd, 0, SEEK_CUR);
      return at >= 0 && ftruncate(h->fd, at) == 0 ? 0 : errno;
    }
    if (h->gather)
      return Transfer(m.machine.memory(), buffer, count, done,
                      [h](std::uint8_t* p, std::size_t n) { return h->gather->Write(p, n); });
    return Transfer(m.machine.memory(), buffer, count, done,
                    [fd = h->fd](std::uint8_t* p, std::size_t n) { return WriteQuietly(fd, p, n); });
  });
  if (Impl::Replacing& r = m.replacing[handle]; r.file && !r.lostWrite)
    r.lostWrite = o.error ? o.error : o.ignored ? o.ignored : done < count ? doserr::kDiskFull : 0;
  if (o.error) return {0, o.error};
  return {o.ignored ? count : done, 0};
}

std::uint16_t DosFiles::Delete(const char* path) {
  Impl& m = *impl_;
  m.Enter();
  Impl::DosPath p;
  if (const std::uint16_t err = m.Parse(path, p)) return err;
  Impl::Target t;
  return m.Run({p.drive, Operation::Delete, true, true, doserr::kFileNotFound}, [&] {
            if (const int err = m.Resolve(p, t)) return err;
            if (!t.exists) return ENOENT;
            struct stat st {};
            if (lstat(t.host.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
              if (S_ISDIR(st.st_mode)) return EACCES;
              if (const int refused = WriteRefusal(t.host, st)) return refused;
            } else if (stat(t.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
              return EACCES;  // a folder link goes by removing the directory
            }
            // A link to a file goes as the link, whatever the file's attributes.
            if (unlink(t.host.c_str()) != 0) return errno;
            m.folders.Forget(t.parentHost);
            return 0;
          }).error;
}

DosResult<std::uint32_t> DosFiles::Seek(std::uint16_t handle, std::uint8_t origin, std::int32_t offset) {
  impl_->machine.Service();
  Impl::Handle* h = impl_->GetHandle(handle);
  if (!h) return {0, doserr::kInvalidHandle};
  impl_->FlushHandles(h);
  if (origin > 2) return {0, doserr::kInvalidFunction};
  const off_t base = origin == 0 ? 0 : lseek(h->fd, 0, origin == 1 ? SEEK_CUR : SEEK_END);
  // The position is 32 bits wide; one before the start wraps round, as on MS-DOS.
  const auto position = static_cast<std::uint32_t>(base + offset);
  if (base < 0 || lseek(h->fd, position, SEEK_SET) < 0) return {0, doserr::kAccessDenied};
  return {position, 0};
}

DosResult<std::uint8_t> DosFiles::GetAttributes(const char* path) {
  Impl& m = *impl_;
  m.Enter();
  Impl::DosPath p;
  if (const std::uint16_t err = m.Parse(path, p)) return {0, err};
  Impl::Target t;
  std::optional<EntryInfo> info;
  const Impl::Outcome o = m.Run({p.drive, Operation::Attributes, false, true, doserr::kFileNotFound}, [&] {
    if (const int err = m.Resolve(p, t)) return err;
    const bool hidden = !p.names.empty() && HiddenHost(t.host.substr(t.host.rfind('/') + 1));
    if (t.exists) info = InfoOf(AT_FDCWD, t.host.c_str(), hidden);
    return info ? 0 : ENOENT;
  });
  if (o.error || o.ignored) return {0, o.error};
  return {info->attributes, 0};
}

std::uint16_t DosFiles::SetAttributes(const char* path, std::uint8_t attributes) {
  Impl& m = *impl_;
  m.Enter();
  if (attributes & (dosattr::kVolume | dosattr::kDirectory)) return doserr::kAccessDenied;
  Impl::DosPath p;
  if (const std::uint16_t err = m.Parse(path, p)) return err;
  Impl::Target t;
  return m.Run({p.drive, Operation::Attributes, true, true, doserr::kFileNotFound}, [&] {
            if (const int err = m.Resolve(p, t)) return err;
            struct stat st {};
            if (!t.exists || stat(t.host.c_str(), &st) != 0) return ENOENT;
            // Only read-only is kept, in the write bits; hidden, system and archive are not.
            const mode_t mode = st.st_mode & 07777;
            const mode_t wanted = attributes & dosattr::kReadOnly ? mode & ~0222 : mode | S_IWUSR;
            return wanted == mode || chmod(t.host.c_str(), wanted) == 0 ? 0 : errno;
          }).error;
}

DosResult<std::string> DosFiles::CurrentDirectory(std::uint8_t drive) {
  impl_->Enter();
  const int d = impl_->DriveIndex(drive);
  if (d < 0) return {"", doserr::kInvalidDrive};
  return {JoinDos(impl_->cwd[d]), 0};
}

std::uint16_t DosFiles::FindFirst(const char* pattern, std::uint8_t attributes) {
  Impl& m = *impl_;
  m.Enter();
  Impl::DosPath p;
  if (const std::uint16_t err = m.Parse(pattern, p, true)) return err;
  Impl::Search s;
  std::uint32_t index = 0;
  const Impl::Outcome o = m.Run({p.drive, Operation::Find, false, false, doserr::kNoMoreFiles}, [&] {
    Impl::Target t;
    int err = m.Resolve(p, t);
    if (const auto entered = m.cwdHost.find(p.drive);
        (err || !t.exists) && entered != m.cwdHost.end() && !p.names.empty() && p.names == m.cwd[p.drive]) {
      // The current directory, removed on the host: still "." and ".." to leave it by.
      t.host = entered->second;
      t.parentHost = t.host.substr(0, std::max<std::size_t>(t.host.rfind('/'), 1));
      t.exists = true;
      err = 0;
    }
    if (err) return err;
    if (!t.exists) return ENOTDIR;
    s.hostDir = t.host;
    s.parentDir = t.parentHost;
    s.dir = FolderHandle(t.host);
    s.writeCheck = WriteCheckOf(s.dir.fd());
    s.attributes = attributes;
    s.drive = p.drive;
    s.dots = !p.names.empty();
    if (const int got = m.folders.Get(t.host, s.folder)) {
      // A subdirectory that cannot be read, or has gone, still lists "." and "..".
      if (!s.dots || CriticalCode(got, false) >= 0) return got == ENOENT ? ENOTDIR : got;
      s.folder = m.folders.Unread();
    }
    const bool literal = p.pattern.find_first_of("*?") == std::string::npos && p.pattern != "." && p.pattern != "..";
    if (literal) {
      // One name: looked up as a path is, not matched against every name in the folder.
      const Folder::Lookup found = s.folder->FindDos(p.pattern);
      if (found.index == Folder::kNone) return ENOENT;
      s.pattern = std::string(11, '?');
      index = static_cast<std::uint32_t>(found.index + 2);
      s.end = index + 1;
    } else {
      s.pattern = DosPatternForm(p.pattern);
      index = 0;
      s.end = static_cast<std::uint32_t>(s.folder->size() + 2);
    }
    return m.Next(s, index);
  });
  if (o.error) return o.error;
  if (m.searches.size() >= kSearchesKept) m.searches.erase(m.searches.begin());
  const std::uint32_t id = m.nextSearch++;
  m.searches[id] = std::move(s);
  m.machine.memory().Write32(m.dta.segment, m.dta.offset + kDtaSearch, id);
  return 0;
}

std::uint16_t DosFiles::FindNext() {
  Impl& m = *impl_;
  m.Enter();
  Memory& mem = m.machine.memory();
  const auto it = m.searches.find(mem.Read32(m.dta.segment, m.dta.offset + kDtaSearch));
  if (it == m.searches.end()) return doserr::kNoMoreFiles;
  std::uint32_t index = mem.Read32(m.dta.segment, m.dta.offset + kDtaIndex);
  return m.Run({it->second.drive, Operation::Find, false, false, doserr::kNoMoreFiles},
               [&] { return m.Next(it->second, index); })
      .error;
}

std::uint16_t DosFiles::Rename(const char* from, const char* to) {
  Impl& m = *impl_;
  m.Enter();
  Impl::DosPath pf, pt;
  if (const std::uint16_t err = m.Parse(from, pf)) return err;
  if (const std::uint16_t err = m.Parse(to, pt)) return err;
  if (pf.drive != pt.drive) return doserr::kNotSameDevice;
  if (pf.names.empty() || pt.names.empty()) return doserr::kAccessDenied;
  Impl::Target tf, tt;
  return m.Run({pf.drive, Operation::Rename, true, true, doserr::kFileNotFound}, [&] {
            if (const int err = m.Resolve(pf, tf)) return err;
            if (!tf.exists) return ENOENT;
            if (const int err = m.Resolve(pt, tt)) return err;
            if (tt.exists) return EEXIST;
            if (!IsValidDosName(tt.name)) return EINVAL;
            // A directory is renamed in its folder only, as on MS-DOS.
            struct stat st {};
            if (tf.parentHost != tt.parentHost && stat(tf.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return EACCES;
            if (renameat2(AT_FDCWD, tf.host.c_str(), AT_FDCWD, tt.host.c_str(), RENAME_NOREPLACE) != 0) {
              // A file system without the flag: the name was looked up free above.
              if (errno != EINVAL || rename(tf.host.c_str(), tt.host.c_str()) != 0) return errno;
            }
            m.folders.Forget(tf.parentHost);
            m.folders.Forget(tt.parentHost);
            return 0;
          }).error;
}

DosResult<std::uint32_t> DosFiles::GetFileDateTime(std::uint16_t handle) {
  Impl& m = *impl_;
  m.machine.Service();
  Impl::Handle* h = m.GetHandle(handle);
  if (!h) return {0, doserr::kInvalidHandle};
  m.FlushHandles(h);  // the writes still to come would change the time
  struct stat st {};
  const Impl::Outcome o = m.Run({h->drive, Operation::FileDateTime, false, true, doserr::kFileNotFound},
                                [&] { return fstat(h->fd, &st) == 0 ? 0 : errno; });
  if (o.error || o.ignored) return {0, o.error};
  std::uint16_t time = 0, date = 0;
  PackTime(st.st_mtim.tv_sec, time, date);
  return {std::uint32_t{time} | std::uint32_t{date} << 16, 0};
}

std::uint16_t DosFiles::SetFileDateTime(std::uint16_t handle, std::uint16_t time, std::uint16_t date) {
  Impl& m = *impl_;
  m.machine.Service();
  Impl::Handle* h = m.GetHandle(handle);
  if (!h) return doserr::kInvalidHandle;
  m.FlushHandles(h);  // the writes still to come would change the time again
  const timespec times[2] = {{0, UTIME_OMIT}, {UnpackTime(time, date), 0}};
  return m.Run({h->drive, Operation::FileDateTime, true, true, doserr::kFileNotFound},
               [&] { return futimens(h->fd, times) == 0 ? 0 : errno; })
      .error;
}

std::optional<std::string> DosFiles::HostPath(const char* path) {
  Impl& m = *impl_;
  m.FlushHandles();  // a program run on the host may read what was written
  Impl::DosPath p;
  Impl::Target t;
  if (m.Parse(path, p) || m.roots.at(p.drive).empty() || m.Resolve(p, t) || !t.exists) return std::nullopt;
  return t.host;
}

std::optional<std::string> DosFiles::DosPath(const std::string& hostPath) {
  return DosPathOf(impl_->roots, impl_->folders, hostPath);
}

std::optional<std::string> DosFiles::HostNamedPath(const std::string& typed) {
  Impl& m = *impl_;
  if (typed.find_first_of("*?") != std::string::npos) return std::nullopt;
  const std::size_t drive = typed.size() >= 2 && typed[1] == ':' ? 2 : 0;
  std::string dos = typed.substr(0, drive);
  bool changed = false;
  for (std::size_t at = drive; at <= typed.size();) {
    const std::size_t end = std::min(typed.find_first_of("\\/", at), typed.size());
    std::string part = typed.substr(at, end - at);
    const std::string normal = NormalizeDosName(part);
    if (!part.empty() && part != "." && part != ".." && (normal.size() != part.size() || !IsValidDosName(normal))) {
      Impl::DosPath p;
      Impl::Target t;
      std::shared_ptr<const Folder> folder;
      if (m.Parse(dos.c_str(), p) == 0 && !m.roots.at(p.drive).empty() && m.Resolve(p, t) == 0 && t.exists &&
          m.folders.Get(t.host, folder) == 0) {
        if (const std::size_t i = folder->FindHostIgnoringCase(Utf8Of(part)); i != Folder::kNone) {
          part = folder->DosName(i);
          changed = true;
        }
      }
    }
    dos += part;
    if (end < typed.size()) dos += typed[end];
    at = end + 1;
  }
  if (!changed) return std::nullopt;
  return dos;
}

DosResult<std::uint16_t> DosFiles::CreateReplacement(const char* path) {
  Impl& m = *impl_;
  m.Enter();
  if (NamesAFolder(path)) return {0, doserr::kPathNotFound};
  Impl::DosPath p;
  if (const std::uint16_t err = m.Parse(path, p)) return {0, err};
  const int h = m.FreeHandle();
  if (h < 0) return {0, doserr::kTooManyOpenFiles};
  Impl::Target t;
  auto replacement = std::make_unique<HostReplacement>();
  const Impl::Outcome o = m.Run({p.drive, Operation::Create, true, false, doserr::kPathNotFound}, [&] {
    if (const int err = m.Resolve(p, t)) return err;
    if (t.exists) {
      if (const int refused = OverwriteRefusal(t.host)) return refused;
    } else if (!IsValidDosName(t.name)) {
      return EINVAL;
    }
    return replacement->Begin(t.host);
  });
  if (o.error) return {0, o.error};
  m.folders.Forget(replacement->folder());
  m.handles[h] = {.fd = replacement->fd(), .drive = p.drive, .access = 2, .gather = nullptr};
  m.replacing[h] = {std::move(replacement), t.parentHost};
  m.NoteFile(h);
  return {static_cast<std::uint16_t>(h), 0};
}

std::uint16_t DosFiles::CommitReplacement(std::uint16_t handle, std::string* keptCopy) {
  Impl& m = *impl_;
  m.Enter();
  Impl::Handle* h = m.GetHandle(handle);
  if (!h || !m.replacing[handle].file) return doserr::kInvalidHandle;
  Impl::Replacing& r = m.replacing[handle];
  if (h->gather && h->gather->Finish() != 0 && !r.lostWrite) r.lostWrite = doserr::kWriteFault;
  const std::uint16_t lost = r.lostWrite;
  const int err = lost ? 0 : r.file->Commit();
  const std::string& kept = r.file->keptCopy();
  if (!kept.empty())
    m.machine.farewell().push_back("pLIX: a save of " + r.file->target() + " failed half-way; its old text is in " +
                                   kept);
  if (keptCopy) *keptCopy = kept;
  m.folders.Forget(r.file->folder());
  m.folders.Forget(r.parentHost);
  r = {};
  *h = {};
  if (lost) return lost;
  if (err == ENOSPC || err == EDQUOT || err == EFBIG) return doserr::kDiskFull;
  return err ? DosError(err, doserr::kFileNotFound) : 0;
}

FileStamp DosFiles::StampOfStatus(const struct ::stat& st) {
  return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

std::optional<FileStamp> DosFiles::StampOf(const char* path) {
  Impl& m = *impl_;
  m.Enter();
  Impl::DosPath p;
  Impl::Target t;
  if (m.Parse(path, p) || NamesAFolder(path) || !m.MediumPresent(p.drive) || m.Resolve(p, t)) return std::nullopt;
  struct stat st {};
  if (stat(t.host.c_str(), &st) == 0) return StampOfStatus(st);
  if (errno == ENOENT) return FileStamp{};
  return std::nullopt;
}

std::optional<FileStamp> DosFiles::StampOf(std::uint16_t handle) {
  impl_->machine.Service();
  Impl::Handle* h = impl_->GetHandle(handle);
  impl_->FlushHandles(h);
  struct stat st {};
  if (!h || fstat(h->fd, &st) != 0) return std::nullopt;
  return StampOfStatus(st);
}

void DosFiles::InjectError(int drive, Operation op, int hostErrno, int times) {
  impl_->injected[{drive, op}] = {hostErrno, times};
}

}  // namespace platform
