// Moving texts between files and buffers: loading, saving, the file-name prompt, the recovery
// files, and the commands Alt-A, Alt-E, Alt-F and Alt-W. A text's bytes come in from a file in
// ReadText and go out to one in WriteText and in SaveUnsavedTexts.
#include "editor/fileio.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dos/recovery.h"
#include "editor/windows.h"
#include "services/program_memory.h"

namespace editor {
namespace {

constexpr std::uint16_t kBlock = 0xF000;  // bytes moved by one read or write
constexpr int kNameField = 80, kNameWidth = 49, kNameColumn = 12;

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

void ShowTransfer(EditSession& s, const char* verb, const FileName& name) {
  const char* slash = std::strrchr(name.data(), '\\');
  s.message.ShowEditMessage((std::string(verb) + (slash ? slash + 1 : name.data())).c_str());
}

void NoteOnDisk(EditSession& s, int b, std::optional<platform::FileStamp> stamp) {
  if (stamp) s.onDisk[b] = FileOnDisk{s.pool.fileName(b).data(), *stamp};
  else s.onDisk[b].reset();
}

// Whether the file that a save of the buffer would replace is no longer the one its text was
// read from or last written to, or has changed since.
bool ChangedOnDisk(EditSession& s, int b) {
  const std::optional<FileOnDisk>& was = s.onDisk[b];
  if (s.services.computer.machine.Strict() || !was || was->name != s.pool.fileName(b).data()) return false;
  const std::optional<platform::FileStamp> now = s.services.computer.files.StampOf(was->name.c_str());
  return now && *now != was->stamp;
}

// A text on its way to or from a file of another form passes through the stage.
platform::FarPtr Stage(const EditSession& s, std::uint32_t at = 0) {
  return {static_cast<std::uint16_t>(services::image::kTextStage.offset + at), s.services.computer.dos.ProgramPsp()};
}
std::uint8_t* StageBytes(EditSession& s) {
  return s.services.computer.machine.memory().At(platform::Memory::Linear(Stage(s)));
}
constexpr std::uint32_t kStageSize = services::image::kTextStage.size;

// The open file's bytes, from its start, after the text of r, never past `room` - 1 bytes
// (even if the file grows meanwhile), each block told to the scan; false after a read error.
bool ReadText(platform::DosFiles& files, std::uint16_t file, EditBuffer& r, std::uint32_t room, FormScan& scan,
              const platform::Memory& memory) {
  for (;;) {
    const auto want = static_cast<std::uint16_t>(std::min<std::uint32_t>(kBlock, room - 1 - r.size));
    const platform::DosResult<std::uint16_t> read = files.Read(file, At(r, r.size), want);
    if (!read.ok()) return false;
    scan.Feed({memory.At(platform::Memory::Linear(At(r, r.size))), read.value});
    r.size += read.value;
    if (read.value < kBlock) return true;
  }
}

// The rest of the open file, told to the scan only; false after a read error.
bool ScanRest(EditSession& s, std::uint16_t file, FormScan& scan) {
  for (;;) {
    const platform::DosResult<std::uint16_t> read = s.services.computer.files.Read(file, Stage(s), kStageSize);
    if (!read.ok()) return false;
    scan.Feed({StageBytes(s), read.value});
    if (read.value < kStageSize) return true;
  }
}

// The file, `length` bytes in `form`, read again from its start through the stage into r in
// the buffer's form (its UTF-8 takes less room than the file). False after a read error, or
// when the file is no longer what it was; r then holds the part read, in the buffer's form.
bool ReadThroughStage(EditSession& s, std::uint16_t file, EditBuffer& r, std::uint32_t room, TextForm form,
                      std::uint64_t length) {
  platform::DosFiles& files = s.services.computer.files;
  std::uint8_t* stage = StageBytes(s);
  std::uint8_t* text = s.services.computer.machine.memory().At(platform::Memory::Linear(At(r, 0)));
  r.size = 0;
  std::uint64_t total = 0;
  bool whole = files.Seek(file, 0, 0).ok();
  // A sequence cut by the end of a block waits at the stage's start for the rest.
  for (std::uint32_t held = 0; whole;) {
    const platform::DosResult<std::uint16_t> read =
        files.Read(file, Stage(s, held), static_cast<std::uint16_t>(kStageSize - held));
    if (!read.ok()) {
      whole = false;
      break;
    }
    total += read.value;
    const bool last = read.value < kStageSize - held;
    const std::uint32_t have = held + read.value;
    const Decoded d =
        form.characters == Characters::Utf8 ? DecodeUtf8({stage, have}, stage, last) : Decoded{have, have};
    if (r.size + d.written > room - 1) {
      whole = false;
      break;
    }
    std::copy(stage, stage + d.written, text + r.size);
    r.size += static_cast<std::uint32_t>(d.written);
    held = static_cast<std::uint32_t>(have - d.read);
    std::copy(stage + d.read, stage + have, stage);
    if (last) break;
  }
  if (form.lineEnds == LineEnds::Lf) {
    const std::optional<std::size_t> grown = ExpandLineEnds(text, r.size, room - 1);
    r.size = static_cast<std::uint32_t>(grown.value_or(0));
    whole = whole && grown;
  }
  return whole && total == length;
}

// The text of r into the open file in the file's form; the failure's message, or nullptr when
// all is out. A text kept as its bytes is written straight from the buffer, any other through
// the stage.
const char* WriteText(EditSession& s, std::uint16_t file, const EditBuffer& r, TextForm form) {
  platform::DosFiles& files = s.services.computer.files;
  auto write = [&](platform::FarPtr from, std::uint16_t count) -> const char* {
    const platform::DosResult<std::uint16_t> written = files.Write(file, from, count);
    if (!written.ok() || written.value < count) return written.ok() ? "Insufficient Disk Space" : "File Access Denied";
    return nullptr;
  };
  // The end marker goes out only where the file had one.
  const std::uint32_t body = r.size - 1;
  if (form.SameBytes()) {
    const std::uint32_t end = form.endMarker ? r.size : body;
    for (std::uint32_t done = 0; done < end;) {
      const auto count = static_cast<std::uint16_t>(std::min<std::uint32_t>(kBlock, end - done));
      if (const char* failure = write(At(r, done), count)) return failure;
      done += count;
    }
    return nullptr;
  }
  const std::span<const std::uint8_t> text = TextOf(s.services.computer.machine.memory(), r);
  std::uint8_t* stage = StageBytes(s);
  FileEncoder encoder(form);
  std::uint32_t filled = 0;
  // Each piece leaves room for its growth and for the two bytes of the end.
  for (std::uint32_t pos = 0; pos < body;) {
    const std::uint32_t room = kStageSize - filled;
    const std::uint32_t n = std::min<std::uint32_t>(body - pos, room > 3 ? (room - 3) / FileEncoder::kMaxGrowth : 0);
    if (n == 0) {
      if (const char* failure = write(Stage(s), static_cast<std::uint16_t>(filled))) return failure;
      filled = 0;
      continue;
    }
    filled += static_cast<std::uint32_t>(encoder.Put(text.subspan(pos, n), stage + filled));
    pos += n;
  }
  filled += static_cast<std::uint32_t>(encoder.Finish(stage + filled));
  if (form.endMarker) stage[filled++] = kEndMarker;
  return filled == 0 ? nullptr : write(Stage(s), static_cast<std::uint16_t>(filled));
}

// After a read error, the part read as it is in the buffer: in the form of its own bytes
// where that fits, else as its bytes; the form it is kept in.
TextForm KeepPartRead(std::uint8_t* text, EditBuffer& r, std::uint32_t room) {
  FormScan part;
  part.Feed({text, r.size});
  const TextForm form = part.BufferSize() + 1 <= room ? part.Form() : TextForm{LineEnds::CrLf, Characters::Cp437, false};
  r.size = static_cast<std::uint32_t>(ToBufferForm(text, r.size, room - 1, form).value_or(0));
  return form;
}

// What a read that went well says: why a text is edited as its bytes, if it is.
const char* ReadMessage(BytesNotice notice) {
  switch (notice) {
    case BytesNotice::NotUtf8: return "Not UTF-8: Edited as Bytes";
    case BytesNotice::Unshowable: return "Non-CP437 Chars: Edited as Bytes";
    case BytesNotice::None: break;
  }
  return "Read OK";
}

}  // namespace

void loadFile(EditSession& s, int b) {
  platform::DosFiles& files = s.services.computer.files;
  const bool strict = s.services.computer.machine.Strict();
  WholeScreen(s);
  if (s.MarkIn(b)) s.mark = {};
  EditBuffer& r = s.pool.buffer(b);
  FileName& name = s.pool.fileName(b);
  r.size = 0;
  s.forms[b] = s.NewForm();
  ShowTransfer(s, "Reading ", name);
  // A name that cannot be written back as it was read is emptied, so that the next Alt-W
  // asks for one instead of putting a partial or empty text over the file.
  auto fail = [&](const char* message, bool keepName) {
    if (!keepName) {
      name[0] = 0;
      s.onDisk[b].reset();
    }
    s.message.ShowEditMessage(message);
    s.message.ErrorTone();
  };
  const platform::DosResult<std::uint16_t> file = files.Open(name.data(), 0);
  if (!file.ok()) {
    const bool missing = file.error == platform::doserr::kFileNotFound || file.error == platform::doserr::kPathNotFound;
    NoteOnDisk(s, b, missing ? files.StampOf(name.data()) : std::nullopt);
    fail(missing ? "File Not Found, New File Assumed" : "File Access Denied", missing);
    s.pool.resetBufferView(b);
    return;
  }
  NoteOnDisk(s, b, files.StampOf(file.value));
  const std::uint64_t length = files.Seek(file.value, 2, 0).value;
  const std::uint32_t room = std::uint32_t{r.capacity} * 16;
  std::uint8_t* text = s.services.computer.machine.memory().At(platform::Memory::Linear(At(r, 0)));
  // A UTF-8 text may take less room than its file, down to a third; an MS-DOS text is its file.
  if (length + 1 > room && (strict || length > std::uint64_t{3} * room)) {
    (void)files.Close(file.value);
    fail("Insufficient Memory to Load File", false);
    s.pool.resetBufferView(b);
    return;
  }
  (void)files.Seek(file.value, 0, 0);
  // The file as it is, as much as fits; the rest only looked at for the form of the whole.
  FormScan scan;
  bool readError = !ReadText(files, file.value, r, room, scan, s.services.computer.machine.memory());
  if (!readError && r.size < length && r.size == room - 1) readError = !ScanRest(s, file.value, scan);
  // A read error answered Ignore reads as the end of the file.
  if (scan.FileSize() < length) readError = true;
  const TextForm form = strict ? s.NewForm() : scan.Form();
  const std::uint64_t size = strict ? scan.FileSize() : scan.BufferSize();
  bool fits = size + 1 <= room, converted = false;
  if (!readError && fits && !form.SameBytes()) {
    converted = true;
    if (r.size == scan.FileSize()) {
      const std::optional<std::size_t> inBuffer = ToBufferForm(text, r.size, room - 1, form);
      fits = inBuffer.has_value();
      r.size = static_cast<std::uint32_t>(inBuffer.value_or(0));
    } else {
      readError = !ReadThroughStage(s, file.value, r, room, form, length);
    }
  }
  (void)files.Close(file.value);
  if (readError) {
    s.forms[b] = converted || strict ? form : KeepPartRead(text, r, room);
    fail("File Access Denied", false);
  } else if (!fits || s.pool.CountLines(b) > kMaxLines) {
    r.size = 0;
    fail("Insufficient Memory to Load File", false);
  } else {
    s.forms[b] = form;
    s.message.ShowEditMessage(ReadMessage(strict ? BytesNotice::None : scan.Notice()));
  }
  s.pool.resetBufferView(b);
}

void writeFile(EditSession& s, int b) {
  platform::DosFiles& files = s.services.computer.files;
  WholeScreen(s);
  FileName& name = s.pool.fileName(b);
  if (name[0] == 0) {
    askFileName(s, name);
    if (s.services.prompt.PromptEndedByEscape()) return;
  }
  // Another program may have changed the file since: its text would be lost unasked.
  if (ChangedOnDisk(s, b) && !s.message.AskYesNo("File Changed on Disk - Overwrite?", true)) {
    s.message.ShowEditMessage("");
    return;
  }
  ShowTransfer(s, "Writing ", name);
  EditBuffer& r = s.pool.buffer(b);
  auto fail = [&s](const char* message) {
    s.message.ShowEditMessage(message);
    s.message.ErrorTone();
  };
  // The new text goes beside the file and replaces it only once it is all out.
  const platform::DosResult<std::uint16_t> file = files.CreateReplacement(name.data());
  if (!file.ok()) return fail("File Creation Error");
  if (const char* failure = WriteText(s, file.value, r, s.forms[b])) {
    (void)files.Close(file.value);
    return fail(failure);
  }
  std::string kept;
  if (const std::uint16_t error = files.CommitReplacement(file.value, &kept)) {
    // Written into the file itself and stopped half-way: where its old text is.
    if (!kept.empty()) return fail(KeptCopyMessage(kept).c_str());
    return fail(error == platform::doserr::kDiskFull ? "Insufficient Disk Space" : "File Access Denied");
  }
  s.message.ShowEditMessage("Written OK");
  r.modified = 0;
  NoteOnDisk(s, b, files.StampOf(name.data()));
}

void askFileName(EditSession& s, FileName& name) {
  screen::Console& console = s.services.console;
  prompt::Prompt& prompt = s.services.prompt;
  WholeScreen(s);
  std::string text = name.data();
  if (text.empty()) {
    platform::DosFiles& files = s.services.computer.files;
    text = std::string(1, static_cast<char>('A' + files.CurrentDrive())) + ":\\" + files.CurrentDirectory(0).value;
    if (text.back() != '\\') text += '\\';
  }
  text.resize(kNameField, ' ');
  const std::size_t slash = text.rfind('\\');
  prompt.SetPromptStartColumn(kNameColumn + (slash == std::string::npos ? 0 : static_cast<int>(slash) + 1));
  s.services.clock.ClockHide();
  console.SetCursor(25, 2);
  console.WriteString("Filespec: ");
  prompt.SetOptions({.width = kNameWidth, .upper = true});
  prompt.PromptInput(text.data());
  if (!prompt.PromptEndedByEscape()) {
    text.resize(std::min(text.find(' '), text.size()));
    // A long host name typed reaches its file, under the DOS name it is listed by.
    if (const auto dos = s.services.computer.files.HostNamedPath(text); dos && dos->size() < sizeof(FileName))
      text = *dos;
    const std::size_t length = std::min<std::size_t>(text.size(), sizeof(FileName) - 1);
    std::memcpy(name.data(), text.data(), length);
    name[length] = 0;
  }
  console.SetCursor(25, 2);
  console.FullWidthOnce();
  console.WriteRepeated(' ', 59);
  s.services.clock.ClockShowEditor();
}

void AfterCriticalError(EditSession& s) {
  s.services.critErr.CritErrorSeen = 0;
  RedrawAllWindows(s);
  s.services.clock.ClockShowEditor();
}

std::vector<UnsavedText> UnsavedTexts(const EditSession& s) {
  std::vector<UnsavedText> texts;
  for (int b = 1; b <= kBufferCount; ++b) {
    const EditBuffer& r = s.pool.buffer(b);
    if (r.modified && r.size != 0)
      texts.push_back({b, s.pool.fileName(b).data(), FileBytes(s.pool.text(b), s.forms[b])});
  }
  return texts;
}

void SaveUnsavedTexts(EditSession& s) {
  std::vector<std::string>& farewell = s.services.computer.machine.farewell();
  for (const UnsavedText& unsaved : UnsavedTexts(s)) {
    const std::string text = unsaved.name.empty() ? "buffer " + std::to_string(unsaved.buffer) : unsaved.name;
    const std::string saved = platform::WriteRecoveryFile(s.services.computer.files, unsaved.name, unsaved.text);
    farewell.push_back(saved.empty() ? "pLIX: the unsaved text of " + text + " could not be kept"
                                     : "pLIX: the unsaved text of " + text + " is in " + saved);
  }
}

EditContinue WriteActive(EditSession& s) {
  writeFile(s, s.ActiveBuffer());
  if (s.services.critErr.CritErrorSeen) AfterCriticalError(s);
  return EditContinue::EditRefresh;
}

EditContinue EditNewFile(EditSession& s) {
  if (s.Active().modified && !s.message.AskYesNo("Buffer Not Saved - Proceed?", true)) {
    s.message.ShowEditMessage("");
    return EditContinue::EditFullRedraw;
  }
  askFileName(s, s.pool.fileName(s.ActiveBuffer()));
  if (s.services.prompt.PromptEndedByEscape()) return EditContinue::EditFullRedraw;
  loadFile(s, s.ActiveBuffer());
  if (!s.services.critErr.CritErrorSeen) return EditContinue::EditFullRedraw;
  AfterCriticalError(s);
  return EditContinue::EditRefresh;
}

EditContinue ChangeFileName(EditSession& s) {
  askFileName(s, s.pool.fileName(s.ActiveBuffer()));
  return EditContinue::EditRefresh;
}

EditContinue AsciiConvert(EditSession& s) {
  if (!s.message.AskYesNo("Perform ASCII Convert? ", false)) {
    s.message.ShowEditMessage("");
    return EditContinue::EditRefresh;
  }
  EditBuffer& r = s.Active();
  const std::span<std::uint8_t> text = TextOf(s.services.computer.machine.memory(), r);
  std::uint32_t kept = 0;
  for (std::uint8_t byte : text) {
    byte &= 0x7F;
    if (byte != kEndMarker) text[kept++] = byte;
  }
  r.size = kept;
  s.message.ShowEditMessage("");
  s.pool.resetBufferView(s.ActiveBuffer());
  Redraw(s);
  r.modified = 1;
  return EditContinue::EditRefresh;
}

}  // namespace editor
