#pragma once
#include <sys/mount.h>

#include <filesystem>
#include <string>

namespace testing_support {

// A small file system mounted at `path` (a folder that exists), written by the test and then
// made read-only with Seal (or left writable: a disk that fills up); unmounted at the end.
// Mounting needs the right to (root, or a machine that grants it): Mounted tells.
class ReadOnlyMount {
 public:
  explicit ReadOnlyMount(std::string path, const std::string& size = "1m") : path_(std::move(path)) {
    const std::string options = "size=" + size + ",mode=0755";
    mounted_ = mount("plix-test", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~ReadOnlyMount() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

  bool Mounted() const { return mounted_; }
  bool Seal() { return mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0; }

 private:
  std::string path_;
  bool mounted_ = false;
};

}  // namespace testing_support
