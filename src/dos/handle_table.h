#pragma once
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "dos/host_access.h"
#include "dos/host_replace.h"
#include "dos/write_gather.h"

namespace platform {

// The file a handle has open.
struct OpenFile {
  int fd = -1;
  int drive = 0;
  std::uint8_t access = 0;  // 0 read, 1 write, 2 both
  int pending = -1;         // a byte of a pipe, read before the rest
  bool pipe = false;        // a pipe for reading: never waited on in the host
  std::unique_ptr<WriteGather> gather{};  // for a file written through Create or Open
  dev_t dev = 0;  // the file's, to tell which handles share it
  ino_t ino = 0;
  // A handle of CreateReplacement: its file (which owns the fd), the folder whose listing it
  // changes, and the first write that did not put all its bytes out (an error, one that
  // Ignore passed over, or a short write): such a file is never put in place.
  struct Replacement {
    std::unique_ptr<HostReplacement> file = std::make_unique<HostReplacement>();
    std::string host, parentHost;  // the path it replaces, and its folder's
    std::uint16_t lostWrite = 0;
  };
  std::unique_ptr<Replacement> replacement{};

  // Notes a write's error (0: none) against a replacement, if it is the first.
  void NoteWrite(std::uint16_t error) {
    if (replacement && !replacement->lostWrite) replacement->lostWrite = error;
  }
};

// The handles of open files, 5 to 19 (0 to 4 are the standard devices), and the writes that
// they gather until a service needs them on the host.
class HandleTable {
 public:
  explicit HandleTable(HostAccess& host) : host_(host) {}
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;
  ~HandleTable();

  // The open file of a handle, or null.
  OpenFile* Get(std::uint16_t handle);
  // The first free handle, or -1.
  int FreeHandle() const;
  // Whether a file is open on a drive (0 = A).
  bool AnyOn(int drive) const;
  // Gives a free handle its file and returns it. A regular file's knows which file it is,
  // and one for writing gathers its writes. `st`: the file's status, when known.
  std::uint16_t Place(int handle, OpenFile file, const struct stat* st = nullptr);
  // Closes the file (a replacement is dropped, its old file left as it was).
  void Close(OpenFile& file);

  // Writes out what a file's writes gathered; a failure is a write fault, as writing them
  // straight would have been, and what the handler does not retry is dropped.
  void Flush(OpenFile& file);
  // Before a service: every handle's gathered writes reach the host (`sameFileAs`: only those
  // of that handle's file; `except`: not that handle's).
  void FlushAll(const OpenFile* sameFileAs = nullptr, const OpenFile* except = nullptr);

 private:
  static constexpr int kFirstHandle = 5, kHandles = 20;
  HostAccess& host_;
  std::array<OpenFile, kHandles> files_{};
};

}  // namespace platform
