#pragma once
#include <string>

namespace platform {

// Writing a host file so that a failure never leaves less than there was: the new bytes go to
// a temporary file beside it (beside the target of a symbolic link), which takes its place
// only once it is complete and flushed. Errors are host errno values.
class HostReplacement {
 public:
  HostReplacement() = default;
  HostReplacement(const HostReplacement&) = delete;
  HostReplacement& operator=(const HostReplacement&) = delete;
  ~HostReplacement() { Abandon(); }

  // Opens the temporary file for `hostPath`, which need not exist yet; an existing file's
  // permission bits (and owner, where this process may) are given to it. A file that did not
  // exist is created by the commit only if nothing has taken its name meanwhile.
  int Begin(const std::string& hostPath);
  // The temporary file, for writing.
  int fd() const { return fd_; }
  // The folder the file is replaced in.
  const std::string& folder() const { return folder_; }
  // Flushes and puts the new bytes in place: by a rename over the file, or, for a file with
  // more than one hard link, by writing into it once the room for the new length is taken.
  // On failure the file is as it was. Either way the temporary file is gone afterwards.
  int Commit();
  // Drops the new bytes; the file stays as it was.
  void Abandon();

 private:
  int WriteInPlace();

  int fd_ = -1;
  bool fresh_ = false;  // the file did not exist at Begin
  std::string target_, temp_, folder_;
};

}  // namespace platform
