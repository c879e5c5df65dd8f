#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform {

// Writing a host file so that a failure never leaves less than there was: the new bytes go to
// a temporary file beside it (beside the target of a symbolic link), which takes its place
// only once it is complete and flushed. A name that no file has is made at once, exclusively,
// and removed again when the new bytes are dropped. Errors are host errno values.
//
// Where no file can take its place with its owner, group and links kept (a folder the user
// may not write into, another user's file, a file with more than one hard link), the new bytes
// are written into the file itself at the commit, a copy of the old ones kept in the state
// folder meanwhile.
class HostReplacement {
 public:
  HostReplacement() = default;
  HostReplacement(const HostReplacement&) = delete;
  HostReplacement& operator=(const HostReplacement&) = delete;
  ~HostReplacement() { Abandon(); }

  // Opens the file for the new bytes of `hostPath`: a temporary file beside an existing file,
  // which is given its permission bits, owner and group; the file itself for a name no file
  // has. `named`: what lstat(2) told of an existing `hostPath`, when it was looked at.
  int Begin(const std::string& hostPath, const struct ::stat* named = nullptr);
  // Begin for a name that no file had when looked at: EEXIST when one has it now.
  int BeginNew(const std::string& hostPath);
  // The file for writing, and its status as made, when known.
  int fd() const { return fd_; }
  const struct ::stat* made() const { return madeKnown_ ? &made_ : nullptr; }
  // The folder the file is replaced in.
  const std::string& folder() const { return folder_; }
  // The file replaced (symbolic links followed).
  const std::string& target() const { return target_; }
  // Whether the new bytes take the old file's place by a rename of the file written beside
  // it, at temporary().
  bool Renames() const { return !fresh_ && !inPlace_ && links_ <= 1; }
  const std::string& temporary() const { return temp_; }
  // Whether the name was no file's: the new file is made under it.
  bool fresh() const { return fresh_; }
  // Flushes and puts the new bytes in place. On failure the file is as it was, or, when a
  // write into the file failed half-way and its old bytes could not be put back, they are in
  // keptCopy(). Either way the temporary file is gone afterwards.
  int Commit();
  // For a file that Renames(), the two steps of a commit, so that several can
  // be flushed together: its bytes to the disk, then its rename over the target (the folder
  // is flushed by the caller). A failed step leaves the old file as it was.
  int Flush();
  int Rename();
  // Drops the new bytes; the file stays as it was (a new one goes).
  void Abandon();
  // After a failed commit: the copy of the old file in the state folder, or "".
  const std::string& keptCopy() const { return kept_; }

 private:
  int OpenBeside();
  int TakeOwnerAndMode(const struct ::stat& old);
  int OpenAside();
  int CommitInPlace();

  int fd_ = -1;
  struct ::stat made_ {};
  bool madeKnown_ = false;
  bool fresh_ = false;    // the name was no file's at Begin
  bool inPlace_ = false;  // the new bytes wait in the state folder, to be written into the file
  nlink_t links_ = 1;     // of the file at Begin
  std::string target_, temp_, folder_, kept_;
};

// Replacements kept until several can take their places together, so that a command that
// replaces many files flushes them together: their bytes all go to the disk at once, a few
// files at a time on threads of their own, so that one wait for the disk serves many, and then
// each takes its file's place, in the order kept. New files (fresh()) stand in the order too:
// they are made already, and go again when one before them fails.
class KeptReplacements {
 public:
  // `r` Renames() or is fresh(); `host` is the path it was begun for. `failFlush`: an errno
  // that its flush is to end with instead of reaching the disk (tests), or 0.
  void Keep(std::unique_ptr<HostReplacement> r, std::string host, int failFlush);
  std::size_t size() const { return kept_.size(); }
  // The last replacement kept for a host path, or null.
  HostReplacement* Of(const std::string& host) const;
  // Flushes them all, then renames each over its file in order and flushes their folders.
  // 0, or the errno of the first that could not take its place; it and those after it are
  // dropped, their old files as they were, and the paths of the new files dropped so come
  // back in `gone`. `placed` counts those that took their places. The flush of a folder only
  // makes its renames last: a file is whole, old or new, without it.
  int Commit(std::size_t& placed, std::vector<std::string>& gone);

 private:
  struct Kept {
    std::unique_ptr<HostReplacement> file;
    std::string host;
    int flushed;  // the flush's errno
  };
  // Threads for work that mostly waits for the disk, made when first needed and kept.
  class Helpers {
   public:
    ~Helpers();
    // Runs work(i) for each i below `count`, on this thread and the helpers.
    void Run(std::size_t count, const std::function<void(std::size_t)>& work);

   private:
    static constexpr std::size_t kThreads = 64;
    void Help(std::uint64_t seen);
    std::mutex lock_;
    std::condition_variable start_, done_;
    const std::function<void(std::size_t)>* work_ = nullptr;
    std::size_t count_ = 0, busy_ = 0;
    std::atomic<std::size_t> next_ = 0;
    std::uint64_t round_ = 0;
    bool stop_ = false;
    std::vector<std::jthread> threads_;  // last, so that they go first
  };
  std::vector<Kept> kept_;
  std::unordered_map<std::string, std::size_t> last_;  // host path to its last entry
  Helpers helpers_;
};

}  // namespace platform
