#include "filemgr/directory_table.h"

#include <algorithm>
#include <cstring>

#include "machine/cp437.h"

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

int DirectoryTable::TaggedCount() const {
  return static_cast<int>(
      std::count_if(entries_.begin(), entries_.end(), [](const DirEntry& e) { return e.tag != 0; }));
}

std::uint64_t DirectoryTable::TaggedBytes() const {
  std::uint64_t bytes = 0;
  for (const DirEntry& e : entries_)
    if (e.tag != 0) bytes += e.size;
  return bytes;
}

// Rank, then the name in 8+3 form, the extension first unless sorting by name then extension,
// as one number whose top 12 bytes are the key and whose low 32 bits are left for the reading
// order. Bytes compare as signed values, so characters 80h-FFh sort below all others.
unsigned __int128 DirectoryTable::SortKey(const DirEntry& e) const {
  const auto mode = static_cast<SortMode>(settings_.dirSort);
  std::uint8_t rank = 3;
  if (e.IsParent()) rank = 0;
  else if (e.IsDirectory()) rank = 1;
  else if (mode == SortMode::Exec && IsExecutable(e.name.data(), e.attributes) != Executable::No) rank = 2;
  std::uint8_t fixed[11];
  std::fill(std::begin(fixed), std::end(fixed), ' ');
  const int length = e.NameLength();
  int i = 0;
  for (int k = 0; i < length && e.name[i] != '.'; ++i)
    if (k < 8) fixed[k++] = e.name[i];
  if (i < length) ++i;  // the dot
  for (int k = 8; i < length && k < 11; ++i) fixed[k++] = e.name[i];
  if (mode != SortMode::FnExt) std::rotate(fixed, fixed + 8, fixed + 11);
  // Flipping the top bit makes the signed order of a byte its unsigned one.
  unsigned __int128 key = rank ^ 0x80u;
  for (const std::uint8_t c : fixed) key = key << 8 | (c ^ 0x80u);
  return key << 32;
}

// The order of the keys, entries with equal keys in the order in which they were found.
void DirectoryTable::Sort() {
  std::vector<unsigned __int128> keys(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) keys[i] = SortKey(entries_[i]) | i;
  std::sort(keys.begin(), keys.end());
  // Slot i takes the entry found at from(i). The entries move in place, a cycle of the order
  // at a time, so that a large table is not held twice; a slot done points to itself.
  auto from = [&keys](std::size_t i) { return static_cast<std::uint32_t>(keys[i]); };
  auto done = [&keys](std::size_t i) { keys[i] = keys[i] >> 32 << 32 | i; };
  for (std::size_t start = 0; start < entries_.size(); ++start) {
    if (from(start) == start) continue;
    const DirEntry first = entries_[start];
    std::size_t i = start;
    while (from(i) != start) {
      const std::size_t next = from(i);
      entries_[i] = entries_[next];
      done(i);
      i = next;
    }
    entries_[i] = first;
    done(i);
  }
}

bool DirectoryTable::Keeps(const DirEntry& e) const {
  if (e.IsDirectory() && e.name[0] == '.' && e.name[1] == 0) return false;
  return settings_.dirShow != kShowExec || e.IsDirectory() || IsExecutable(e.name.data(), e.attributes) != Executable::No;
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
  entries_.clear();
  EntryCount = DirCount = 0;
  TotalBytes = 0;
  files.SetTransferArea(searchRecord_);
  const platform::Memory& mem = computer_.machine.memory();
  // MS-DOS's table held 480 entries and dropped the matches after them without a word.
  const std::size_t limit = computer_.machine.Strict() ? kStrictMaxEntries : SIZE_MAX;
  for (std::uint16_t err = files.FindFirst(SearchPattern, platform::dosattr::kDirectory);
       err == 0 && entries_.size() < limit; err = files.FindNext()) {
    const platform::SearchRecord found = platform::SearchRecord::ReadFrom(mem, searchRecord_);
    DirEntry e;
    std::copy_n(found.name.begin(), std::min<std::size_t>(found.name.size(), e.name.size()), e.name.begin());
    e.time = found.time;
    e.date = found.date;
    e.size = found.size;
    e.attributes = found.attribute;
    if (!Keeps(e)) continue;
    entries_.push_back(e);
    TotalBytes += e.size;
    if (e.IsDirectory()) ++DirCount;
  }
  if (settings_.dirSort != 0) Sort();
  EntryCount = static_cast<int>(entries_.size());
}

std::string DirectoryTable::ShownHostName(const DirEntry& e) const {
  if (computer_.machine.Strict() || e.IsParent()) return "";
  const std::string dosName(reinterpret_cast<const char*>(e.name.data()), static_cast<std::size_t>(e.NameLength()));
  std::string path = CurrentPath;
  if (path.back() != '\\') path += '\\';
  const std::optional<std::string> host = computer_.files.HostPath((path + dosName).c_str());
  if (!host) return "";
  const std::string name = host->substr(host->rfind('/') + 1);
  auto sameButCase = [](char h, char d) { return (h >= 'a' && h <= 'z' ? h - 'a' + 'A' : h) == d; };
  if (std::equal(name.begin(), name.end(), dosName.begin(), dosName.end(), sameButCase)) return "";
  return platform::Cp437OfUtf8(name, '?');
}

void DirectoryTable::ReadFreeSpace() {
  platform::DosFiles& files = computer_.files;
  const std::uint8_t drive = files.CurrentDrive();
  const platform::DosResult<platform::FreeSpace> space = files.GetFreeSpace(static_cast<std::uint8_t>(drive + 1));
  FreeDriveBytes = std::uint32_t{space.value.sectorsPerCluster} * space.value.bytesPerSector *
                   space.value.availableClusters;
}

}  // namespace filemgr
