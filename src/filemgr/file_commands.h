#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "filemgr/continuation.h"
#include "filemgr/state.h"

namespace filemgr {

// D (delete), R (rename), S (search) and L (log onto a drive).
class FileCommands {
 public:
  FileCommands(services::Services& services, FileManagerState& fm) : services_(services), fm_(fm) {
    lastSearchText_.fill(' ');
  }

  Continue deleteCommand();
  Continue renameCommand();
  Continue searchCommand();
  Continue logDriveCommand();

 private:
  bool deleteOneFile(const std::string& path);
  Continue DeleteDirectory();
  Continue FinishKeepingPosition();
  Continue Finish();

  services::Services& services_;
  FileManagerState& fm_;
  int deletedCount_ = 0;
  std::array<std::uint8_t, 12> lastSearchText_;
};

}  // namespace filemgr
