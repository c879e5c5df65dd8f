#include "filemgr/copy_command.h"

#include <algorithm>

#include "services/program_memory.h"

namespace filemgr {
namespace {

constexpr const char* kCantCopyParent = " Can't Copy Previous Dir ";
constexpr const char* kSameAsSource = "  Target Same as Source  ";
constexpr const char* kNoMemory = " Memory Allocation Error ";
constexpr const char* kSourceDenied = " Access Denied to Source File ";
constexpr const char* kDestinationDenied = " Access Denied to Destination File ";
constexpr const char* kDestinationError = " Error Opening Destination File ";
constexpr const char* kDiskFull = " Insufficient Disk Space - Change Disk and Continue? (Y/N): [";

constexpr std::uint16_t kBufferParagraphs = 4096;  // 64 KB
constexpr std::size_t kLineWidth = 77;             // columns 3 to 79
constexpr std::size_t kKeptAtOnce = 512;            // copies put in place together at most

// Drive 1 = A, as DriveCheck and the drive services count.
std::uint8_t DriveNumber(char letter) { return static_cast<std::uint8_t>(letter - 'A' + 1); }

}  // namespace

Continue CopyCommand::copyCommand() {
  copiedCount_ = 0;
  refreshFreeSpace_ = rereadDirectory_ = copyMessageShown_ = false;
  SelectionState& sel = fm_.selection;
  sel.CaptureSelection(fm_.table);
  std::copy_n(sel.SelectedName.begin(), 12, sel.RememberedName.begin());
  const int tagged = fm_.table.TaggedCount();
  const bool directory = sel.SelectedAttr & platform::dosattr::kDirectory;
  if (tagged == 0 && directory && sel.SelectedName[0] == '.' && sel.SelectedName[1] == '.') {
    return fm_.screen.Refuse(kCantCopyParent);
  }

  fm_.screen.DrawPromptBox();
  services_.console.WriteString("Copy ");
  fm_.screen.WriteSubject(tagged);
  services_.console.WriteString("  To  ");
  if (!AskTarget()) {
    fm_.screen.DrawBottomPanel();
    return Continue::LoopTop;
  }

  // Several files flush their replacements together; each keeps its own place in the order.
  keep_ = tagged != 0 || directory;
  if (tagged != 0) {
    CopyTagged();
  } else if (directory) {
    CopyDirectory(fm_.EntryPath(sel.SelectedName.data()));
  } else if (copyOneFile(fm_.EntryPath(sel.SelectedName.data()))) {
    copiedCount_ = 1;
  }
  (void)PlaceKept();
  keep_ = false;

  if (refreshFreeSpace_) fm_.table.ReadFreeSpace();
  if (rereadDirectory_) {
    fm_.ReadDirectory();
    fm_.selector.Reposition();
  }
  if (!copyMessageShown_) {
    fm_.screen.DrawBottomPanel();
    fm_.screen.ClearStatusField();
    services_.console.WriteString("  ");
    fm_.screen.PrintUnsigned(copiedCount_);
    services_.console.WriteString(" File(s) Copied");
  }
  fm_.screen.ShowHeaderValues();
  return Continue::LoopTop;
}

// The target field at the cursor; false when left with Escape. Up brings the last target back.
bool CopyCommand::AskTarget() {
  std::array<std::uint8_t, 40> field;
  field.fill(' ');
  const auto [row, column] = services_.console.GetCursor();
  prompt::Prompt& p = services_.prompt;
  p.DisarmKeepColumn();
  const prompt::Ending ending =
      p.InputWithRecall(row, column, {.width = static_cast<int>(field.size()), .upper = true, .upAllowed = true},
                        field, lastCopyTarget_);
  services_.console.CursorHide();
  if (ending == prompt::Ending::Escape) return false;
  lastCopyTarget_ = field;
  const auto space = std::find(field.begin(), field.end(), ' ');
  targetText_.assign(field.begin(), space);
  if (targetText_.empty()) targetText_ = std::string{fm_.table.DriveLetter, ':'};
  return true;
}

void CopyCommand::CopyDirectory(const std::string& directory) {
  platform::DosFiles& files = services_.computer.files;
  const platform::FarPtr record{services::image::kSearchRecord.offset, fm_.program.PspSegment};
  files.SetTransferArea(record);
  const platform::Memory& mem = services_.computer.machine.memory();
  const std::string pattern = directory + "\\*.*";
  for (std::uint16_t err = files.FindFirst(pattern.c_str(), 0); err == 0; err = files.FindNext()) {
    const std::string name = platform::SearchRecord::ReadFrom(mem, record).name;
    if (!copyOneFile(directory + "\\" + name)) return;
    ++copiedCount_;
    if (kept_.size() >= kKeptAtOnce && !PlaceKept()) return;
  }
}

void CopyCommand::CopyTagged() {
  for (int i = 0; i < fm_.table.EntryCount; ++i) {
    const DirEntry e = fm_.table.Entry(i);
    if (e.tag == 0) continue;
    if (!copyOneFile(fm_.EntryPath(e.name.data()))) return;
    ++copiedCount_;
    if (kept_.size() >= kKeptAtOnce && !PlaceKept()) return;
  }
}

bool CopyCommand::copyOneFile(const std::string& source) {
  platform::Dos& dos = services_.computer.dos;
  for (;;) {
    std::string target;
    if (!BuildTargetPath(source, target)) return false;
    // The two paths may differ as text and still name one host file (through "..", a symbolic
    // link or a hard link); creating the target would then truncate the source before a byte
    // of it was read.
    if (target == source || services_.computer.files.SameHostFile(source.c_str(), target.c_str()))
      return Refuse(kSameAsSource);
    if (!DriveReady(target[0])) return false;

    std::uint16_t paragraphs = kBufferParagraphs;
    platform::Arena::Result block = dos.Allocate(paragraphs);
    while (block.error != 0 && block.largest >= 1) {
      paragraphs = block.largest;
      block = dos.Allocate(paragraphs);
    }
    if (block.error != 0) return Refuse(kNoMemory);
    const auto size = static_cast<std::uint16_t>(std::min<std::uint32_t>(std::uint32_t{paragraphs} * 16, 0xFFFF));

    fm_.screen.BlankProgressLine();
    const std::string line = "Copying " + source + "  To  " + target;
    services_.console.WriteText(line.data(), std::min(line.size(), kLineWidth));
    const Outcome outcome = Transfer(source, target, {0, block.segment}, size);
    (void)dos.Free(block.segment);
    if (outcome != Outcome::DiskFull) return Conclude(target, outcome == Outcome::Copied);
    if (!AskChangeDisk()) return Conclude(target, false);
  }
}

bool CopyCommand::BuildTargetPath(const std::string& source, std::string& target) {
  char drive = fm_.table.DriveLetter;
  std::string rest = targetText_;
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = rest[0];
    rest.erase(0, 2);
  }
  if (rest.starts_with('\\')) {
    target = std::string{drive, ':'} + rest;
  } else {
    if (drive == fm_.table.DriveLetter) {
      target = fm_.table.CurrentPath;
    } else {
      if (!DriveReady(drive)) return false;
      target = std::string{drive, ':', '\\'} + services_.computer.files.CurrentDirectory(DriveNumber(drive)).value;
    }
    if (target.back() != '\\') target += '\\';
    target += rest;
  }
  // A long host name typed reaches that entry, under the DOS name it is listed by.
  if (const auto dos = services_.computer.files.HostNamedPath(target)) target = *dos;
  const std::string name = source.substr(source.rfind('\\') + 1);
  if (target.back() == '\\') {
    target += name;
    return true;
  }
  if (!DriveReady(drive)) return false;
  // Looked up with 43h rather than a search, so that a directory search running around this
  // copy keeps its transfer area and its place among the few searches MS-DOS keeps. Hidden
  // and system directories stay out, as a search for directories would leave them.
  const platform::DosResult<std::uint8_t> found = services_.computer.files.GetAttributes(target.c_str());
  using namespace platform::dosattr;
  if (found.ok() && (found.value & (kDirectory | kHidden | kSystem)) == kDirectory) target += "\\" + name;
  return true;
}

bool CopyCommand::DriveReady(char letter) {
  if (fm_.drives.DriveCheck(DriveNumber(letter))) return true;
  copyMessageShown_ = true;
  return false;
}

bool CopyCommand::Refuse(const char* message) {
  if (!PlaceKept()) return false;  // an earlier copy's failure ends the command first
  fm_.screen.DrawBottomPanel();
  fm_.screen.ShowInfoLine();
  fm_.screen.ShowStatus(message);
  services_.clock.ErrorTone();
  copyMessageShown_ = true;
  return false;
}

CopyCommand::Outcome CopyCommand::Transfer(const std::string& source, const std::string& target,
                                           platform::FarPtr buffer, std::uint16_t size) {
  platform::DosFiles& files = services_.computer.files;
  const platform::DosResult<std::uint16_t> in = files.Open(source.c_str(), 0);
  if (!in.ok()) {
    IoMessage(kSourceDenied);
    return Outcome::Failed;
  }
  // The copy is written beside the target and takes its place only once complete, so that a
  // copy that fails leaves an existing target as it was.
  const platform::DosResult<std::uint16_t> out = files.CreateReplacement(target.c_str());
  if (!out.ok()) {
    (void)files.Close(in.value);
    IoMessage(out.error == platform::doserr::kAccessDenied ? kDestinationDenied : kDestinationError);
    return Outcome::Failed;
  }
  // A read error answered Ignore reads as the end of the file: a copy shorter than the source
  // was at the start is not put in place.
  const std::uint32_t length = files.Seek(in.value, 2, 0).value;
  (void)files.Seek(in.value, 0, 0);
  std::uint32_t copied = 0;
  for (;;) {
    const platform::DosResult<std::uint16_t> got = files.Read(in.value, buffer, size);
    if (got.ok() && got.value == 0 && copied >= length) break;
    bool full = false;
    if (got.ok() && got.value != 0) {
      const platform::DosResult<std::uint16_t> put = files.Write(out.value, buffer, got.value);
      copied += got.value;
      if (put.ok() && put.value == got.value) continue;
      full = put.ok() && (put.value == 0 || NoRoomFor(target, got.value - put.value));
    }
    (void)files.Close(out.value);
    (void)files.Close(in.value);
    if (full) return Outcome::DiskFull;
    IoMessage(kSourceDenied);
    return Outcome::Failed;
  }
  const platform::DosResult<std::uint32_t> stamp = files.GetFileDateTime(in.value);
  if (stamp.ok())
    (void)files.SetFileDateTime(out.value, static_cast<std::uint16_t>(stamp.value), static_cast<std::uint16_t>(stamp.value >> 16));
  (void)files.Close(in.value);
  if (const std::uint16_t error = keep_ ? files.KeepReplacement(out.value) : files.CommitReplacement(out.value)) {
    if (error == platform::doserr::kDiskFull) return Outcome::DiskFull;
    IoMessage(kDestinationDenied);
    return Outcome::Failed;
  }
  if (keep_) kept_.push_back({source, target});
  const platform::DosResult<std::uint8_t> attributes = files.GetAttributes(source.c_str());
  if (attributes.ok())
    (void)files.SetAttributes(target.c_str(), static_cast<std::uint8_t>(attributes.value | platform::dosattr::kArchive));
  return Outcome::Copied;
}

// Whether the target's file system has less room than `bytes`: a write that it ended short
// found the disk full.
bool CopyCommand::NoRoomFor(const std::string& target, std::uint32_t bytes) {
  const platform::DosResult<platform::FreeSpace> space = services_.computer.files.GetFreeSpaceAt(target.c_str());
  const platform::FreeSpace& s = space.value;
  return space.ok() && std::uint64_t{s.availableClusters} * s.sectorsPerCluster * s.bytesPerSector < bytes;
}

// What follows every attempt that got as far as the copy: the free space and the list are
// brought up to date later when the target touched them.
bool CopyCommand::Conclude(const std::string& target, bool copied) {
  std::string current = fm_.table.CurrentPath;
  if (target[0] == current[0]) refreshFreeSpace_ = true;
  if (current.back() != '\\') current += '\\';
  if (target.starts_with(current) && target.find('\\', current.size()) == std::string::npos) rereadDirectory_ = true;
  copyMessageShown_ = false;
  return copied;
}

void CopyCommand::IoMessage(const char* message) {
  if (!PlaceKept()) return;  // an earlier copy's failure ends the command first, with its message
  fm_.screen.BlankProgressLine();
  fm_.screen.ShowLineError(message);
}

// The question after a write that found no room; true for Y.
bool CopyCommand::AskChangeDisk() {
  if (!PlaceKept()) return false;  // the disk is changed only once every copy on it is in place
  fm_.screen.BlankProgressLine();
  services_.console.WriteString(kDiskFull);
  return AskYesNo(services_);
}

// Puts the copies kept in their places; false when one could not take its place: after its
// message, or the full-disk question answered N, the command stops there. Y copies it and the
// ones after it again.
bool CopyCommand::PlaceKept() {
  while (!kept_.empty()) {
    std::size_t placed = 0;
    const std::uint16_t error = services_.computer.files.CommitKeptReplacements(placed);
    const std::vector<Kept> redo(kept_.begin() + static_cast<std::ptrdiff_t>(std::min(placed, kept_.size())), kept_.end());
    kept_.clear();
    if (error == 0 || redo.empty()) return true;
    copiedCount_ -= static_cast<std::uint32_t>(redo.size());
    if (error != platform::doserr::kDiskFull) {
      IoMessage(kDestinationDenied);
      return Conclude(redo.front().target, false);
    }
    if (!AskChangeDisk()) return Conclude(redo.front().target, false);
    for (const Kept& k : redo) {
      if (!copyOneFile(k.source)) return false;
      ++copiedCount_;
    }
  }
  return true;
}

}  // namespace filemgr
