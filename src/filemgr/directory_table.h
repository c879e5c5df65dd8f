#pragma once
#include <array>
#include <cstdint>

#include "dos/computer.h"
#include "dos/dos_files.h"
#include "services/config.h"

namespace filemgr {

// One 22-byte record of the directory table.
struct DirEntry {
  std::array<std::uint8_t, 12> name{};  // as MS-DOS returns it, zero-terminated when shorter
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t size = 0;
  std::uint8_t attributes = 0;
  std::uint8_t tag = 0;

  bool IsDirectory() const { return attributes & platform::dosattr::kDirectory; }
  bool IsParent() const { return IsDirectory() && name[0] == '.' && name[1] == '.'; }
  int NameLength() const;
};

// Host: a program of the host's, told by its attributes, under a name without a DOS
// program's extension.
enum class Executable { No, ComOrExe, Bat, Host };

// The current directory of the current drive, read into the table block in memory, filtered
// and ordered by the settings.
class DirectoryTable {
 public:
  static constexpr int kMaxEntries = 480;
  static constexpr int kEntrySize = 22;

  DirectoryTable(platform::Computer& computer, const services::Settings& settings)
      : computer_(computer), settings_(settings) {}

  // The table block and the search record (in the program's own memory).
  void SetBlocks(std::uint16_t tableSegment, platform::FarPtr searchRecord) {
    tableSegment_ = tableSegment;
    searchRecord_ = searchRecord;
  }
  void ReadDirectory();
  void ReadFreeSpace();
  static Executable IsExecutable(const std::uint8_t* name, std::uint8_t attributes);

  DirEntry Entry(int index) const;
  void Put(int index, const DirEntry& entry);
  void SetTag(int index, std::uint8_t tag);
  int TaggedCount() const;
  std::uint32_t TaggedBytes() const;

  int EntryCount = 0;
  int DirCount = 0;
  std::uint32_t TotalBytes = 0;
  char DriveLetter = 'C';
  char SearchPattern[6] = "A:*.*";
  char CurrentPath[67] = "A:\\";
  std::uint32_t FreeDriveBytes = 0;

 private:
  void Add(const DirEntry& entry);
  std::array<std::int8_t, 12> SortKey(const DirEntry& entry) const;

  platform::Computer& computer_;
  const services::Settings& settings_;
  std::uint16_t tableSegment_ = 0;
  platform::FarPtr searchRecord_;
};

}  // namespace filemgr
