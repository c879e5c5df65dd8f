#pragma once
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "machine/machine.h"

namespace platform {

// The bytes of open host files. Errors are host errno values; none of these ever waits in the
// host: a pipe's reads wait with the machine, so that the clock, the keys and a request to
// end go on meanwhile.

// Opens a named pipe (or a socket, which cannot be opened) without waiting for the other end:
// for reading (`access` 0) only when a writer has it open, for writing (1) only when a reader
// has; both (2) are refused. The byte that reading takes to find out is handed back in
// `first`. A pipe for reading stays non-blocking: its reads go through ReadPipe.
int OpenPipe(const std::string& path, std::uint8_t access, int& fd, int& first);

// Reads a pipe that another program holds open, waiting for its bytes with the machine. Once
// some bytes of the read have come (`someCame`) it returns what is there; with none for three
// seconds, or once the program is asked to end, it fails as a read fault (EIO).
ssize_t ReadPipe(Machine& machine, int fd, std::uint8_t* p, std::size_t n, bool someCame);

// write(2) without the SIGPIPE of a pipe that has lost its reader: that comes back as EPIPE.
ssize_t WriteQuietly(int fd, const void* data, std::size_t n);

// Moves `count` bytes between a host file and the emulated memory at `buffer`, in pieces that
// stay within the 1 MB: `io(p, n)` reads or writes up to `n` bytes at `p` as read(2) and
// write(2) do, 0 ending the transfer, and with `shortEnds` (a read of a regular file, which
// comes short only at its end) so does a piece that moved less. `done` counts the bytes
// moved; 0 or an errno.
template <class Io>
int Transfer(Memory& memory, FarPtr buffer, std::uint16_t count, std::uint16_t& done, Io io, bool shortEnds = false) {
  const std::uint32_t start = Memory::Linear(buffer.segment, buffer.offset);
  while (done < count) {
    const std::uint32_t at = (start + done) & (Memory::kSize - 1);
    const std::size_t n = std::min<std::size_t>(count - done, Memory::kSize - at);
    const ssize_t r = io(memory.At(at), n);
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) break;
    done = static_cast<std::uint16_t>(done + r);
    if (shortEnds && static_cast<std::size_t>(r) < n) break;
  }
  return 0;
}

}  // namespace platform
