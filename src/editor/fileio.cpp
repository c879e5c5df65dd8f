// Moving texts between files and buffers: loading, saving, the file-name prompt, and the
// commands Alt-A, Alt-E, Alt-F and Alt-W.
#include <algorithm>
#include <cstring>
#include <string>

#include "editor/window.h"

namespace editor {
namespace {

constexpr std::uint16_t kBlock = 0xF000;  // bytes moved by one read or write
constexpr int kNameField = 80, kNameWidth = 49, kNameColumn = 12;
constexpr std::size_t kMessageWidth = 33;

// The far address of a byte of a text in the pool.
platform::FarPtr At(const EditBuffer& r, std::uint32_t pos) {
  const std::uint32_t linear = std::uint32_t{r.base} * 16 + pos;
  return {static_cast<std::uint16_t>(linear & 15), static_cast<std::uint16_t>(linear >> 4)};
}

// "Old Text in " and the host path of the copy, cut at its start to fit the message field.
std::string KeptCopyMessage(const std::string& path) {
  const std::string lead = "Old Text in ";
  const std::size_t room = kMessageWidth - lead.size();
  return lead + (path.size() <= room ? path : "..." + path.substr(path.size() - (room - 3)));
}

}  // namespace

void Editor::ShowTransfer(const char* verb, const FileName& name) {
  const char* slash = std::strrchr(name.data(), '\\');
  ShowEditMessage((std::string(verb) + (slash ? slash + 1 : name.data())).c_str());
}

void Editor::NoteOnDisk(int b, std::optional<platform::FileStamp> stamp) {
  if (stamp) onDisk_[b] = FileOnDisk{pool_.fileName(b).data(), *stamp};
  else onDisk_[b].reset();
}

// Whether the file that a save of the buffer would replace is no longer the one its text was
// read from or last written to, or has changed since.
bool Editor::ChangedOnDisk(int b) {
  const std::optional<FileOnDisk>& was = onDisk_[b];
  if (services_.computer.machine.Strict() || !was || was->name != pool_.fileName(b).data()) return false;
  const std::optional<platform::FileStamp> now = services_.computer.files.StampOf(was->name.c_str());
  return now && *now != was->stamp;
}

void Editor::loadFile(int b) {
  platform::DosFiles& files = services_.computer.files;
  WholeScreen();
  if (MarkIn(b)) mark_ = {};
  EditBuffer& r = pool_.buffer(b);
  FileName& name = pool_.fileName(b);
  r.size = 0;
  ShowTransfer("Reading ", name);
  // A name that cannot be written back as it was read is emptied, so that the next Alt-W
  // asks for one instead of putting a partial or empty text over the file.
  auto fail = [&](const char* message, bool keepName) {
    if (!keepName) {
      name[0] = 0;
      onDisk_[b].reset();
    }
    ShowEditMessage(message);
    ErrorTone();
  };
  const platform::DosResult<std::uint16_t> file = files.Open(name.data(), 0);
  if (!file.ok()) {
    const bool missing = file.error == platform::doserr::kFileNotFound || file.error == platform::doserr::kPathNotFound;
    NoteOnDisk(b, missing ? files.StampOf(name.data()) : std::nullopt);
    fail(missing ? "File Not Found, New File Assumed" : "File Access Denied", missing);
  } else {
    NoteOnDisk(b, files.StampOf(file.value));
    const std::uint64_t length = files.Seek(file.value, 2, 0).value;
    const std::uint32_t room = std::uint32_t{r.capacity} * 16;
    if (length + 1 > room) {
      (void)files.Close(file.value);
      fail("Insufficient Memory to Load File", false);
    } else {
      (void)files.Seek(file.value, 0, 0);
      bool readError = false;
      for (;;) {
        // Never past the room that the length left, even if the file grows meanwhile.
        const auto want = static_cast<std::uint16_t>(std::min<std::uint32_t>(kBlock, room - 1 - r.size));
        const platform::DosResult<std::uint16_t> read = files.Read(file.value, At(r, r.size), want);
        if (!read.ok()) {
          readError = true;
          break;
        }
        r.size += read.value;
        if (read.value < kBlock) break;
      }
      (void)files.Close(file.value);
      // A read error answered Ignore reads as the end of the file.
      if (r.size < length) readError = true;
      if (readError) {
        fail("File Access Denied", false);
      } else if (pool_.countLines(b) > kMaxLines) {
        r.size = 0;
        fail("Insufficient Memory to Load File", false);
      } else {
        ShowEditMessage("Read OK");
      }
    }
  }
  pool_.resetBufferView(b);
}

void Editor::writeFile(int b) {
  platform::DosFiles& files = services_.computer.files;
  WholeScreen();
  FileName& name = pool_.fileName(b);
  if (name[0] == 0) {
    askFileName(name);
    if (services_.prompt.PromptEndedByEscape()) return;
  }
  // Another program may have changed the file since: its text would be lost unasked.
  if (ChangedOnDisk(b) && !AskYesNo("File Changed on Disk - Overwrite?", true)) {
    ShowEditMessage("");
    return;
  }
  ShowTransfer("Writing ", name);
  EditBuffer& r = pool_.buffer(b);
  auto fail = [this](const char* message) {
    ShowEditMessage(message);
    ErrorTone();
  };
  // The new text goes beside the file and replaces it only once it is all out.
  const platform::DosResult<std::uint16_t> file = files.CreateReplacement(name.data());
  if (!file.ok()) return fail("File Creation Error");
  for (std::uint32_t done = 0; done < r.size;) {
    const auto count = static_cast<std::uint16_t>(std::min<std::uint32_t>(kBlock, r.size - done));
    const platform::DosResult<std::uint16_t> written = files.Write(file.value, At(r, done), count);
    if (!written.ok() || written.value < count) {
      (void)files.Close(file.value);
      return fail(written.ok() ? "Insufficient Disk Space" : "File Access Denied");
    }
    done += count;
  }
  std::string kept;
  if (const std::uint16_t error = files.CommitReplacement(file.value, &kept)) {
    // Written into the file itself and stopped half-way: where its old text is.
    if (!kept.empty()) return fail(KeptCopyMessage(kept).c_str());
    return fail(error == platform::doserr::kDiskFull ? "Insufficient Disk Space" : "File Access Denied");
  }
  ShowEditMessage("Written OK");
  r.modified = 0;
  NoteOnDisk(b, files.StampOf(name.data()));
}

void Editor::askFileName(FileName& name) {
  screen::Console& console = services_.console;
  prompt::Prompt& prompt = services_.prompt;
  WholeScreen();
  std::string text = name.data();
  if (text.empty()) {
    platform::DosFiles& files = services_.computer.files;
    text = std::string(1, static_cast<char>('A' + files.CurrentDrive())) + ":\\" + files.CurrentDirectory(0).value;
    if (text.back() != '\\') text += '\\';
  }
  text.resize(kNameField, ' ');
  const std::size_t slash = text.rfind('\\');
  prompt.SetPromptStartColumn(kNameColumn + (slash == std::string::npos ? 0 : static_cast<int>(slash) + 1));
  services_.clock.ClockHide();
  console.SetCursor(25, 2);
  console.WriteString("Filespec: ");
  prompt.SetOptions({.width = kNameWidth, .upper = true});
  prompt.PromptInput(text.data());
  if (!prompt.PromptEndedByEscape()) {
    text.resize(std::min(text.find(' '), text.size()));
    // A long host name typed reaches its file, under the DOS name it is listed by.
    if (const auto dos = services_.computer.files.HostNamedPath(text); dos && dos->size() < sizeof(FileName))
      text = *dos;
    const std::size_t length = std::min<std::size_t>(text.size(), sizeof(FileName) - 1);
    std::memcpy(name.data(), text.data(), length);
    name[length] = 0;
  }
  console.SetCursor(25, 2);
  console.FullWidthOnce();
  console.WriteRepeated(' ', 59);
  services_.clock.ClockShowEditor();
}

// A critical-error window may have covered the windows during a transfer.
void Editor::AfterCriticalError() {
  services_.critErr.CritErrorSeen = 0;
  RedrawAllWindows();
  services_.clock.ClockShowEditor();
}

EditContinue Editor::WriteActive() {
  writeFile(ActiveBuffer());
  if (services_.critErr.CritErrorSeen) AfterCriticalError();
  return EditContinue::EditRefresh;
}

EditContinue Editor::EditNewFile() {
  if (Active().modified && !AskYesNo("Buffer Not Saved - Proceed?", true)) {
    ShowEditMessage("");
    return EditContinue::EditFullRedraw;
  }
  askFileName(pool_.fileName(ActiveBuffer()));
  if (services_.prompt.PromptEndedByEscape()) return EditContinue::EditFullRedraw;
  loadFile(ActiveBuffer());
  if (!services_.critErr.CritErrorSeen) return EditContinue::EditFullRedraw;
  AfterCriticalError();
  return EditContinue::EditRefresh;
}

EditContinue Editor::ChangeFileName() {
  askFileName(pool_.fileName(ActiveBuffer()));
  return EditContinue::EditRefresh;
}

EditContinue Editor::AsciiConvert() {
  if (!AskYesNo("Perform ASCII Convert? ", false)) {
    ShowEditMessage("");
    return EditContinue::EditRefresh;
  }
  EditBuffer& r = Active();
  const std::span<std::uint8_t> text = TextOf(services_.computer.machine.memory(), r);
  std::uint32_t kept = 0;
  for (std::uint8_t byte : text) {
    byte &= 0x7F;
    if (byte != kEndMarker) text[kept++] = byte;
  }
  r.size = kept;
  ShowEditMessage("");
  pool_.resetBufferView(ActiveBuffer());
  Redraw();
  r.modified = 1;
  return EditContinue::EditRefresh;
}

}  // namespace editor
