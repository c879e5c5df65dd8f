#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "filemgr/continuation.h"
#include "filemgr/state.h"

namespace filemgr {

// C: copies the selected file, the plain files of the selected directory, or the tagged
// files to a target typed at the bottom of the screen.
class CopyCommand {
 public:
  CopyCommand(services::Services& services, FileManagerState& fm) : services_(services), fm_(fm) {
    lastCopyTarget_.fill(' ');
  }

  Continue copyCommand();
  // Copies one file to the target text; on failure its message has been shown.
  bool copyOneFile(const std::string& source);

 private:
  enum class Outcome { Copied, Failed, DiskFull };

  bool AskTarget();
  void CopyDirectory(const std::string& directory);
  void CopyTagged();
  bool BuildTargetPath(const std::string& source, std::string& target);
  bool DriveReady(char letter);
  bool Refuse(const char* message);
  Outcome Transfer(const std::string& source, const std::string& target, platform::FarPtr buffer,
                   std::uint16_t size);
  bool NoRoomFor(const std::string& target, std::uint32_t bytes);
  bool Conclude(const std::string& target, bool copied);
  void IoMessage(const char* message);
  bool AskChangeDisk();
  bool PlaceKept();

  // A copy that replaces a file, kept beside it to take its place with others.
  struct Kept {
    std::string source, target;
  };

  services::Services& services_;
  FileManagerState& fm_;
  std::array<std::uint8_t, 40> lastCopyTarget_;
  std::string targetText_;
  std::uint32_t copiedCount_ = 0;
  bool refreshFreeSpace_ = false;
  bool rereadDirectory_ = false;
  bool copyMessageShown_ = false;
  // Whether the copies of this command are kept until several can take their places together
  // (several files to a folder), and those kept since the last were put in place.
  bool keep_ = false;
  std::vector<Kept> kept_;
};

}  // namespace filemgr
