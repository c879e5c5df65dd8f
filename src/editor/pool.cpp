#include "editor/pool.h"

#include "editor/delstack.h"

#include <algorithm>
#include <cstring>

namespace editor {
namespace {
using platform::Memory;

constexpr std::uint16_t kStackParagraphs = 128;
constexpr std::uint16_t kAllTheMemory = 0xFFFF;
constexpr std::uint16_t kNoMemory = platform::Arena::kErrNoMemory;
constexpr const char* kAllocationError = "Memory Allocation Error";
constexpr const char* kBadPairs = "Invalid CR-LF Sequences";

struct Block {
  std::uint16_t segment = 0;
  std::uint16_t paragraphs = 0;
  std::uint16_t error = 0;
};

// Asks for `wanted` paragraphs and, when MS-DOS has fewer, for the largest block it has.
Block AllocateLargest(platform::Dos& dos, std::uint16_t wanted) {
  platform::Arena::Result block = dos.Allocate(wanted);
  if (block.error == kNoMemory) {
    wanted = block.largest;
    block = dos.Allocate(wanted);
  }
  return {block.segment, wanted, block.error};
}

// Grows a block to the largest size it can have.
Block GrowLargest(platform::Dos& dos, std::uint16_t segment) {
  std::uint16_t wanted = kAllTheMemory;
  platform::Arena::Result block = dos.Resize(segment, wanted);
  if (block.error == kNoMemory) {
    wanted = block.largest;
    block = dos.Resize(segment, wanted);
  }
  return {segment, wanted, block.error};
}

// The text holds a CR not followed by LF, or an LF not after a CR.
bool HasUnpairedLineEnds(std::span<const std::uint8_t> text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == kCr && (i + 1 == text.size() || text[i + 1] != kLf)) return true;
    if (text[i] == kLf && (i == 0 || text[i - 1] != kCr)) return true;
  }
  return false;
}

EditBuffer PromptRecord(std::uint16_t paragraph) {
  EditBuffer record;
  record.base = paragraph;
  record.capacity = kPromptTextParagraphs;
  record.size = 1;
  return record;
}
}  // namespace

std::uint16_t paragraphsFor(std::uint32_t count) { return static_cast<std::uint16_t>((count + 15) / 16); }

std::span<std::uint8_t> TextOf(Memory& memory, const EditBuffer& record) {
  const std::uint32_t start = Memory::Linear(record.base, 0);
  return {memory.At(start), std::min<std::uint32_t>(record.size, Memory::kSize - start)};
}

std::span<const std::uint8_t> TextOf(const Memory& memory, const EditBuffer& record) {
  const std::uint32_t start = Memory::Linear(record.base, 0);
  return {memory.At(start), std::min<std::uint32_t>(record.size, Memory::kSize - start)};
}

BufferPool::BufferPool(platform::Computer& computer, BlockMark& mark, EditFeedback& feedback)
    : computer_(computer),
      memory_(computer.machine.memory()),
      mark_(mark),
      feedback_(feedback),
      searchRecord_(PromptRecord(static_cast<std::uint16_t>(computer.dos.ProgramPsp() + kSearchTextOffset / 16))),
      replaceRecord_(PromptRecord(static_cast<std::uint16_t>(computer.dos.ProgramPsp() + kReplaceTextOffset / 16))) {
  for (const EditBuffer* record : {&searchRecord_, &replaceRecord_})
    memory_.Fill(Memory::Linear(record->base, 0), 1, kEndMarker);
}

bool BufferPool::AllocationFailed() {
  feedback_.ShowEditMessage(kAllocationError);
  feedback_.ErrorTone();
  feedback_.Pause(3);
  return false;
}

bool BufferPool::openPool() {
  platform::Dos& dos = computer_.dos;
  if (pool_.poolBase != 0) {
    const Block grown = GrowLargest(dos, pool_.poolBase);
    if (grown.error != 0) return AllocationFailed();
    pool_.poolSize = grown.paragraphs;
    return true;
  }
  const Block stack = AllocateLargest(dos, kStackParagraphs);
  if (stack.error != 0) return AllocationFailed();
  stack_ = {stack.segment, stack.paragraphs, 0};
  const Block pool = AllocateLargest(dos, kAllTheMemory);
  if (pool.error != 0) return AllocationFailed();
  pool_ = {pool.segment, pool.paragraphs};
  for (EditBuffer& record : buffers_) {
    record.base = pool_.poolBase;
    record.capacity = 0;
    record.size = 0;
    record.lineCount = 1;
  }
  for (FileName& name : fileNames_) name.fill(0);
  return true;
}

int BufferPool::closePool() {
  int holding = 0;
  for (EditBuffer& record : buffers_) {
    if (record.size == 1) record.size = 0;
    if (record.size > 0) ++holding;
  }
  packBuffers();
  std::uint16_t needed = 0;
  for (const EditBuffer& record : buffers_) needed = static_cast<std::uint16_t>(needed + record.capacity);
  platform::Dos& dos = computer_.dos;
  if (needed != 0) {
    // Shrinking a block always succeeds.
    (void)dos.Resize(pool_.poolBase, needed);
    pool_.poolSize = needed;
    return holding;
  }
  if (pool_.poolBase != 0) (void)dos.Free(pool_.poolBase);
  if (stack_.stackBase != 0) (void)dos.Free(stack_.stackBase);
  pool_ = {};
  stack_ = {};
  return holding;
}

void BufferPool::MoveText(EditBuffer& record, std::uint16_t to) {
  memory_.Move(Memory::Linear(to, 0), Memory::Linear(record.base, 0), record.size);
  record.base = to;
}

// Buffers above b move up to the end of the pool (the last first) and buffers below it down
// (the first first), so no text lands on one that has not moved yet.
void BufferPool::activateBuffer(int b) {
  auto end = static_cast<std::uint16_t>(pool_.poolBase + pool_.poolSize);
  for (int k = kBufferCount; k > b; --k) {
    EditBuffer& record = buffer(k);
    record.capacity = paragraphsFor(record.size);
    end = static_cast<std::uint16_t>(end - record.capacity);
    if (record.base != end) MoveText(record, end);
  }
  for (int k = 2; k <= b; ++k) {
    EditBuffer& below = buffer(k - 1);
    below.capacity = paragraphsFor(below.size);
    const auto start = static_cast<std::uint16_t>(below.base + below.capacity);
    if (buffer(k).base != start) MoveText(buffer(k), start);
  }
  buffer(b).capacity = static_cast<std::uint16_t>(end - buffer(b).base);
}

void BufferPool::packBuffers() {
  for (int k = 1; k < kBufferCount; ++k) {
    EditBuffer& record = buffer(k);
    record.capacity = paragraphsFor(record.size);
    const auto start = static_cast<std::uint16_t>(record.base + record.capacity);
    if (buffer(k + 1).base != start) MoveText(buffer(k + 1), start);
  }
  buffer(kBufferCount).capacity = paragraphsFor(buffer(kBufferCount).size);
}

void BufferPool::MemoryFull() {
  feedback_.ShowEditMessage(kMemoryFull);
  feedback_.ErrorTone();
}

bool BufferPool::insertText(int b, std::uint32_t pos, std::uint32_t source, std::uint32_t count) {
  EditBuffer& record = buffer(b);
  pos = std::min(pos, record.size);
  if (std::uint64_t{record.size} + count > std::uint32_t{record.capacity} * 16) {
    MemoryFull();
    return false;
  }
  const std::uint32_t start = Memory::Linear(record.base, 0);
  memory_.Move(start + pos + count, start + pos, record.size - pos);
  record.size += count;
  memory_.Move(start + pos, source, count);
  const std::span<const std::uint8_t> inserted = text(b).subspan(pos, count);
  if (record.lineCount + std::count(inserted.begin(), inserted.end(), kCr) > kMaxLines) {
    deleteText(b, pos, count);
    MemoryFull();
    return false;
  }
  return true;
}

void BufferPool::deleteText(int b, std::uint32_t pos, std::uint32_t count) {
  EditBuffer& record = buffer(b);
  if (pos >= record.size) return;
  const std::uint32_t n = std::min<std::uint32_t>(count, record.size - pos);
  const std::uint32_t start = Memory::Linear(record.base, 0);
  memory_.Move(start + pos, start + pos + n, record.size - pos - n);
  record.size -= n;
}

std::uint32_t BufferPool::deleteLine(int b, std::uint32_t pos, bool push) { return DeleteLines(b, pos, 1, push); }

std::uint32_t BufferPool::DeleteLines(int b, std::uint32_t pos, std::uint32_t count, bool push) {
  EditBuffer& record = buffer(b);
  const std::span<const std::uint8_t> t = text(b);
  const std::uint32_t start = Memory::Linear(record.base, 0);
  std::uint32_t end = pos, lines = 0;
  for (; lines < count && end < t.size(); ++lines) {
    const void* lf = std::memchr(t.data() + end, kLf, t.size() - end);
    if (lf == nullptr) break;
    const auto next = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(lf) - t.data()) + 1;
    if (push) pushDeleted(memory_, stack_, start + end, next - end);
    end = next;
  }
  const std::uint32_t n = end - pos;
  if (n == 0) return 0;
  memory_.Move(start + pos, start + end, record.size - end);
  record.size -= n;
  record.lineCount = static_cast<std::uint16_t>(record.lineCount > lines ? record.lineCount - lines : 1);
  return n;
}

bool BufferPool::ensureEndMarker(int b) {
  EditBuffer& record = buffer(b);
  if (record.size > 0 && text(b).back() == kEndMarker) return true;
  if (paragraphsFor(record.size + 1) > record.capacity) {
    MemoryFull();
    return false;
  }
  memory_.Fill(Memory::Linear(record.base, record.size), 1, kEndMarker);
  ++record.size;
  return true;
}

void BufferPool::resetBufferView(int b) {
  if (mark_.markBuffer == b) mark_ = {};
  ensureEndMarker(b);
  EditBuffer& record = buffer(b);
  record.topLinePos = record.cursorLinePos = 0;
  record.shownIndex = record.cursorColumn = record.scrollColumn = 0;
  record.topLine = record.cursorRow = 1;
  record.modified = 0;
  record.lineCount = static_cast<std::uint16_t>(std::min(CountLines(b), kMaxLines));
  if (HasUnpairedLineEnds(text(b))) {
    feedback_.ShowEditMessage(kBadPairs);
    feedback_.ErrorTone();
  }
}

void BufferPool::prepareBuffer(int b) {
  if (buffer(b).size != 0) return;
  activateBuffer(b);
  resetBufferView(b);
}

std::uint32_t BufferPool::EndMarkerPos(int b) const { return buffer(b).size == 0 ? 0 : buffer(b).size - 1; }

std::uint32_t BufferPool::nextLineStart(int b, std::uint32_t pos) const {
  const std::span<const std::uint8_t> t = text(b);
  if (pos >= t.size()) return EndMarkerPos(b);
  const void* lf = std::memchr(t.data() + pos, kLf, t.size() - pos);
  if (lf == nullptr) return EndMarkerPos(b);
  const auto after = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(lf) - t.data()) + 1;
  return std::min(after, EndMarkerPos(b));
}

// Back past the LF that ends the line before (or the byte before pos, where no LF is there)
// to the LF before that line.
std::uint32_t BufferPool::previousLineStart(int b, std::uint32_t pos) const {
  const std::span<const std::uint8_t> t = text(b);
  pos = std::min<std::uint32_t>(pos, static_cast<std::uint32_t>(t.size()));
  for (std::uint32_t i = pos; i >= 2; --i)
    if (t[i - 2] == kLf) return i - 1;
  return 0;
}

std::uint32_t BufferPool::lineStartOf(int b, std::uint32_t line) const {
  std::uint32_t pos = 0;
  for (std::uint32_t n = 1; n < line; ++n) {
    const std::uint32_t next = nextLineStart(b, pos);
    if (next == pos) break;
    pos = next;
  }
  return pos;
}

std::uint32_t BufferPool::CountLines(int b) const {
  const std::span<const std::uint8_t> t = text(b);
  return static_cast<std::uint32_t>(std::count(t.begin(), t.end(), kCr)) + 1;
}

}  // namespace editor
