#include "filemgr/directory_table.h"

#include <algorithm>
#include <cstring>

namespace filemgr {
namespace {
enum class SortMode : std::uint8_t { None = 0, Exec = 1, FnExt = 2, ExtFn = 3 };
constexpr std::uint8_t kShowExec = 1;
}  // namespace

int DirEntry::NameLength() const {
  int n = 0;
  while (n < 12 && name[n] != 0) ++n;
  return n;
}

Executable DirectoryTable::IsExecutable(const std::uint8_t* name, std::uint8_t attributes) {
  static constexpr char kExtensions[] = "COMEXEBAT";
  const Executable other = attributes & platform::dosattr::kHostProgram ? Executable::Host : Executable::No;
  for (int i = 0; i < 9; ++i) {
    if (name[i] != '.') continue;
    for (int k = 0; k < 3; ++k)
      if (std::memcmp(name + i + 1, kExtensions + 3 * k, 3) == 0) return k == 2 ? Executable::Bat : Executable::ComOrExe;
    return other;
  }
  return other;
}

DirEntry DirectoryTable::Entry(int index) const {
  const platform::Memory& mem = computer_.machine.memory();
  const auto base = static_cast<std::uint16_t>(index * kEntrySize);
  DirEntry e;
  for (int i = 0; i < 12; ++i) e.name[i] = mem.Read8(tableSegment_, base + i);
  e.time = mem.Read16(tableSegment_, base + 12);
  e.date = mem.Read16(tableSegment_, base + 14);
  e.size = mem.Read32(tableSegment_, base + 16);
  e.attributes = mem.Read8(tableSegment_, base + 20);
  e.tag = mem.Read8(tableSegment_, base + 21);
  return e;
}

void DirectoryTable::Put(int index, const DirEntry& e) {
  platform::Memory& mem = computer_.machine.memory();
  const auto base = static_cast<std::uint16_t>(index * kEntrySize);
  for (int i = 0; i < 12; ++i) mem.Write8(tableSegment_, base + i, e.name[i]);
  mem.Write16(tableSegment_, base + 12, e.time);
  mem.Write16(tableSegment_, base + 14, e.date);
  mem.Write32(tableSegment_, base + 16, e.size);
  mem.Write8(tableSegment_, base + 20, e.attributes);
  mem.Write8(tableSegment_, base + 21, e.tag);
}

void DirectoryTable::SetTag(int index, std::uint8_t tag) {
  computer_.machine.memory().Write8(tableSegment_, index * kEntrySize + 21, tag);
}

int DirectoryTable::TaggedCount() const {
  int n = 0;
  for (int i = 0; i < EntryCount; ++i) n += Entry(i).tag != 0;
  return n;
}

std::uint32_t DirectoryTable::TaggedBytes() const {
  std::uint32_t bytes = 0;
  for (int i = 0; i < EntryCount; ++i)
    if (const DirEntry e = Entry(i); e.tag != 0) bytes += e.size;
  return bytes;
}

// Rank, then the name in 8+3 form, the extension first unless sorting by name then extension.
// Bytes compare as signed values, so characters 80h-FFh sort below all others.
std::array<std::int8_t, 12> DirectoryTable::SortKey(const DirEntry& e) const {
  std::array<std::int8_t, 12> key;
  const auto mode = static_cast<SortMode>(settings_.dirSort);
  int rank = 3;
  if (e.IsParent()) rank = 0;
  else if (e.IsDirectory()) rank = 1;
  else if (mode == SortMode::Exec && IsExecutable(e.name.data(), e.attributes) != Executable::No) rank = 2;
  key[0] = static_cast<std::int8_t>(rank);
  std::uint8_t fixed[11];
  std::fill(std::begin(fixed), std::end(fixed), ' ');
  const int length = e.NameLength();
  int i = 0;
  for (int k = 0; i < length && e.name[i] != '.'; ++i)
    if (k < 8) fixed[k++] = e.name[i];
  if (i < length) ++i;  // the dot
  for (int k = 8; i < length && k < 11; ++i) fixed[k++] = e.name[i];
  if (mode != SortMode::FnExt) std::rotate(fixed, fixed + 8, fixed + 11);
  for (int k = 0; k < 11; ++k) key[k + 1] = static_cast<std::int8_t>(fixed[k]);
  return key;
}

void DirectoryTable::Add(const DirEntry& entry) {
  if (EntryCount == kMaxEntries) return;
  if (entry.IsDirectory() && entry.name[0] == '.' && entry.name[1] == 0) return;
  int slot = EntryCount;
  if (settings_.dirSort != 0) {
    const auto key = SortKey(entry);
    for (slot = 0; slot < EntryCount && !(SortKey(Entry(slot)) > key); ++slot) {
    }
    for (int i = EntryCount; i > slot; --i) Put(i, Entry(i - 1));
  }
  Put(slot, entry);
  TotalBytes += entry.size;
  ++EntryCount;
  if (entry.IsDirectory()) ++DirCount;
}

void DirectoryTable::ReadDirectory() {
  platform::DosFiles& files = computer_.files;
  DriveLetter = static_cast<char>('A' + files.CurrentDrive());
  SearchPattern[0] = DriveLetter;
  CurrentPath[0] = DriveLetter;
  const platform::DosResult<std::string> dir = files.CurrentDirectory(static_cast<std::uint8_t>(DriveLetter - 0x40));
  const std::size_t n = std::min<std::size_t>(dir.value.size(), 63);
  std::memcpy(CurrentPath + 3, dir.value.data(), n);
  CurrentPath[3 + n] = 0;
  EntryCount = DirCount = 0;
  TotalBytes = 0;
  files.SetTransferArea(searchRecord_);
  const platform::Memory& mem = computer_.machine.memory();
  // Matches past the 480th would be dropped: the search can stop there.
  for (std::uint16_t err = files.FindFirst(SearchPattern, platform::dosattr::kDirectory);
       err == 0 && EntryCount < kMaxEntries; err = files.FindNext()) {
    const platform::SearchRecord found = platform::SearchRecord::ReadFrom(mem, searchRecord_);
    DirEntry e;
    std::copy_n(found.name.begin(), std::min<std::size_t>(found.name.size(), e.name.size()), e.name.begin());
    e.time = found.time;
    e.date = found.date;
    e.size = found.size;
    e.attributes = found.attribute;
    if (settings_.dirShow == kShowExec && !e.IsDirectory() &&
        IsExecutable(e.name.data(), e.attributes) == Executable::No)
      continue;
    Add(e);
  }
}

void DirectoryTable::ReadFreeSpace() {
  platform::DosFiles& files = computer_.files;
  const std::uint8_t drive = files.CurrentDrive();
  const platform::DosResult<platform::FreeSpace> space = files.GetFreeSpace(static_cast<std::uint8_t>(drive + 1));
  FreeDriveBytes = std::uint32_t{space.value.sectorsPerCluster} * space.value.bytesPerSector *
                   space.value.availableClusters;
}

}  // namespace filemgr
