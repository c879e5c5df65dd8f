#pragma once
#include <string>

namespace platform {

// Writing a host file so that a failure never leaves less than there was: the new bytes go to
// a temporary file beside it (beside the target of a symbolic link), which takes its place
// only once it is complete and flushed. Errors are host errno values.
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

  // Opens the temporary file for `hostPath`, which need not exist yet; an existing file's
  // permission bits, owner and group are given to it. A file that did not exist is created by
  // the commit only if nothing has taken its name meanwhile.
  int Begin(const std::string& hostPath);
  // The temporary file, for writing.
  int fd() const { return fd_; }
  // The folder the file is replaced in.
  const std::string& folder() const { return folder_; }
  // The file replaced (symbolic links followed).
  const std::string& target() const { return target_; }
  // Flushes and puts the new bytes in place. On failure the file is as it was, or, when a
  // write into the file failed half-way and its old bytes could not be put back, they are in
  // keptCopy(). Either way the temporary file is gone afterwards.
  int Commit();
  // Drops the new bytes; the file stays as it was.
  void Abandon();
  // After a failed commit: the copy of the old file in the state folder, or "".
  const std::string& keptCopy() const { return kept_; }

 private:
  int OpenBeside();
  int OpenAside();
  int CommitInPlace();

  int fd_ = -1;
  bool fresh_ = false;    // the file did not exist at Begin
  bool inPlace_ = false;  // the new bytes wait in the state folder, to be written into the file
  std::string target_, temp_, folder_, kept_;
};

}  // namespace platform
