#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "dos/computer.h"
#include "editor/block_mark.h"
#include "services/program_memory.h"

namespace editor {

constexpr std::uint8_t kTab = 0x09, kLf = 0x0A, kCr = 0x0D, kEndMarker = 0x1A;
// Line numbers and counts are 16-bit.
constexpr std::uint32_t kMaxLines = 0xFFFF;
constexpr int kBufferCount = 4;
// Shown when an insertion does not fit its buffer.
constexpr const char* kMemoryFull = "Memory Full, Operation Aborted";

// A text and its view: one of the four buffers in the pool, or the search or the replacement
// text in its own small storage. Positions are byte offsets from the text's first byte.
struct EditBuffer {
  std::uint16_t base = 0;         // paragraph of the first byte
  std::uint16_t capacity = 0;     // paragraphs of room; size <= capacity x 16
  std::uint32_t size = 0;         // bytes, end marker included; 0: vacant
  std::uint32_t topLinePos = 0;   // first line shown in the window
  std::uint16_t topLine = 1;
  std::uint32_t cursorLinePos = 0;
  std::uint16_t cursorRow = 1;    // row of the cursor line in the window, from 1
  std::uint16_t shownIndex = 0;   // byte of the cursor line at which scrollColumn is reached
  std::uint16_t cursorIndex = 0;  // byte of the cursor in its line
  std::uint16_t cursorColumn = 0; // display column the cursor keeps to, from 0
  std::uint16_t scrollColumn = 0; // first display column shown; a multiple of 8
  std::uint16_t lineCount = 1;
  std::uint8_t modified = 0;
};

// The pool's block of the memory arena (paragraphs; poolBase 0: not allocated).
struct TextPool {
  std::uint16_t poolBase = 0;
  std::uint16_t poolSize = 0;
};

// The block that holds the stack of deleted lines.
struct DeleteStackBlock {
  std::uint16_t stackBase = 0;  // paragraph; 0: not allocated
  std::uint16_t stackSize = 0;  // paragraphs
  std::uint16_t stackUsed = 0;  // bytes
};

// A buffer's file: a NUL-terminated path of at most 79 characters; empty: no file yet.
using FileName = std::array<char, 80>;

// Storage of the search and the replacement text in the program's own image.
constexpr std::uint16_t kSearchTextOffset = services::image::kSearchText.offset;
constexpr std::uint16_t kReplaceTextOffset = services::image::kReplaceText.offset;
constexpr std::uint16_t kPromptTextParagraphs = services::image::kSearchText.size / 16;

// What the editor's screen does for the pool's failures; the window layer provides it.
class EditFeedback {
 public:
  // The message field on the status line; an empty text clears it.
  virtual void ShowEditMessage(const char* text) = 0;
  virtual void ErrorTone() = 0;
  virtual void Pause(int seconds) = 0;

 protected:
  ~EditFeedback() = default;
};

// (count + 15) / 16, as a 16-bit value.
std::uint16_t paragraphsFor(std::uint32_t count);

// The bytes of a record's text in the emulated memory; valid until the text next moves.
std::span<std::uint8_t> TextOf(platform::Memory& memory, const EditBuffer& record);
std::span<const std::uint8_t> TextOf(const platform::Memory& memory, const EditBuffer& record);

// The four buffers in one memory pool, the delete-stack block beside it, and the search and
// replacement records. Buffers are numbered 1 to 4. The pool stays allocated between visits
// to the editor while a buffer holds text.
class BufferPool {
 public:
  BufferPool(platform::Computer& computer, BlockMark& mark, EditFeedback& feedback);

  // On every entry to the editor: grows a resident pool to the largest size available, or
  // allocates both blocks anew. False after "Memory Allocation Error".
  bool openPool();
  // On every exit: shrinks the pool to the packed texts, or releases both blocks when no
  // buffer holds text; returns the number of buffers holding text.
  int closePool();
  // Moves texts so that buffer b owns all free space of the pool.
  void activateBuffer(int b);
  // Moves all texts to the bottom of the pool; every capacity becomes its size rounded up.
  void packBuffers();

  // Inserts `count` bytes read from `source` (a linear address, read after the text has made
  // room, so text of the same buffer after `pos` is passed where it lies after the move).
  // Fails after "Memory Full, Operation Aborted" when there is no room or the text would get
  // more lines than a line number can count. Changes size only. Block commands pass whole
  // runs of lines at once, so the count is not limited to 16 bits.
  bool insertText(int b, std::uint32_t pos, std::uint32_t source, std::uint32_t count);
  // Removes `count` bytes at `pos`; lineCount stays.
  void deleteText(int b, std::uint32_t pos, std::uint32_t count);
  // Removes the line starting at `pos` with its CR LF (lineCount - 1), first pushing it on the
  // delete stack when `push` is set, and returns its length; the last line (no LF after it) is
  // not removed and gives 0.
  std::uint32_t deleteLine(int b, std::uint32_t pos, bool push);
  // As deleteLine for `count` lines in a row, with one move of the rest of the text; stops
  // before the last line. Returns the bytes removed.
  std::uint32_t DeleteLines(int b, std::uint32_t pos, std::uint32_t count, bool push);
  // Makes the text end with the end marker; false after "Memory Full, Operation Aborted" when
  // there is no room for it.
  bool ensureEndMarker(int b);
  // Recounts the lines, checks the CR LF pairs and puts the view at the top.
  void resetBufferView(int b);
  // A vacant buffer gets all free space and its end marker.
  void prepareBuffer(int b);

  // Line moves by LF; each stops at the end marker where no LF is left to find.
  std::uint32_t nextLineStart(int b, std::uint32_t pos) const;
  std::uint32_t previousLineStart(int b, std::uint32_t pos) const;
  std::uint32_t lineStartOf(int b, std::uint32_t line) const;
  // CR bytes plus one, counted in 32 bits (a loaded file may hold more lines than kMaxLines).
  std::uint32_t CountLines(int b) const;

  EditBuffer& buffer(int b) { return buffers_[b - 1]; }
  const EditBuffer& buffer(int b) const { return buffers_[b - 1]; }
  FileName& fileName(int b) { return fileNames_[b - 1]; }
  const FileName& fileName(int b) const { return fileNames_[b - 1]; }
  EditBuffer& searchRecord() { return searchRecord_; }
  EditBuffer& replaceRecord() { return replaceRecord_; }
  const TextPool& textPool() const { return pool_; }
  DeleteStackBlock& deleteStack() { return stack_; }
  std::span<const std::uint8_t> text(int b) const { return TextOf(memory_, buffer(b)); }

 private:
  bool AllocationFailed();
  void MoveText(EditBuffer& record, std::uint16_t to);
  std::uint32_t EndMarkerPos(int b) const;
  void MemoryFull();

  platform::Computer& computer_;
  platform::Memory& memory_;
  BlockMark& mark_;
  EditFeedback& feedback_;
  TextPool pool_;
  DeleteStackBlock stack_;
  std::array<EditBuffer, kBufferCount> buffers_;
  std::array<FileName, kBufferCount> fileNames_{};
  EditBuffer searchRecord_;
  EditBuffer replaceRecord_;
};

}  // namespace editor
