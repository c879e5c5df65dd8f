#include "machine/printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

extern char** environ;

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kJobQuiet = std::chrono::seconds(2);

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string dirs = path;
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

std::string DataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) return std::string(xdg) + "/plix";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.local/share/plix";
}

// Where a command's print jobs are kept until it reads them: $TMPDIR, else $XDG_RUNTIME_DIR,
// else /tmp.
std::string JobFolder() {
  for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR"})
    if (const char* dir = std::getenv(name); dir && *dir) return dir;
  return "/tmp";
}

class HostPrinter : public PrinterDevice {
 public:
  HostPrinter(std::string file, std::string command)
      : file_(std::move(file)), command_(std::move(command)), jobFolder_(command_.empty() ? "" : JobFolder()) {}
  ~HostPrinter() override {
    Close();
    if (previousJob_ >= 0) close(previousJob_);
    if (jobFile_ >= 0) close(jobFile_);
  }

  bool Write(std::uint8_t byte) override {
    // A file that has not taken the last job yet (a FIFO without a reader, a full device) is a
    // printer that is not ready; so is a command whose job has nowhere to be kept.
    if (!unsent_.empty() && !AppendUnsent()) return false;
    if (!command_.empty() && jobFile_ < 0 && !MakeJobFile()) return false;
    job_.push_back(static_cast<char>(byte));
    last_ = Clock::now();
    if (byte == 0x0C && !HandOver()) {
      job_.pop_back();  // the form feed is offered again, and the job with it
      return false;
    }
    return true;
  }
  void Idle() override {
    Reap();
    if (!unsent_.empty()) AppendUnsent();
    // A job that could not be handed over is tried again after as long.
    if (!job_.empty() && Clock::now() - last_ >= kJobQuiet && !HandOver()) last_ = Clock::now();
  }
  void Close() override {
    HandOver();
    Reap();
  }
  std::string OutputFile() const override { return command_.empty() ? file_ : ""; }

 private:
  // False when the command could not be given the job, which is kept for another try.
  bool HandOver() {
    if (job_.empty()) return true;
    if (command_.empty()) {
      unsent_ += job_;
      AppendUnsent();
    } else if (!Spool()) {
      return false;
    }
    job_.clear();
    return true;
  }

  // Appends what the file has not taken yet, as far as it takes it without waiting; true once
  // all of it is in.
  bool AppendUnsent() {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(file_).parent_path(), ec);
    const int fd = open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    while (!unsent_.empty()) {
      const ssize_t n = write(fd, unsent_.data(), unsent_.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      unsent_.erase(0, static_cast<std::size_t>(n));
    }
    close(fd);
    return unsent_.empty();
  }

  // The job's file, made when the job begins: an unlinked temporary file, so that a command
  // that never reads cannot hold the program up.
  bool MakeJobFile() {
    std::string name = jobFolder_ + "/plix-print-XXXXXX";
    jobFile_ = mkostemp(name.data(), O_CLOEXEC);
    if (jobFile_ < 0) return false;
    unlink(name.c_str());
    return true;
  }

  // Runs the command with the job as its input, through the job's file; false when the job
  // could not be written there or the command not started. Jobs reach the command one after
  // another in the order printed, and still without the program waiting: each job's shell
  // first waits for the end of a pipe that only the job before it holds open (its command
  // included), and holds the next job's pipe open until its command ends.
  bool Spool() {
    if (jobFile_ < 0 && !MakeJobFile()) return false;
    const bool started = WriteJob() && Start();
    close(jobFile_);  // the command has its own; a job not started gets a new file next time
    jobFile_ = -1;
    return started;
  }

  bool WriteJob() {
    for (std::size_t done = 0; done < job_.size();) {
      const ssize_t n = pwrite(jobFile_, job_.data() + done, job_.size() - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  bool Start() {
    int next[2] = {-1, -1};
    if (pipe2(next, O_CLOEXEC) != 0) next[0] = next[1] = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, jobFile_, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (previousJob_ >= 0) {
      posix_spawn_file_actions_adddup2(&actions, previousJob_, 3);
    } else {
      posix_spawn_file_actions_addopen(&actions, 3, "/dev/null", O_RDONLY, 0);
    }
    if (next[1] >= 0) posix_spawn_file_actions_adddup2(&actions, next[1], 4);
    const char* argv[] = {"/bin/sh", "-c", "read _ <&3; exec 3<&- /bin/sh -c \"$1\"", "sh", command_.c_str(), nullptr};
    pid_t pid;
    const bool started = posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (next[1] >= 0) close(next[1]);
    if (!started) {
      if (next[0] >= 0) close(next[0]);
      return false;
    }
    children_.push_back(pid);
    if (previousJob_ >= 0) close(previousJob_);
    previousJob_ = next[0];
    return true;
  }

  // Collects the spooler runs that have finished, without waiting for the others.
  void Reap() {
    std::erase_if(children_, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
  }

  std::string file_, command_, jobFolder_, job_;
  std::string unsent_;  // handed over to the file, not yet taken by it
  int jobFile_ = -1;    // the command's next job, once it has begun
  Clock::time_point last_{};
  std::vector<pid_t> children_;
  int previousJob_ = -1;  // the read end of the pipe that the last job holds open
};

}  // namespace

std::unique_ptr<PrinterDevice> MakeHostPrinter(const std::string& setting) {
  if (!setting.empty() && setting[0] == '|') return std::make_unique<HostPrinter>("", setting.substr(1));
  if (!setting.empty()) return std::make_unique<HostPrinter>(setting, "");
  if (OnPath("lp")) return std::make_unique<HostPrinter>("", "lp");
  if (OnPath("lpr")) return std::make_unique<HostPrinter>("", "lpr");
  return std::make_unique<HostPrinter>(DataFolder() + "/printer.txt", "");
}

}  // namespace platform
