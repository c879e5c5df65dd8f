#pragma once
#include <unistd.h>

namespace testing_support {

// While it lives, the test runs as an ordinary user (nobody) if it was started as root, so
// that file permissions apply to it. The saved user id stays root, to come back to.
class Unprivileged {
 public:
  static constexpr uid_t kNobody = 65534;
  Unprivileged() {
    if (geteuid() != 0) return;
    dropped_ = setresgid(kNobody, kNobody, 0) == 0 && setresuid(kNobody, kNobody, 0) == 0;
  }
  ~Unprivileged() {
    if (!dropped_) return;
    [[maybe_unused]] const int u = setresuid(0, 0, 0);
    [[maybe_unused]] const int g = setresgid(0, 0, 0);
  }
  Unprivileged(const Unprivileged&) = delete;
  Unprivileged& operator=(const Unprivileged&) = delete;

  // Whether permissions now apply (false: root, and the ids could not be changed).
  static bool Applies() { return geteuid() != 0; }

 private:
  bool dropped_ = false;
};

}  // namespace testing_support
