#include "support/run_unprivileged.h"

#include <grp.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "support/screen_on_failure.h"
#include "support/unprivileged.h"

namespace testing_support {
namespace {

constexpr uid_t kNobody = Unprivileged::kNobody;

// The child's results go to the parent through a pipe: each a type, a line, a file name and
// a message, every string after its length.
void Put(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

void PutNumber(int fd, std::int32_t n) { Put(fd, &n, sizeof n); }

void PutString(int fd, const char* s) {
  const std::string text = s ? s : "";
  PutNumber(fd, static_cast<std::int32_t>(text.size()));
  Put(fd, text.data(), text.size());
}

bool Get(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool GetNumber(int fd, std::int32_t& n) { return Get(fd, &n, sizeof n); }

bool GetString(int fd, std::string& s) {
  std::int32_t size = 0;
  if (!GetNumber(fd, size) || size < 0) return false;
  s.resize(static_cast<std::size_t>(size));
  return Get(fd, s.data(), s.size());
}

// In the child: each result of the body goes to the parent as it is reported, with the
// screens of the body's test machines for a failure (they are gone by the end).
class Relay : public testing::ScopedFakeTestPartResultReporter {
 public:
  explicit Relay(int out) : ScopedFakeTestPartResultReporter(INTERCEPT_ONLY_CURRENT_THREAD, &unused_), out_(out) {}
  void ReportTestPartResult(const testing::TestPartResult& part) override {
    if (part.failed()) PrintLiveScreens();
    PutNumber(out_, static_cast<std::int32_t>(part.type()));
    PutNumber(out_, part.line_number());
    PutString(out_, part.file_name());
    PutString(out_, part.message());
  }

 private:
  testing::TestPartResultArray unused_;
  int out_;
};

[[noreturn]] void Child(int out, const std::function<void()>& body) {
  {
    Relay relay(out);
    if (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0) {
      // A process that has changed its user may not read its own /proc files, which the
      // sanitizers read, unless it is made dumpable again.
      prctl(PR_SET_DUMPABLE, 1);
      body();
    } else {
      ADD_FAILURE() << "the test's child could not give up root";
    }
  }
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace

void RunUnprivileged(const std::function<void()>& body) {
  if (geteuid() != 0) {
    body();
    return;
  }
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    Child(fds[1], body);
  }
  close(fds[1]);
  std::string skipped;
  bool skip = false;
  for (std::int32_t type = 0, line = 0; GetNumber(fds[0], type) && GetNumber(fds[0], line);) {
    std::string file, message;
    if (!GetString(fds[0], file) || !GetString(fds[0], message)) break;
    const auto kind = static_cast<testing::TestPartResult::Type>(type);
    if (kind == testing::TestPartResult::kSkip) {
      skip = true;
      skipped = message;
    } else if (kind != testing::TestPartResult::kSuccess) {
      GTEST_MESSAGE_AT_(file.empty() ? nullptr : file.c_str(), line, message.c_str(), kind);
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    ADD_FAILURE() << "the test's unprivileged child ended "
                  << (WIFSIGNALED(status) ? "by signal " + std::to_string(WTERMSIG(status))
                                          : "with exit code " + std::to_string(WEXITSTATUS(status)));
  if (skip) GTEST_SKIP() << skipped;
}

}  // namespace testing_support
