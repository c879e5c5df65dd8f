#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dos/computer.h"
#include "dos/dos_files.h"
#include "services/config.h"

namespace filemgr {

// One record of the directory table.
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

// The current directory of the current drive, filtered and ordered by the settings. The
// records are kept in host memory, so that a folder of any size is listed whole; under
// PLIX_STRICT the table holds 480 entries, as on MS-DOS.
class DirectoryTable {
 public:
  static constexpr int kStrictMaxEntries = 480;

  DirectoryTable(platform::Computer& computer, const services::Settings& settings)
      : computer_(computer), settings_(settings) {}

  // Where find first and find next put what they find (in the program's own memory).
  void SetSearchRecord(platform::FarPtr searchRecord) { searchRecord_ = searchRecord; }
  void ReadDirectory();
  void ReadFreeSpace();
  static Executable IsExecutable(const std::uint8_t* name, std::uint8_t attributes);

  const DirEntry& Entry(int index) const { return entries_[static_cast<std::size_t>(index)]; }
  void Put(int index, const DirEntry& entry) { entries_[static_cast<std::size_t>(index)] = entry; }
  void SetTag(int index, std::uint8_t tag) { entries_[static_cast<std::size_t>(index)].tag = tag; }
  int TaggedCount() const;
  std::uint64_t TaggedBytes() const;
  // The host name of an entry whose DOS name is an alias, in code page 437; empty for any
  // other entry, and always under PLIX_STRICT.
  std::string ShownHostName(const DirEntry& entry) const;

  int EntryCount = 0;
  int DirCount = 0;
  std::uint64_t TotalBytes = 0;  // of a folder of any size: never wraps
  char DriveLetter = 'C';
  char SearchPattern[6] = "A:*.*";
  char CurrentPath[67] = "A:\\";
  std::uint32_t FreeDriveBytes = 0;

 private:
  bool Keeps(const DirEntry& entry) const;
  void Sort();
  unsigned __int128 SortKey(const DirEntry& entry) const;

  platform::Computer& computer_;
  const services::Settings& settings_;
  platform::FarPtr searchRecord_;
  std::vector<DirEntry> entries_;
};

}  // namespace filemgr
