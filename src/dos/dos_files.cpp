#include "dos/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>

#include "dos/dos_drives.h"
#include "dos/dos_folders.h"
#include "dos/dos_names.h"
#include "dos/dos_search.h"
#include "dos/handle_table.h"
#include "dos/host_access.h"
#include "dos/host_entry.h"
#include "dos/host_io.h"
#include "dos/host_replace.h"

namespace platform {
namespace {

using Operation = DosFiles::Operation;
using Outcome = HostAccess::Outcome;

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

// The last component of a host path, and the folder before it.
std::string LastName(const std::string& host) { return host.substr(host.rfind('/') + 1); }
std::string ParentOf(const std::string& host) { return host.substr(0, std::max<std::size_t>(host.rfind('/'), 1)); }

// The DOS error of a replacement that could not take its file's place.
std::uint16_t ReplacementError(int err) {
  if (err == ENOSPC || err == EDQUOT || err == EFBIG) return doserr::kDiskFull;
  return err ? DosError(err, doserr::kFileNotFound) : 0;
}

// How many replacements may be kept at once: each holds a descriptor, and a quarter of those
// the host allows is theirs at most.
std::size_t MostKept() {
  rlimit files{};
  const rlim_t allowed = getrlimit(RLIMIT_NOFILE, &files) == 0 ? files.rlim_cur : 1024;
  return static_cast<std::size_t>(std::clamp<rlim_t>(allowed / 4, 16, 512));
}

// A file may not be given the volume-label or directory attribute.
std::uint16_t AttributesRefused(std::uint8_t attributes) {
  return attributes & (dosattr::kVolume | dosattr::kDirectory) ? doserr::kAccessDenied : 0;
}

}  // namespace

struct DosFiles::Impl {
  Impl(Machine& m, DriveSetup setup)
      : machine(m),
        folders(std::move(setup.names)),
        drives(m, folders, std::move(setup)),
        host(m, drives),
        handles(host),
        searches(m.memory(), drives, folders, m.Strict()) {
    // The copies made so far are in place while a critical error is asked about.
    host.BeforeAsking([this] {
      if (kept.size() > 0) PlaceKept();
    });
  }

  // What every service but those on one handle begins with.
  void Enter() {
    searches.ServiceBegins();
    machine.Service();
    handles.FlushAll();
    Look();
    if (kept.size() > 0 && keptIn != machine.KeyWaits()) PlaceKept();
  }
  // Before folders are looked at: a folder's table is looked at once in a command, unless a
  // host program may have run since the command began.
  void Look() {
    const std::uint64_t command = machine.KeyWaits();
    folders.Within(command == programsSince ? std::nullopt : std::optional(command));
  }
  // Enter, then, unless the request is `refused` already (an error code), the path read.
  std::uint16_t EnterWithPath(const char* path, ParsedPath& p, PathUse use = PathUse::Any, std::uint16_t refused = 0) {
    Enter();
    return refused ? refused : drives.Parse(path, p, use);
  }
  // What a service on one handle begins with: the handle's open file, or null.
  OpenFile* EnterWithHandle(std::uint16_t handle) {
    searches.ServiceBegins();
    machine.Service();
    return handles.Get(handle);
  }
  // A host access on the entries of `p`, found afresh into `t` on each attempt. A file whose
  // replacement is kept takes its place first, but for its attributes, which are the
  // replacement's.
  template <class F>
  Outcome RunOn(const ParsedPath& p, HostTarget& t, const HostAccess::Request& r, F&& attempt) {
    return host.Run(r, [&] {
      const int err = drives.Resolve(p, t);
      if (err) return err;
      if (r.op != Operation::Attributes && kept.Of(t.host)) PlaceKept();
      return attempt();
    });
  }
  // What tells the write permission of files in a folder whose table was looked at in this
  // command without access(2) (see WriteCheck), or null.
  const WriteCheck* WriteCheckIn(const std::string& folder) {
    const struct stat* status = folders.StatusOf(folder);
    if (!status) return nullptr;
    const dev_t device = status->st_dev;
    const std::uint64_t command = machine.KeyWaits();
    auto [it, fresh] = writeChecks.try_emplace(device);
    if (fresh || it->second.first != command) {
      const std::optional<WriteCheck> check = WriteCheckOf(folder, device);
      if (!check) {
        writeChecks.erase(it);
        return nullptr;
      }
      it->second = {command, *check};
    }
    return &it->second.second;
  }
  // Puts the kept replacements in their places, noting how many took them and the first
  // failure for CommitKeptReplacements; after a failure, none is kept until it is told.
  void PlaceKept() {
    std::size_t placed = 0;
    std::vector<std::string> gone;
    const int err = kept.Commit(placed, gone);
    keptPlaced += placed;
    if (err && !keptError) keptError = ReplacementError(err);
    for (const std::string& host : gone) folders.Removed(ParentOf(host), LastName(host));
  }
  // RunOn for an access that makes the entry of `t` (of the kind `made`) or removes it
  // (`made` empty), which its folder's table follows.
  template <class F>
  Outcome ChangeEntry(const ParsedPath& p, HostTarget& t, const HostAccess::Request& r, std::optional<std::uint8_t> made,
                      F&& attempt) {
    return RunOn(p, t, r, [&] {
      const int err = attempt();
      if (!err && made) folders.Added(t.parentHost, LastName(t.host), *made);
      if (!err && !made) folders.Removed(t.parentHost, LastName(t.host));
      return err;
    });
  }

  // A change of directory's host access: `t` an existing folder that may be searched.
  Outcome FindFolder(const ParsedPath& p, HostTarget& t) {
    return RunOn(p, t, {p.drive, Operation::ChangeDirectory, false, true, doserr::kPathNotFound}, [&] {
      struct stat st {};
      if (!t.exists || stat(t.host.c_str(), &st) != 0) return ENOENT;
      if (!S_ISDIR(st.st_mode)) return ENOTDIR;
      // A folder that may not be searched would show nothing and run nothing.
      return access(t.host.c_str(), X_OK) == 0 ? 0 : errno;
    });
  }
  // Whether a drive is in use other than as the current one: by an open file, by the
  // program's own path (where PLIX.CFG is), or by a path the program keeps.
  bool InUse(int drive) const {
    const auto names = [drive](const std::string& path) {
      return path.size() >= 2 && path[1] == ':' && (path[0] & ~0x20) == 'A' + drive;
    };
    if (handles.AnyOn(drive) || names(machine.config().programPath)) return true;
    if (keptPaths)
      for (const std::string& path : keptPaths())
        if (names(path)) return true;
    return false;
  }

  Machine& machine;
  // The command in which a host program may have been run (see HostPath).
  std::uint64_t programsSince = static_cast<std::uint64_t>(-1);
  // Replacements that wait to take their places (see KeepReplacement): the command they
  // were kept in, how many have taken their places since CommitKeptReplacements, and the
  // first failure.
  KeptReplacements kept;
  const std::size_t mostKept = MostKept();
  std::uint64_t keptIn = 0;
  std::size_t keptPlaced = 0;
  std::uint16_t keptError = 0;
  // Device to the command its WriteCheck was made in, and that check.
  std::map<dev_t, std::pair<std::uint64_t, WriteCheck>> writeChecks;
  // Drive to the command its allocation was last found in, and that answer.
  std::map<int, std::pair<std::uint64_t, std::uint8_t>> allocations;
  FolderCache folders;
  DosDrives drives;
  HostAccess host;
  HandleTable handles;
  DosSearches searches;
  std::function<std::vector<std::string>()> keptPaths;
};

DosFiles::DosFiles(Machine& machine, DriveSetup setup) : impl_(std::make_unique<Impl>(machine, std::move(setup))) {}
DosFiles::~DosFiles() = default;

std::uint8_t DosFiles::SelectDrive(std::uint8_t drive) {
  Impl& m = *impl_;
  m.Enter();
  m.drives.Select(drive);
  const auto& roots = m.drives.roots();
  return static_cast<std::uint8_t>(std::max(5, roots.empty() ? 0 : roots.rbegin()->first + 1));
}

std::uint8_t DosFiles::CurrentDrive() {
  impl_->Enter();
  return static_cast<std::uint8_t>(impl_->drives.current());
}

void DosFiles::SetTransferArea(FarPtr dta) {
  impl_->Enter();
  impl_->searches.SetTransferArea(dta);
}

std::uint8_t DosFiles::DriveAllocation(std::uint8_t drive) {
  Impl& m = *impl_;
  m.Enter();
  const int d = m.drives.DriveIndex(drive);
  if (d < 0) return 0xFF;
  // Asked before every file a command copies: the drive's answer stands for the command.
  const std::uint64_t command = m.machine.KeyWaits();
  if (const auto it = m.allocations.find(d); it != m.allocations.end() && it->second.first == command)
    return it->second.second;
  struct statvfs sv {};
  const Outcome o = m.host.Run({d, Operation::DriveInfo, false, true, doserr::kPathNotFound},
                               [&] { return statvfs(m.drives.Root(d).c_str(), &sv) == 0 ? 0 : errno; });
  if (o.error || o.ignored) return 0xFF;
  const auto sectors = static_cast<std::uint8_t>(Geometry(sv).sectorsPerCluster);
  m.allocations[d] = {command, sectors};
  return sectors;
}

DosResult<FreeSpace> DosFiles::GetFreeSpace(std::uint8_t drive) {
  Impl& m = *impl_;
  m.Enter();
  const int d = m.drives.DriveIndex(drive);
  if (d < 0) return {{}, doserr::kInvalidDrive};
  struct statvfs sv {};
  // The file system of the drive's current directory: the folders of a drive may lie on
  // several, and the root's is not the one the files there go to.
  const std::string* entered = m.drives.EnteredHost(d);
  const Outcome o = m.host.Run({d, Operation::DriveInfo, false, true, doserr::kPathNotFound}, [&] {
    if (entered && statvfs(entered->c_str(), &sv) == 0) return 0;
    return statvfs(m.drives.Root(d).c_str(), &sv) == 0 ? 0 : errno;
  });
  if (o.error || o.ignored) return {{}, o.error};
  return {Geometry(sv), 0};
}

DosResult<FreeSpace> DosFiles::GetFreeSpaceAt(const char* path) {
  Impl& m = *impl_;
  ParsedPath p;
  if (const std::uint16_t err = m.EnterWithPath(path, p)) return {{}, err};
  HostTarget t;
  struct statvfs sv {};
  if (m.drives.Root(p.drive).empty() || m.drives.Resolve(p, t) != 0) return {{}, doserr::kPathNotFound};
  if (statvfs((t.exists ? t.host : t.parentHost).c_str(), &sv) != 0)
    return {{}, DosError(errno, doserr::kPathNotFound)};
  return {Geometry(sv), 0};
}

std::uint16_t DosFiles::MakeDirectory(const char* path) {
  Impl& m = *impl_;
  ParsedPath p;
  if (const std::uint16_t err = m.EnterWithPath(path, p)) return err;
  if (p.names.empty()) return doserr::kAccessDenied;
  HostTarget t;
  return m.ChangeEntry(p, t, {p.drive, Operation::MakeDirectory, true, true, doserr::kPathNotFound}, DT_DIR, [&] {
            if (t.exists) return EEXIST;
            if (!IsValidDosName(t.name)) return EINVAL;
            return mkdir(t.host.c_str(), 0777) == 0 ? 0 : errno;
          }).error;
}

std::uint16_t DosFiles::RemoveDirectory(const char* path) {
  Impl& m = *impl_;
  ParsedPath p;
  if (const std::uint16_t err = m.EnterWithPath(path, p)) return err;
  if (p.names.empty()) return doserr::kAccessDenied;
  if (m.drives.IsCurrentDirectory(p)) return doserr::kCurrentDirectory;
  HostTarget t;
  return m.ChangeEntry(p, t, {p.drive, Operation::RemoveDirectory, true, true, doserr::kPathNotFound}, std::nullopt, [&] {
            if (!t.exists) return ENOENT;
            // A folder that is a symbolic link goes as the link, with nothing behind it.
            struct stat st {};
            const bool link = lstat(t.host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
            if (link && (stat(t.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) return ENOTDIR;
            if ((link ? unlink(t.host.c_str()) : rmdir(t.host.c_str())) != 0) return errno;
            m.folders.Forget(t.host);
            return 0;
          }).error;
}

std::uint16_t DosFiles::ChangeDirectory(const char* path) {
  Impl& m = *impl_;
  ParsedPath p;
  if (const std::uint16_t err = m.EnterWithPath(path, p)) return err;
  if (JoinDos(p.names).size() > kMaxCurrentDirectory) return doserr::kPathNotFound;
  HostTarget t;
  const Outcome o = m.FindFolder(p, t);
  if (!o.error && !o.ignored) m.drives.SetCurrentDirectory(p, t.host);
  return o.error;
}

DosResult<std::string> DosFiles::EnterDirectory(const char* path) {
  Impl& m = *impl_;
  m.Enter();
  const int was = m.drives.current();
  ParsedPath back;
  const bool inGivenRoot = m.drives.CurrentDirectory(was).empty() && m.drives.ParentOf(was, back);
  ParsedPath p;
  if (const std::uint16_t err = m.drives.Parse(path, p)) return {"", err};
  const bool fits = JoinDos(p.names).size() <= kMaxCurrentDirectory;
  if (!fits && m.machine.Strict()) return {"", doserr::kPathNotFound};
  HostTarget t;
  const Outcome o = m.FindFolder(p, t);
  if (o.error || o.ignored) return {"", o.error};
  int drive = p.drive;
  if (fits) {
    m.drives.SetCurrentDirectory(p, t.host);
  } else {
    drive = m.drives.DriveFor(t.host, p, [&m](int d) { return m.InUse(d); });
    if (drive < 0) return {"", doserr::kPathNotFound};
    m.drives.SetCurrentDirectory({drive, {}, ""}, m.drives.Root(drive));
  }
  m.drives.Select(drive);
  const bool wentBack = inGivenRoot && p.drive == back.drive && p.names == back.names;
  return {wentBack ? m.drives.NameInParent(was) : "", 0};
}

void DosFiles::KeepDrivesOf(std::function<std::vector<std::string>()> paths) { impl_->keptPaths = std::move(paths); }

DosResult<std::uint16_t> DosFiles::Create(const char* path, std::uint8_t attributes) {
  Impl& m = *impl_;
  ParsedPath p;
  if (const std::uint16_t err = m.EnterWithPath(path, p, PathUse::File, AttributesRefused(attributes))) return {0, err};
  const int h = m.handles.FreeHandle();
  if (h < 0) return {0, doserr::kTooManyOpenFiles};
  HostTarget t;
  int fd = -1;
  const Outcome o = m.RunOn(p, t, {p.drive, Operation::Create, true, false, doserr::kPathNotFound}, [&] {
    if (t.exists) {
      struct stat st {};
      if (stat(t.host.c_str(), &st) != 0) return errno;
      if (const int refused = OverwriteRefusal(t.host, st, m.WriteCheckIn(t.parentHost))) return refused;
      fd = open(t.host.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
    } else {
      if (!IsValidDosName(t.name)) return EINVAL;
      // Exclusive: a host name that differs in case only is not taken over.
      fd = open(t.host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) m.folders.Added(t.parentHost, LastName(t.host), DT_REG);
    }
    if (fd < 0) return errno;
    struct stat st {};
    if ((attributes & dosattr::kReadOnly) && fstat(fd, &st) == 0) fchmod(fd, st.st_mode & ~0222);
    return 0;
  });
  if (o.error) return {0, o.error};
  return {m.handles.Place(h, {.fd = fd, .drive = p.drive, .access = 2}), 0};
}

DosResult<std::uint16_t> DosFiles::Open(const char* path, std::uint8_t mode) {
  Impl& m = *impl_;
  const std::uint8_t access = mode & 7;  // the sharing bits have no meaning here
  ParsedPath p;
  if (const std::uint16_t err = m.EnterWithPath(path, p, PathUse::Any, access > 2 ? doserr::kInvalidAccess : 0))
    return {0, err};
  const int h = m.handles.FreeHandle();
  if (h < 0) return {0, doserr::kTooManyOpenFiles};
  HostTarget t;
  int fd = -1, first = -1;
  bool pipe = false;
  struct stat st {};
  const Outcome o = m.RunOn(p, t, {p.drive, Operation::Open, access != 0, false, doserr::kFileNotFound}, [&] {
    if (t.exists && t.type == DT_REG && access == 0) {
      // A plain file by its folder's listing: opened without a look first, and taken as one
      // only if it still is (without waiting, should it have become a pipe).
      fd = open(t.host.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return 0;
      if (fd >= 0) close(fd);
      fd = -1;
    }
    if (!t.exists || stat(t.host.c_str(), &st) != 0) return ENOENT;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
      pipe = access == 0;
      return OpenPipe(t.host, access, fd, first);
    }
    // Folders and devices are not opened: reading a device may wait for input or never end.
    if (!S_ISREG(st.st_mode)) return EACCES;
    if (access != 0)
      if (const int refused = WriteRefusal(m.WriteCheckIn(t.parentHost), AT_FDCWD, t.host.c_str(), st)) return refused;
    fd = open(t.host.c_str(), (access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR) | O_CLOEXEC);
    return fd < 0 ? errno : 0;
  });
  if (o.error) return {0, o.error};
  return {m.handles.Place(h, {.fd = fd, .drive = p.drive, .access = access, .pending = first, .pipe = pipe}, &st), 0};
}

std::uint16_t DosFiles::Close(std::uint16_t handle) {
  Impl& m = *impl_;
  OpenFile* h = m.EnterWithHandle(handle);
  if (!h) return doserr::kInvalidHandle;
  m.handles.FlushAll(h);
  // A new file that was to be made goes again.
  if (h->replacement && h->replacement->file->fresh())
    m.folders.Removed(h->replacement->parentHost, LastName(h->replacement->host));
  m.handles.Close(*h);
  return 0;
}

DosResult<std::uint16_t> DosFiles::Read(std::uint16_t handle, FarPtr buffer, std::uint16_t count) {
  Impl& m = *impl_;
  OpenFile* h = m.EnterWithHandle(handle);
  if (!h) return {0, doserr::kInvalidHandle};
  if (h->access == 1) return {0, doserr::kAccessDenied};
  m.handles.FlushAll(h);  // this handle's writes too: a read follows them
  std::uint16_t done = 0;
  if (h->pending >= 0 && count > 0) {
    m.machine.memory().Write8(buffer.segment, buffer.offset, static_cast<std::uint8_t>(h->pending));
    h->pending = -1;
    done = 1;
  }
  const Outcome o = m.host.Run({h->drive, Operation::Read, false, true, doserr::kFileNotFound}, [&] {
    return Transfer(
        m.machine.memory(), buffer, count, done,
        [&m, &done, fd = h->fd, pipe = h->pipe](std::uint8_t* p, std::size_t n) {
          return pipe ? ReadPipe(m.machine, fd, p, n, done > 0) : read(fd, p, n);
        },
        !h->pipe);
  });
  if (h->gather) h->gather->MovedTo(h->gather->position() + done);
  if (o.error || o.ignored) return {0, o.error};
  return {done, 0};
}

DosResult<std::uint16_t> DosFiles::Write(std::uint16_t handle, FarPtr buffer, std::uint16_t count) {
  Impl& m = *impl_;
  OpenFile* h = m.EnterWithHandle(handle);
  if (!h) return {0, doserr::kInvalidHandle};
  if (h->access == 0) return {0, doserr::kAccessDenied};
  m.handles.FlushAll(h, h);  // other handles of the file
  if (count == 0) m.handles.Flush(*h);
  std::uint16_t done = 0;
  const Outcome o = m.host.Run({h->drive, Operation::Write, true, true, doserr::kFileNotFound}, [&] {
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
  h->NoteWrite(o.error ? o.error : o.ignored ? o.ignored : done < count ? doserr::kDiskFull : 0);
  if (o.error) return {0, o.error};
  return {o.ignored ? count : done, 0};
}

std::uint16_t DosFiles::Delete(const char* path) {
  Impl& m = *impl_;
  ParsedPath p;
  if (const std::uint16_t err = m.EnterWithPath(path, p)) return err;
  HostTarget t;
  return m.ChangeEntry(p, t, {p.drive, Operation::Delete, true, true, doserr::kFileNotFound}, std::nullopt, [&] {
            if (!t.exists) return ENOENT;
            struct stat st {};
            if (lstat(t.host.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
              if (S_ISDIR(st.st_mode)) return EACCES;
              if (const int refused = WriteRefusal(m.WriteCheckIn(t.parentHost), AT_FDCWD, t.host.c_str(), st))
                return refused;
            } else if (stat(t.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
              return EACCES;  // a folder link goes by removing the directory
            }
            // A link to a file goes as the link, whatever the file's attributes.
            return unlink(t.host.c_str()) == 0 ? 0 : errno;
          }).error;
}

DosResult<std::uint32_t> DosFiles::Seek(std::uint16_t handle, std::uint8_t origin, std::int32_t offset) {
  Impl& m = *impl_;
  OpenFile* h = m.EnterWithHandle(handle);
  if (!h) return {0, doserr::kInvalidHandle};
  m.handles.FlushAll(h);
  if (origin > 2) return {0, doserr::kInvalidFunction};
  const off_t base = origin == 0 ? 0 : lseek(h->fd, 0, origin == 1 ? SEEK_CUR : SEEK_END);
  // The position is 32 bits wide; one before the start wraps round, as on MS-DOS.
  const auto position = static_cast<std::uint32_t>(base + offset);
  const bool there = origin != 0 && base == static_cast<off_t>(position);
  if (base < 0 || (!there && lseek(h->fd, position, SEEK_SET) < 0)) return {0, doserr::kAccessDenied};
  if (h->gather) h->gather->MovedTo(position);
  return {position, 0};
}

DosResult<std::uint8_t> DosFiles::GetAttributes(const char* path) {
  Impl& m = *impl_;
  ParsedPath p;
  if (const std::uint16_t err = m.EnterWithPath(path, p)) return {0, err};
  HostTarget t;
  std::optional<EntryInfo> info;
  const Outcome o = m.RunOn(p, t, {p.drive, Operation::Attributes, false, true, doserr::kFileNotFound}, [&] {
    const bool hidden = !p.names.empty() && HiddenHost(t.host.substr(t.host.rfind('/') + 1));
    const HostReplacement* kept = m.kept.Of(t.host);
    const WriteCheck* check = m.WriteCheckIn(t.parentHost);
    // A folder looked at in this command is as it was then.
    if (const struct stat* folder = t.exists && t.type == DT_DIR ? m.folders.StatusOf(t.host) : nullptr)
      info = InfoOfStatus(*folder, AT_FDCWD, t.host.c_str(), hidden, check);
    else if (t.exists)
      info = InfoOf(AT_FDCWD, (kept ? kept->temporary() : t.host).c_str(), hidden, check);
    return info ? 0 : ENOENT;
  });
  if (o.error || o.ignored) return {0, o.error};
  return {info->attributes, 0};
}

std::uint16_t DosFiles::SetAttributes(const char* path, std::uint8_t attributes) {
  Impl& m = *impl_;
  ParsedPath p;
  if (const std::uint16_t err = m.EnterWithPath(path, p, PathUse::Any, AttributesRefused(attributes))) return err;
  HostTarget t;
  return m.RunOn(p, t, {p.drive, Operation::Attributes, true, true, doserr::kFileNotFound}, [&] {
            const HostReplacement* kept = m.kept.Of(t.host);
            const std::string& host = kept ? kept->temporary() : t.host;
            struct stat st {};
            if (!t.exists || stat(host.c_str(), &st) != 0) return ENOENT;
            // Only read-only is kept, in the write bits; hidden, system and archive are not.
            const mode_t mode = st.st_mode & 07777;
            const mode_t wanted = attributes & dosattr::kReadOnly ? mode & ~0222 : mode | S_IWUSR;
            if (wanted == mode) return 0;
            if (chmod(host.c_str(), wanted) != 0) return errno;
            m.folders.Recheck(host);  // a folder's status, kept with its table, changed
            return 0;
          }).error;
}

DosResult<std::string> DosFiles::CurrentDirectory(std::uint8_t drive) {
  Impl& m = *impl_;
  m.Enter();
  const int d = m.drives.DriveIndex(drive);
  if (d < 0) return {"", doserr::kInvalidDrive};
  return {m.drives.CurrentDirectory(d), 0};
}

std::uint16_t DosFiles::FindFirst(const char* pattern, std::uint8_t attributes) {
  Impl& m = *impl_;
  ParsedPath p;
  if (const std::uint16_t err = m.EnterWithPath(pattern, p, PathUse::Search)) return err;
  m.PlaceKept();  // a listing shows the files as they are to be
  DosSearch s;
  const Outcome o = m.host.Run({p.drive, Operation::Find, false, false, doserr::kNoMoreFiles},
                               [&] { return m.searches.First(p, attributes, s); });
  if (o.error) return o.error;
  m.searches.Keep(std::move(s));
  return 0;
}

std::uint16_t DosFiles::FindNext() {
  Impl& m = *impl_;
  m.Enter();
  std::uint32_t index = 0;
  DosSearch* s = m.searches.Resumed(index);
  if (!s) return doserr::kNoMoreFiles;
  return m.host.Run({s->drive, Operation::Find, false, false, doserr::kNoMoreFiles},
                    [&] { return m.searches.Next(*s, index); })
      .error;
}

std::uint16_t DosFiles::Rename(const char* from, const char* to) {
  Impl& m = *impl_;
  ParsedPath pf, pt;
  if (const std::uint16_t err = m.EnterWithPath(from, pf)) return err;
  if (const std::uint16_t err = m.drives.Parse(to, pt)) return err;
  if (pf.drive != pt.drive) return doserr::kNotSameDevice;
  if (pf.names.empty() || pt.names.empty()) return doserr::kAccessDenied;
  HostTarget tf, tt;
  return m.RunOn(pf, tf, {pf.drive, Operation::Rename, true, true, doserr::kFileNotFound}, [&] {
            if (!tf.exists) return ENOENT;
            if (const int err = m.drives.Resolve(pt, tt)) return err;
            if (tt.exists) return EEXIST;
            if (!IsValidDosName(tt.name)) return EINVAL;
            // A directory is renamed in its folder only, as on MS-DOS.
            struct stat st {};
            if (tf.parentHost != tt.parentHost && stat(tf.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return EACCES;
            if (renameat2(AT_FDCWD, tf.host.c_str(), AT_FDCWD, tt.host.c_str(), RENAME_NOREPLACE) != 0) {
              // A file system without the flag: the name was looked up free above.
              if (errno != EINVAL || rename(tf.host.c_str(), tt.host.c_str()) != 0) return errno;
            }
            m.folders.Removed(tf.parentHost, LastName(tf.host));
            m.folders.Added(tt.parentHost, LastName(tt.host), tf.type);
            m.folders.Forget(tf.host);  // a folder renamed is no longer at its path
            return 0;
          }).error;
}

DosResult<std::uint32_t> DosFiles::GetFileDateTime(std::uint16_t handle) {
  Impl& m = *impl_;
  OpenFile* h = m.EnterWithHandle(handle);
  if (!h) return {0, doserr::kInvalidHandle};
  m.handles.FlushAll(h);  // the writes still to come would change the time
  struct stat st {};
  const Outcome o = m.host.Run({h->drive, Operation::FileDateTime, false, true, doserr::kFileNotFound},
                               [&] { return fstat(h->fd, &st) == 0 ? 0 : errno; });
  if (o.error || o.ignored) return {0, o.error};
  std::uint16_t time = 0, date = 0;
  PackTime(st.st_mtim.tv_sec, time, date);
  return {std::uint32_t{time} | std::uint32_t{date} << 16, 0};
}

std::uint16_t DosFiles::SetFileDateTime(std::uint16_t handle, std::uint16_t time, std::uint16_t date) {
  Impl& m = *impl_;
  OpenFile* h = m.EnterWithHandle(handle);
  if (!h) return doserr::kInvalidHandle;
  m.handles.FlushAll(h);  // the writes still to come would change the time again
  const timespec times[2] = {{0, UTIME_OMIT}, {UnpackTime(time, date), 0}};
  return m.host.Run({h->drive, Operation::FileDateTime, true, true, doserr::kFileNotFound},
                    [&] { return futimens(h->fd, times) == 0 ? 0 : errno; })
      .error;
}

std::optional<std::string> DosFiles::HostPath(const char* path) {
  Impl& m = *impl_;
  m.handles.FlushAll();  // a program run on the host may read what was written
  m.PlaceKept();
  // and change what was read: until the next key, every folder is looked at anew
  m.programsSince = m.machine.KeyWaits();
  m.Look();
  return m.drives.ExistingHost(path);
}

std::optional<std::string> DosFiles::ExistingHost(const char* path) {
  impl_->Look();
  return impl_->drives.ExistingHost(path);
}

std::optional<std::string> DosFiles::DosPath(const std::string& hostPath) {
  impl_->Look();
  return DosPathOf(impl_->drives.roots(), impl_->folders, hostPath);
}

std::optional<std::string> DosFiles::HostNamedPath(const std::string& typed) {
  impl_->Look();
  return impl_->drives.HostNamedPath(typed);
}

DosResult<std::uint16_t> DosFiles::CreateReplacement(const char* path) {
  Impl& m = *impl_;
  ParsedPath p;
  if (const std::uint16_t err = m.EnterWithPath(path, p, PathUse::File)) return {0, err};
  const int h = m.handles.FreeHandle();
  if (h < 0) return {0, doserr::kTooManyOpenFiles};
  HostTarget t;
  auto replacement = std::make_unique<OpenFile::Replacement>();
  HostReplacement& file = *replacement->file;
  const Outcome o = m.RunOn(p, t, {p.drive, Operation::Create, true, false, doserr::kPathNotFound}, [&] {
    auto begin = [&] {
      if (!t.exists) return IsValidDosName(t.name) ? file.BeginNew(t.host) : EINVAL;
      struct stat named {}, st {};
      if (lstat(t.host.c_str(), &named) != 0) return errno;
      st = named;
      if (S_ISLNK(named.st_mode) && stat(t.host.c_str(), &st) != 0) return errno;
      if (const int refused = OverwriteRefusal(t.host, st, m.WriteCheckIn(t.parentHost))) return refused;
      return file.Begin(t.host, &named);
    };
    int err = begin();
    if (err == EEXIST && !t.exists) {
      // Made on the host since its folder was looked at: looked at again, it is replaced.
      m.folders.Forget(t.parentHost);
      err = m.drives.Resolve(p, t);
      if (!err) err = begin();
    }
    return err;
  });
  if (o.error) return {0, o.error};
  if (file.fresh()) m.folders.Added(t.parentHost, LastName(t.host), DT_REG);
  replacement->host = t.host;
  replacement->parentHost = t.parentHost;
  const int fd = file.fd();
  const struct stat* made = file.made();
  return {m.handles.Place(h, {.fd = fd, .drive = p.drive, .access = 2, .replacement = std::move(replacement)}, made), 0};
}

std::uint16_t DosFiles::CommitReplacement(std::uint16_t handle, std::string* keptCopy) {
  Impl& m = *impl_;
  m.Enter();
  OpenFile* h = m.handles.Get(handle);
  if (!h || !h->replacement) return doserr::kInvalidHandle;
  if (h->gather && h->gather->Finish() != 0) h->NoteWrite(doserr::kWriteFault);
  const std::uint16_t lost = h->replacement->lostWrite;
  HostReplacement& file = *h->replacement->file;
  const int err = lost ? 0 : file.Commit();
  const std::string& kept = file.keptCopy();
  if (!kept.empty())
    m.machine.farewell().push_back("pLIX: a save of " + file.target() + " failed half-way; its old text is in " +
                                   kept);
  if (keptCopy) *keptCopy = kept;
  if (lost && file.fresh()) m.folders.Removed(h->replacement->parentHost, LastName(h->replacement->host));
  *h = {};
  return lost ? lost : ReplacementError(err);
}

std::uint16_t DosFiles::KeepReplacement(std::uint16_t handle) {
  Impl& m = *impl_;
  m.Enter();
  OpenFile* h = m.handles.Get(handle);
  if (!h || !h->replacement) return doserr::kInvalidHandle;
  if (h->gather && h->gather->Finish() != 0) h->NoteWrite(doserr::kWriteFault);
  OpenFile::Replacement& r = *h->replacement;
  if (r.lostWrite) return CommitReplacement(handle);
  const bool fresh = r.file->fresh();
  if (!fresh && !r.file->Renames()) {
    // Written into the file itself: after those before it, at once.
    m.PlaceKept();
    if (m.keptError) {
      *h = {};
      return 0;
    }
    const std::uint16_t err = CommitReplacement(handle);
    if (!err) ++m.keptPlaced;
    return err;
  }
  // After a failure to take a place, the rest is dropped: the failure ends what follows it.
  if (m.keptError) {
    if (fresh) m.folders.Removed(r.parentHost, LastName(r.host));
    *h = {};
    return 0;
  }
  if (m.kept.size() == 0) m.keptIn = m.machine.KeyWaits();
  m.kept.Keep(std::move(r.file), r.host, m.host.Injected(h->drive, Operation::Flush));
  *h = {};
  if (m.kept.size() >= m.mostKept) m.PlaceKept();
  return 0;
}

std::uint16_t DosFiles::CommitKeptReplacements(std::size_t& placed) {
  Impl& m = *impl_;
  m.Enter();
  m.PlaceKept();
  placed = std::exchange(m.keptPlaced, 0);
  return std::exchange(m.keptError, 0);
}

FileStamp DosFiles::StampOfStatus(const struct ::stat& st) {
  return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

std::optional<FileStamp> DosFiles::StampOf(const char* path) {
  Impl& m = *impl_;
  ParsedPath p;
  HostTarget t;
  if (m.EnterWithPath(path, p, PathUse::File) || !m.drives.MediumPresent(p.drive) || m.drives.Resolve(p, t))
    return std::nullopt;
  if (m.kept.Of(t.host)) m.PlaceKept();
  struct stat st {};
  if (stat(t.host.c_str(), &st) == 0) return StampOfStatus(st);
  if (errno == ENOENT) return FileStamp{};
  return std::nullopt;
}

std::optional<FileStamp> DosFiles::StampOf(std::uint16_t handle) {
  Impl& m = *impl_;
  OpenFile* h = m.EnterWithHandle(handle);
  m.handles.FlushAll(h);
  struct stat st {};
  if (!h || fstat(h->fd, &st) != 0) return std::nullopt;
  return StampOfStatus(st);
}

void DosFiles::InjectError(int drive, Operation op, int hostErrno, int times) {
  impl_->host.Inject(drive, op, hostErrno, times);
}

}  // namespace platform
