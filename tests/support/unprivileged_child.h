#pragma once
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>

#include "support/scoped_env.h"

namespace testing_support {

constexpr uid_t kNobodyId = 65534;

// Runs `body` in a forked child that, when the test runs as root, gives up root for good
// (user and group nobody, no other groups), so that file permissions and ownership apply to
// it as to an ordinary user. A failed check in the child fails the test.
inline void InUnprivilegedChild(const std::function<void()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobodyId) != 0 || setuid(kNobodyId) != 0)) _exit(2);
    // Whatever happens, the child never goes back to the test runner's loop.
    try {
      body();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the unprivileged child threw: " << e.what();
    } catch (...) {
      ADD_FAILURE() << "the unprivileged child threw";
    }
    std::fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the unprivileged child failed (status " << status << ")";
}

}  // namespace testing_support
