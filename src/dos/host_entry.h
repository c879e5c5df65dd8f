#pragma once
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

struct stat;

namespace platform {

// What a directory search and the attribute service show of a host entry.
struct EntryInfo {
  std::uint8_t attributes = 0;
  std::uint32_t size = 0;
  std::uint16_t time = 0, date = 0;
  bool program = false;  // a file the user may run, where the folder's WriteCheck tells
};

constexpr std::uint16_t kDosEpoch = (1 << 5) | 1;  // 1 January 1980

// A host time as MS-DOS packs it (local time; clamped to 1980 to 2107, the years the fields
// can hold), and back.
void PackTime(std::time_t t, std::uint16_t& time, std::uint16_t& date);
std::time_t UnpackTime(std::uint16_t time, std::uint16_t date);

// Host names beginning with "." are hidden.
inline bool HiddenHost(std::string_view name) { return name.size() > 1 && name[0] == '.' && name != ".."; }

// What a search knows of the user and the folder, so that most entries need no access(2)
// of their own to tell whether they are read-only or programs.
struct WriteCheck {
  uid_t user = 0;  // the real user, as access(2) checks
  dev_t device = 0;
  bool readOnlyDevice = false;
  bool programsMarked = false;  // the execute permission tells programs apart on the folder's file system
};
std::optional<WriteCheck> WriteCheckOf(int dirFd);
// The same of a folder whose device is known.
std::optional<WriteCheck> WriteCheckOf(const std::string& folder, dev_t device);

// Why a file may not be written: 0, EACCES for the read-only attribute or a lack of
// permission, or EROFS for a read-only file system (a write-protected disk to MS-DOS).
// `name` is in the folder open as `dirFd`, or a path when that is AT_FDCWD; `check`, when
// known for the file system of the folder, tells from the status alone where it can.
int WriteRefusal(int dirFd, const char* name, const struct stat& st);
int WriteRefusal(const std::string& path, const struct stat& st);
int WriteRefusal(const WriteCheck* check, int dirFd, const char* name, const struct stat& st);
// Why an existing host file, of status `st`, may not be written anew (truncated or replaced):
// WriteRefusal's reasons, or EACCES for what is no regular file.
int OverwriteRefusal(const std::string& path, const struct stat& st, const WriteCheck* check);

// What a directory search shows of a host entry; nothing when it has gone. What is neither a
// folder nor a file (a broken link, a pipe, a socket, a device) shows as an empty file, so
// that it can be deleted and renamed.
// `name` is in the folder open as `dirFd`, or a path when that is AT_FDCWD; `check` is the
// folder's, when known (and only then is a program told). With `hostTime`, the time is left
// unpacked there (local time takes a lock of the C library's, which threads would queue on).
std::optional<EntryInfo> InfoOf(int dirFd, const char* name, bool hidden, const WriteCheck* check = nullptr,
                                std::time_t* hostTime = nullptr);
// InfoOf for an entry whose status (a link's followed, where it could be) is known.
EntryInfo InfoOfStatus(const struct stat& st, int dirFd, const char* name, bool hidden, const WriteCheck* check,
                       std::time_t* hostTime = nullptr);

}  // namespace platform
