#include "dos/host_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dos/dos_files.h"

namespace platform {

void PackTime(std::time_t t, std::uint16_t& time, std::uint16_t& date) {
  std::tm tm{};
  localtime_r(&t, &tm);
  const int year = tm.tm_year + 1900;
  if (year < 1980) {
    time = 0;
    date = kDosEpoch;
    return;
  }
  if (year > 2107) {  // the last time the fields can hold
    tm.tm_year = 2107 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 31;
    tm.tm_hour = 23;
    tm.tm_min = tm.tm_sec = 59;
  }
  time = static_cast<std::uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
  date = static_cast<std::uint16_t>((tm.tm_year + 1900 - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

std::time_t UnpackTime(std::uint16_t time, std::uint16_t date) {
  std::tm tm{};
  tm.tm_year = 80 + (date >> 9);
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  // The fields as a time in UTC, less the local offset at that moment: unlike mktime, which
  // looks at the time-zone file again on every call, localtime_r reads it once.
  const std::time_t asUtc = timegm(&tm);
  std::time_t t = asUtc;
  for (int i = 0; i < 2; ++i) {
    std::tm local{};
    if (!localtime_r(&t, &local)) break;
    t = asUtc - local.tm_gmtoff;
  }
  return t;
}

namespace {

// The type that /proc/self/mountinfo gives the file system of a device, or "". Plain stdio:
// the stream library would bring its locale machinery into the program for this one read.
std::string MountType(dev_t device) {
  std::FILE* mounts = std::fopen("/proc/self/mountinfo", "re");
  if (!mounts) return "";
  const std::string id = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::string type;
  char* line = nullptr;
  std::size_t capacity = 0;
  while (getline(&line, &capacity, mounts) > 0) {
    // mount id, parent id, major:minor, root, mount point, options, optional fields, "-", type
    std::string_view rest = line;
    auto next = [&rest] {
      const std::size_t start = std::min(rest.find_first_not_of(" \n"), rest.size());
      rest.remove_prefix(start);
      const std::size_t end = std::min(rest.find_first_of(" \n"), rest.size());
      const std::string_view field = rest.substr(0, end);
      rest.remove_prefix(end);
      return field;
    };
    next();
    next();
    if (next() != id) continue;
    for (std::string_view field = next(); !field.empty() && field != "-"; field = next()) {
    }
    type = next();
    break;
  }
  std::free(line);
  std::fclose(mounts);
  return type;
}

// Whether the execute permission tells programs apart: not where nothing may be run, nor on
// the file systems that give it to every file (FAT, exFAT and NTFS, also through FUSE).
bool ProgramsMarked(const struct statfs& fs, dev_t device) {
  if (fs.f_flags & ST_NOEXEC) return false;
  constexpr unsigned long kFat = 0x4d44, kExFat = 0x2011BAB0, kNtfs = 0x5346544e, kNtfs3 = 0x7366746e,
                          kFuse = 0x65735546;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case kFat:
    case kExFat:
    case kNtfs:
    case kNtfs3: return false;
    case kFuse: return MountType(device) != "fuseblk";  // ntfs-3g and exFAT on a disk
    default: return true;
  }
}

}  // namespace

std::optional<WriteCheck> WriteCheckOf(int dirFd) {
  struct stat st {};
  struct statfs fs {};
  if (fstat(dirFd, &st) != 0 || fstatfs(dirFd, &fs) != 0) return std::nullopt;
  return WriteCheck{getuid(), st.st_dev, (fs.f_flags & ST_RDONLY) != 0, ProgramsMarked(fs, st.st_dev)};
}

std::optional<WriteCheck> WriteCheckOf(const std::string& folder, dev_t device) {
  struct statfs fs {};
  if (statfs(folder.c_str(), &fs) != 0) return std::nullopt;
  return WriteCheck{getuid(), device, (fs.f_flags & ST_RDONLY) != 0, ProgramsMarked(fs, device)};
}

int WriteRefusal(int dirFd, const char* name, const struct stat& st) {
  // No write bit at all counts too, so that the attribute holds for root as well.
  if ((st.st_mode & 0222) == 0) return EACCES;
  if (faccessat(dirFd, name, W_OK, 0) == 0) return 0;
  return errno == EROFS ? EROFS : EACCES;
}

int WriteRefusal(const std::string& path, const struct stat& st) { return WriteRefusal(AT_FDCWD, path.c_str(), st); }

int OverwriteRefusal(const std::string& path, const struct stat& st, const WriteCheck* check) {
  if (!S_ISREG(st.st_mode)) return EACCES;
  return WriteRefusal(check, AT_FDCWD, path.c_str(), st);
}

int WriteRefusal(const WriteCheck* check, int dirFd, const char* name, const struct stat& st) {
  if (!check || st.st_dev != check->device || st.st_uid != check->user) return WriteRefusal(dirFd, name, st);
  if (check->readOnlyDevice) return EROFS;
  return st.st_mode & (check->user == 0 ? 0222 : S_IWUSR) ? 0 : EACCES;
}

std::optional<EntryInfo> InfoOf(int dirFd, const char* name, bool hidden, const WriteCheck* check,
                                std::time_t* hostTime) {
  struct stat st {};
  if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  if (S_ISLNK(st.st_mode)) fstatat(dirFd, name, &st, 0);  // a link shows what it points to, if it can
  return InfoOfStatus(st, dirFd, name, hidden, check, hostTime);
}

EntryInfo InfoOfStatus(const struct stat& st, int dirFd, const char* name, bool hidden, const WriteCheck* check,
                       std::time_t* hostTime) {
  EntryInfo info;
  if (S_ISDIR(st.st_mode)) {
    info.attributes = dosattr::kDirectory;
  } else {
    info.attributes = dosattr::kArchive;
    if (S_ISREG(st.st_mode))
      info.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), 0xFFFFFFFF));
  }
  if (hidden) info.attributes |= dosattr::kHidden;
  if (!S_ISLNK(st.st_mode)) {
    if (WriteRefusal(check, dirFd, name, st) != 0) info.attributes |= dosattr::kReadOnly;
  }
  if (check && check->programsMarked && S_ISREG(st.st_mode) && (st.st_mode & 0111)) {
    // On the folder's file system the bits tell, unless the user's groups would: root runs
    // a file any bit lets run, the owner by the owner's bit, anyone when group and others may.
    if (st.st_dev != check->device) info.program = faccessat(dirFd, name, X_OK, 0) == 0;
    else if (check->user == 0) info.program = true;
    else if (st.st_uid == check->user) info.program = st.st_mode & S_IXUSR;
    else info.program = (st.st_mode & 0011) == 0011 || faccessat(dirFd, name, X_OK, 0) == 0;
  }
  if (hostTime) *hostTime = st.st_mtim.tv_sec;
  else PackTime(st.st_mtim.tv_sec, info.time, info.date);
  return info;
}

}  // namespace platform
