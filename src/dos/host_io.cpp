#include "dos/host_io.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace platform {
namespace {
constexpr std::int64_t kPipeWait = 3'000'000'000;  // nanoseconds a pipe read waits for bytes
}

int OpenPipe(const std::string& path, std::uint8_t access, int& fd, int& first) {
  if (access == 2) return EACCES;  // both ends in one handle could wait for itself
  fd = open(path.c_str(), (access == 0 ? O_RDONLY : O_WRONLY) | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENXIO ? EACCES : errno;
  int err = 0;
  if (access == 0) {
    std::uint8_t byte = 0;
    const ssize_t r = read(fd, &byte, 1);
    if (r == 1) first = byte;
    else if (r == 0) err = EACCES;  // no writer
    else if (errno != EAGAIN) err = errno;
  }
  if (!err && access != 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) err = errno;
  if (err) {
    close(fd);
    fd = -1;
  }
  return err;
}

ssize_t ReadPipe(Machine& machine, int fd, std::uint8_t* p, std::size_t n, bool someCame) {
  const std::int64_t start = machine.Elapsed();
  for (;;) {
    const ssize_t r = read(fd, p, n);
    if (r >= 0 || errno != EAGAIN) return r;
    if (someCame) return 0;
    if (machine.EndRequested() || machine.Elapsed() - start >= kPipeWait) {
      errno = EIO;
      return -1;
    }
    machine.IdlePoll(WaitKind::Time);
  }
}

ssize_t WriteQuietly(int fd, const void* data, std::size_t n) {
  sigset_t pipe, old;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &old);
  const ssize_t r = write(fd, data, n);
  const int err = errno;
  if (r < 0 && err == EPIPE) {
    const timespec none{0, 0};
    sigtimedwait(&pipe, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = err;
  return r;
}

}  // namespace platform
