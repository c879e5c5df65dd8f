#pragma once
// A program run in a pseudo-terminal of 80 x 25, for the benchmarks that measure the real
// binary (and its peers) as a user's terminal sees them.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

struct Pty {
  int master = -1;
  std::string slave;
};

inline Pty OpenPty() {
  Pty p;
  p.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (p.master < 0 || grantpt(p.master) != 0 || unlockpt(p.master) != 0) {
    std::perror("pseudo-terminal");
    std::exit(1);
  }
  p.slave = ptsname(p.master);
  const winsize size{25, 80, 0, 0};
  ioctl(p.master, TIOCSWINSZ, &size);
  return p;
}

// In a child: the pseudo-terminal as controlling terminal, standard input and output.
inline void BecomeTerminalSession(const Pty& pty) {
  setsid();
  const int tty = open(pty.slave.c_str(), O_RDWR);
  if (tty < 0) _exit(126);
  ioctl(tty, TIOCSCTTY, 0);
  dup2(tty, STDIN_FILENO);
  dup2(tty, STDOUT_FILENO);
  dup2(tty, STDERR_FILENO);
}

// Reads the master until nothing came for `quiet`; returns the byte count.
inline std::size_t Drain(int master, std::chrono::milliseconds quiet) {
  std::size_t total = 0;
  pollfd p{master, POLLIN, 0};
  char buf[8192];
  while (poll(&p, 1, static_cast<int>(quiet.count())) > 0) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  return total;
}

// Waits up to three seconds for a child on the pseudo-terminal to end (reading what it still
// sends meanwhile), then kills it; what it used.
inline rusage WaitForEnd(pid_t child, int master) {
  int status = 0;
  rusage usage{};
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i) {
    ended = wait4(child, &status, WNOHANG, &usage) == child;
    Drain(master, std::chrono::milliseconds(30));
  }
  if (!ended) {
    kill(child, SIGKILL);
    wait4(child, &status, 0, &usage);
  }
  return usage;
}
