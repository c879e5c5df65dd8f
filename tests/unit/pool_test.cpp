// The editor's buffer pool in the emulated machine's memory arena: the rebalance between the
// four buffers, the memory checks of insertion, leaving and coming back, the recount of a
// text's lines and the line moves over texts of any bytes.
#include "editor/pool.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "filemgr/main.h"
#include "test_machine/test_machine.h"

namespace {

using editor::BlockMark;
using editor::BufferPool;
using editor::EditBuffer;
using platform::Memory;

constexpr const char* kMemoryFull = "Memory Full, Operation Aborted";
constexpr const char* kBadPairs = "Invalid CR-LF Sequences";
// Where tests put the bytes they insert: a free place in the program's image.
constexpr std::uint16_t kScratchOffset = 0x0800;

// Stands in for the screen and the speaker: it keeps the messages in order, and Pause adds up the
// seconds instead of waiting, so a test can check what the user would have been told.
struct Feedback final : editor::EditFeedback {
  std::vector<std::string> messages;
  int tones = 0;
  int pauseSeconds = 0;
  void ShowEditMessage(const char* text) override { messages.emplace_back(text); }
  void ErrorTone() override { ++tones; }
  void Pause(int seconds) override { pauseSeconds += seconds; }
};

// A pool on the program's computer, after the program has shrunk its block as the file
// manager does at start-up.
struct Rig {
  // The pool works on this very mark and feedback, which the tests set and read from outside.
  // Members are built in the order of their declaration, so both must stay declared before pool.
  explicit Rig(platform::Computer& c) : computer(c), pool(c, mark, feedback) {}

  // Buffer b holds exactly these bytes (no end marker is added).
  void Put(int b, const std::string& bytes) {
    // Activation comes first because it gives b the free room of the pool; an inactive buffer has
    // no more than its last paragraph to spare. Buffer b is still the active one afterwards, so
    // tests that need another call activateBuffer again.
    pool.activateBuffer(b);
    EditBuffer& record = pool.buffer(b);
    memory().Write(Memory::Linear(record.base, 0), reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // The size is set by hand and the line count is not touched. Tests that depend on lineCount
    // call resetBufferView after this.
    record.size = static_cast<std::uint32_t>(bytes.size());
  }
  std::string Text(int b) const {
    const auto t = pool.text(b);
    return {t.begin(), t.end()};
  }
  // A linear address holding `bytes`, for insertText.
  std::uint32_t Source(const std::string& bytes) {
    // The scratch place lies in the program's own block, outside the pool, so the shifting of text
    // during an insertion cannot move it. Each call overwrites the bytes of the one before.
    const std::uint32_t at = Memory::Linear(computer.dos.ProgramPsp(), kScratchOffset);
    memory().Write(at, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return at;
  }
  bool Insert(int b, std::uint32_t pos, const std::string& bytes) {
    return pool.insertText(b, pos, Source(bytes), static_cast<std::uint16_t>(bytes.size()));
  }
  // FFFFh paragraphs are nearly 1 MB, more than can be free, so the request fails, allocates
  // nothing and reports the largest free block in paragraphs.
  std::uint16_t LargestFree() { return computer.dos.Allocate(0xFFFF).largest; }
  Memory& memory() { return computer.machine.memory(); }

  platform::Computer& computer;
  BlockMark mark;
  Feedback feedback;
  BufferPool pool;
};

void WithPool(const std::function<void(Rig&)>& body) {
  platform::TestMachine tm({}, [&](platform::Computer& c) {
    (void)c.dos.Resize(c.dos.ProgramPsp(), services::kImageParagraphs);
    Rig rig(c);
    body(rig);
  });
  tm.Run();
  ASSERT_TRUE(tm.Ended());
}

void WithOpenPool(const std::function<void(Rig&)>& body) {
  WithPool([&](Rig& rig) {
    // When the pool does not open, the assertion returns here and the body is skipped, so bodies
    // may count on an open pool.
    ASSERT_TRUE(rig.pool.openPool());
    body(rig);
  });
}

// The buffers tile the pool in order, only `active` has room beyond its text.
void ExpectTiled(const BufferPool& pool, int active) {
  const editor::TextPool& p = pool.textPool();
  EXPECT_EQ(pool.buffer(1).base, p.poolBase);
  for (int k = 1; k <= 4; ++k) {
    const EditBuffer& r = pool.buffer(k);
    // Buffer 4 has no successor, so its end is compared with the end of the pool. As each buffer
    // must reach exactly to the next one, all the slack has to be in the active buffer.
    const std::uint16_t next = k < 4 ? pool.buffer(k + 1).base : static_cast<std::uint16_t>(p.poolBase + p.poolSize);
    EXPECT_EQ(r.base + r.capacity, next) << "buffer " << k;
    if (k != active) {
      EXPECT_EQ(r.capacity, editor::paragraphsFor(r.size)) << "buffer " << k;
    }
  }
}

std::string Filled(char first, std::size_t n) {
  std::string s;
  // The pattern repeats after 23 characters, which is no multiple of the 16 bytes of a paragraph,
  // so a long text displaced by one paragraph does not compare equal. It holds no CR or LF and
  // therefore counts as one line.
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(first + i % 23);
  return s;
}

// Rounded up to paragraphs the texts need 7, 0, 3 and 1. Buffers 2 to 4 get just that and end at
// the pool's end, so buffer 4 starts at end - 1 and buffer 3 at end - 4; buffer 1 takes all the
// rest, not just its 7.
TEST(BufferPool, BuffersOf100_0_33_16BytesWithBuffer1ActivePackAgainstTheEnd) {
  WithOpenPool([](Rig& rig) {
    const std::string texts[] = {Filled('a', 100), "", Filled('A', 33), Filled('0', 16)};
    for (int b = 4; b >= 1; --b) rig.Put(b, texts[b - 1]);
    rig.pool.activateBuffer(1);
    const auto& p = rig.pool.textPool();
    const auto end = static_cast<std::uint16_t>(p.poolBase + p.poolSize);
    EXPECT_EQ(rig.pool.buffer(4).capacity, 1);
    EXPECT_EQ(rig.pool.buffer(4).base, end - 1);
    EXPECT_EQ(rig.pool.buffer(3).capacity, 3);
    EXPECT_EQ(rig.pool.buffer(3).base, end - 4);
    EXPECT_EQ(rig.pool.buffer(2).capacity, 0);
    EXPECT_EQ(rig.pool.buffer(1).capacity, p.poolSize - 4);
    ExpectTiled(rig.pool, 1);
    for (int b = 1; b <= 4; ++b) EXPECT_EQ(rig.Text(b), texts[b - 1]) << "buffer " << b;
  });
}

// Every order of activation keeps the texts and the tiling; activating the active buffer
// again moves not a byte of the pool.
TEST(BufferPool, ActivationsInAnyOrderKeepTheTextsAndTheTiling) {
  // The repeated numbers, such as 3, 3, are needed to reach the check that a second activation
  // moves nothing.
  const std::vector<std::vector<int>> orders = {
      {1, 4, 2, 3, 3, 1, 4, 4, 2, 1}, {4, 3, 2, 1, 1}, {2, 4, 1, 3, 2, 2}};
  for (const auto& order : orders) {
    WithOpenPool([&](Rig& rig) {
      // The sizes cover a text past 64 KB, one byte more than a paragraph, an empty buffer and
      // exactly 256 paragraphs.
      const std::string texts[] = {Filled('a', 70000), Filled('A', 17), "", Filled('0', 4096)};
      for (int b = 1; b <= 4; ++b) rig.Put(b, texts[b - 1]);
      // No buffer has number 0, so the first activation of an order is not taken for a repeated
      // one.
      int previous = 0;
      for (int b : order) {
        const auto& p = rig.pool.textPool();
        const std::vector<std::uint8_t> before(rig.memory().At(Memory::Linear(p.poolBase, 0)),
                                               rig.memory().At(Memory::Linear(p.poolBase, 0)) + p.poolSize * 16u);
        rig.pool.activateBuffer(b);
        ExpectTiled(rig.pool, b);
        for (int k = 1; k <= 4; ++k) EXPECT_EQ(rig.Text(k), texts[k - 1]) << "buffer " << k << " after " << b;
        if (b == previous) {
          const std::vector<std::uint8_t> after(rig.memory().At(Memory::Linear(p.poolBase, 0)),
                                                rig.memory().At(Memory::Linear(p.poolBase, 0)) + p.poolSize * 16u);
          EXPECT_TRUE(before == after) << "activating " << b << " twice moved bytes";
        }
        previous = b;
      }
      rig.pool.packBuffers();
      for (int k = 1; k <= 4; ++k) EXPECT_EQ(rig.Text(k), texts[k - 1]);
      // After packing, no buffer keeps slack, not even the active one: 70000 bytes are exactly
      // 4375 paragraphs, 17 bytes take 2, the empty text 0 and 4096 bytes 256, so buffer 4 ends
      // 4633 paragraphs behind the pool's base.
      EXPECT_EQ(rig.pool.buffer(4).base + rig.pool.buffer(4).capacity,
                rig.pool.textPool().poolBase + editor::paragraphsFor(70000) + 2 + 0 + 256);
    });
  }
}

struct InsertCase {
  const char* name;
  std::size_t size;  // of buffer 2, which is not active: its capacity is its size rounded up
  std::size_t count;
  bool fits;
};

// Sizes of 20 and 31 both round up to a capacity of 32. With 20 bytes there is room for 12 more
// but not for 13, and an empty inactive buffer has capacity 0 and takes nothing.
TEST(BufferPool, InsertionFitsUpToTheLastByteOfTheCapacity) {
  const InsertCase cases[] = {
      {"one byte short of the capacity", 31, 1, true},
      {"exactly the capacity", 32, 1, false},
      {"filling the last paragraph", 20, 12, true},
      {"one byte more than the room", 20, 13, false},
      {"vacant buffer without room", 0, 1, false},
  };
  for (const InsertCase& c : cases) {
    WithOpenPool([&](Rig& rig) {
      rig.Put(2, Filled('a', c.size));
      // Put left buffer 2 active with all the free room; activating buffer 1 cuts it back to its
      // rounded size, which is the limit under test.
      rig.pool.activateBuffer(1);
      EXPECT_EQ(rig.Insert(2, 0, std::string(c.count, '#')), c.fits) << c.name;
      // An insertion that does not fit is refused whole: the text stays as it was, with one
      // message and one tone.
      EXPECT_EQ(rig.Text(2), c.fits ? std::string(c.count, '#') + Filled('a', c.size) : Filled('a', c.size)) << c.name;
      EXPECT_EQ(rig.feedback.messages, c.fits ? std::vector<std::string>{} : std::vector<std::string>{kMemoryFull})
          << c.name;
      EXPECT_EQ(rig.feedback.tones, c.fits ? 0 : 1) << c.name;
      EXPECT_EQ(rig.pool.buffer(2).lineCount, 1) << c.name;
    });
  }
}

TEST(BufferPool, InsertionMovesTheRestAndReadsItsSourceAfterTheMove) {
  WithOpenPool([](Rig& rig) {
    rig.Put(1, "abcdef\x1A");
    EXPECT_TRUE(rig.Insert(1, 2, "XY"));
    EXPECT_EQ(rig.Text(1), "abXYcdef\x1A");
    // "cd" lies at 4-5 before the insertion and at 6-7 after it.
    const std::uint32_t base = Memory::Linear(rig.pool.buffer(1).base, 0);
    // The address points into the buffer itself and means the place after the shift. Read before
    // the shift, offset 6 would give "ef" instead of "cd".
    EXPECT_TRUE(rig.pool.insertText(1, 0, base + 6, 2));
    EXPECT_EQ(rig.Text(1), "cdabXYcdef\x1A");
    rig.pool.deleteText(1, 2, 4);
    EXPECT_EQ(rig.Text(1), "cdcdef\x1A");
    // Neither insertText nor deleteText sets modified; code that relies on the flag cannot expect
    // it from these calls.
    EXPECT_EQ(rig.pool.buffer(1).modified, 0);
  });
}

TEST(BufferPool, LeavingWithOneSmallTextShrinksThePoolToOneParagraph) {
  WithPool([](Rig& rig) {
    const std::uint16_t freeBefore = rig.LargestFree();
    ASSERT_TRUE(rig.pool.openPool());
    EXPECT_EQ(rig.pool.deleteStack().stackSize, 128);
    for (int b : {1, 3, 4}) rig.pool.prepareBuffer(b);
    // Four bytes with the end marker, so one paragraph is enough for all that is kept.
    rig.Put(2, "ABC\x1A");
    EXPECT_EQ(rig.pool.closePool(), 1);
    const std::uint16_t base = rig.pool.textPool().poolBase;
    ASSERT_NE(base, 0);
    EXPECT_EQ(rig.computer.dos.arena().BlockSize(base), 1);
    EXPECT_EQ(rig.pool.textPool().poolSize, 1);
    for (int b : {1, 3, 4}) EXPECT_EQ(rig.pool.buffer(b).size, 0u);

    // Coming back: the pool grows again and the text is where it was.
    ASSERT_TRUE(rig.pool.openPool());
    // The kept block grows in place, so the base stays the same and the text need not be loaded
    // again.
    EXPECT_EQ(rig.pool.textPool().poolBase, base);
    EXPECT_GT(rig.pool.textPool().poolSize, 30000);
    rig.pool.activateBuffer(2);
    EXPECT_EQ(rig.Text(2), "ABC\x1A");
    ExpectTiled(rig.pool, 2);

    // Emptied, the pool and the stack block go back to MS-DOS.
    rig.pool.buffer(2).size = 1;
    // Only the size was cut to 1, and the byte left is 'A', not the end marker: closing goes by
    // the size, and a buffer of one byte counts as empty.
    EXPECT_EQ(rig.pool.closePool(), 0);
    EXPECT_EQ(rig.pool.textPool().poolBase, 0);
    EXPECT_EQ(rig.pool.deleteStack().stackBase, 0);
    // The same largest free block as before the first opening shows that neither the pool nor the
    // delete stack left anything behind.
    EXPECT_EQ(rig.LargestFree(), freeBefore);
    EXPECT_TRUE(rig.feedback.messages.empty());
  });
}

TEST(BufferPool, AllocationErrorIsReportedAndLeavesNothingAllocated) {
  WithPool([](Rig& rig) {
    // The memory control block after the program's block, trashed.
    const std::uint16_t psp = rig.computer.dos.ProgramPsp();
    rig.memory().Write8(static_cast<std::uint16_t>(psp + services::kImageParagraphs), 0, 'X');
    EXPECT_FALSE(rig.pool.openPool());
    EXPECT_EQ(rig.feedback.messages, std::vector<std::string>{"Memory Allocation Error"});
    EXPECT_EQ(rig.feedback.tones, 1);
    EXPECT_EQ(rig.feedback.pauseSeconds, 3);
    EXPECT_EQ(rig.pool.closePool(), 0);
    EXPECT_EQ(rig.pool.textPool().poolBase, 0);
  });
}

struct RecountCase {
  const char* name;
  std::string text;
  std::string after;  // the text after the recount
  std::uint16_t lineCount;
  bool badPairs;
};

TEST(BufferPool, ResetCountsLinesByCrAndReportsUnpairedLineEnds) {
  // The line count is the number of CRs plus one, whether or not an LF follows: "A\rB" has 2 lines
  // and "A\nB" has 1, and both are reported as bad pairs. An end marker is added unless the last
  // byte is one already; a marker inside the text does not count as the end.
  const RecountCase cases[] = {
      {"vacant", "", "\x1A", 1, false},
      {"CR LF pairs", "A\r\nB", "A\r\nB\x1A", 2, false},
      {"ends in CR LF and marker", "A\r\n\x1A", "A\r\n\x1A", 2, false},
      {"lone CR", "A\rB\x1A", "A\rB\x1A", 2, true},
      {"CR before the marker", "A\r\x1A", "A\r\x1A", 2, true},
      {"LF only", "A\nB\x1A", "A\nB\x1A", 1, true},
      {"LF first", "\nA\x1A", "\nA\x1A", 1, true},
      {"marker inside stays", "A\x1A" "B", "A\x1A" "B\x1A", 1, false},
  };
  for (const RecountCase& c : cases) {
    WithOpenPool([&](Rig& rig) {
      rig.Put(3, c.text);
      EditBuffer& r = rig.pool.buffer(3);
      // Values other than the reset ones, so that a field the reset forgets shows up below.
      r.topLinePos = r.cursorLinePos = 5;
      r.topLine = r.cursorRow = 3;
      r.shownIndex = r.cursorColumn = r.scrollColumn = 8;
      r.cursorIndex = 4;
      r.modified = 1;
      rig.pool.resetBufferView(3);
      EXPECT_EQ(rig.Text(3), c.after) << c.name;
      EXPECT_EQ(r.lineCount, c.lineCount) << c.name;
      EXPECT_EQ(rig.feedback.messages, c.badPairs ? std::vector<std::string>{kBadPairs} : std::vector<std::string>{})
          << c.name;
      EXPECT_EQ(rig.feedback.tones, c.badPairs ? 1 : 0) << c.name;
      // One sum checks six fields at once. Offsets and columns start at 0, while topLine and
      // cursorRow count from 1.
      EXPECT_EQ(r.topLinePos + r.cursorLinePos + r.shownIndex + r.cursorColumn + r.scrollColumn + r.modified, 0u)
          << c.name;
      EXPECT_EQ(r.topLine, 1);
      EXPECT_EQ(r.cursorRow, 1);
      EXPECT_EQ(r.cursorIndex, 4) << "left for the line engine";
    });
  }
}

TEST(BufferPool, ResetClearsTheMarkedBlockOnlyInItsOwnBuffer) {
  WithOpenPool([](Rig& rig) {
    rig.mark = {2, 1, 3};
    rig.pool.prepareBuffer(1);
    EXPECT_EQ(rig.mark.markBuffer, 2);
    rig.pool.prepareBuffer(2);
    EXPECT_EQ(rig.mark.markBuffer, 0);
    EXPECT_EQ(rig.mark.markFirst, 0);
    EXPECT_EQ(rig.mark.markLast, 0);
  });
}

TEST(BufferPool, EndMarkerIsAddedOnceAndNeedsRoom) {
  WithOpenPool([](Rig& rig) {
    rig.pool.activateBuffer(1);
    EXPECT_TRUE(rig.pool.ensureEndMarker(1));
    EXPECT_EQ(rig.Text(1), "\x1A");
    EXPECT_TRUE(rig.pool.ensureEndMarker(1));
    EXPECT_EQ(rig.Text(1), "\x1A");
    // 32 bytes fill two paragraphs to the last byte. Once buffer 1 is active again there is no
    // place for the marker, and the text must stay as it is.
    rig.Put(2, Filled('a', 32));
    rig.pool.activateBuffer(1);
    EXPECT_FALSE(rig.pool.ensureEndMarker(2));
    EXPECT_EQ(rig.Text(2), Filled('a', 32));
    EXPECT_EQ(rig.feedback.messages, std::vector<std::string>{kMemoryFull});
  });
}

TEST(BufferPool, DeleteLineTakesTheLineWithItsCrLfButNeverTheLastLine) {
  WithOpenPool([](Rig& rig) {
    rig.Put(1, "ab\r\ncd\r\nef\x1A");
    // Sets the line count to 3 first, since Put does not count; the deletion then has to lower it
    // to 2.
    rig.pool.resetBufferView(1);
    // "cd" with its CR LF starts at 4 and is 4 bytes long. The second call, on the last line,
    // removes nothing and returns 0.
    EXPECT_EQ(rig.pool.deleteLine(1, 4, false), 4u);
    EXPECT_EQ(rig.Text(1), "ab\r\nef\x1A");
    EXPECT_EQ(rig.pool.buffer(1).lineCount, 2);
    EXPECT_EQ(rig.pool.deleteLine(1, 4, false), 0u);
    EXPECT_EQ(rig.Text(1), "ab\r\nef\x1A");
    EXPECT_EQ(rig.pool.buffer(1).lineCount, 2);
  });
}

struct MoveCase {
  const char* name;
  std::string text;
  std::vector<std::uint32_t> starts;  // lineStartOf(1), lineStartOf(2), ...
};

// Moves go by LF; where the LFs run out, every move stops at the end marker.
TEST(BufferPool, LineMovesFollowLfsAndStopAtTheEndMarker) {
  const MoveCase cases[] = {
      {"CR LF lines", "ab\r\ncd\r\nef\x1A", {0, 4, 8, 10, 10}},
      {"lone CR", "a\rb\r\nc\x1A", {0, 5, 6, 6}},
      {"lone LF", "a\nb\x1A", {0, 2, 3}},
      {"LF first", "\n\nx\x1A", {0, 1, 2, 3}},
      {"no line end", "abc\x1A", {0, 3}},
      {"marker alone", "\x1A", {0, 0}},
  };
  for (const MoveCase& c : cases) {
    WithOpenPool([&](Rig& rig) {
      rig.Put(1, c.text);
      for (std::uint32_t n = 1; n <= c.starts.size(); ++n) {
        const std::uint32_t start = c.starts[n - 1];
        EXPECT_EQ(rig.pool.lineStartOf(1, n), start) << c.name << " line " << n;
        if (n < c.starts.size()) {
          EXPECT_EQ(rig.pool.nextLineStart(1, start), c.starts[n]) << c.name << " after " << n;
        }
        // Where the marker's offset is listed twice, the entry before is the same place and not
        // the line before, so the step back is checked at the first of them only.
        if (n > 1 && start != c.starts[n - 2]) {
          EXPECT_EQ(rig.pool.previousLineStart(1, start), c.starts[n - 2]) << c.name << " before " << n;
        }
      }
    });
  }
}

TEST(BufferPool, LineMovesOverBinaryBytesNeverLeaveTheText) {
  WithOpenPool([](Rig& rig) {
    std::string bytes;
    for (int i = 0; i < 3000; ++i) bytes += static_cast<char>((i * 7919 + i / 13) % 256);
    bytes += '\x1A';
    rig.Put(1, bytes);
    rig.pool.resetBufferView(1);
    const std::uint32_t last = static_cast<std::uint32_t>(bytes.size()) - 1;
    // Runs two positions past the end marker, because the moves must also bring an offset outside
    // the text back into it.
    for (std::uint32_t pos = 0; pos <= last + 2; ++pos) {
      const std::uint32_t next = rig.pool.nextLineStart(1, pos);
      // Each step has to go forward or be at the marker, otherwise a loop over the lines would
      // never end.
      EXPECT_TRUE(next == last || (next > pos && next <= last)) << pos;
      EXPECT_LE(rig.pool.previousLineStart(1, pos), std::min(pos, last)) << pos;
    }
    for (std::uint32_t n = 0; n <= rig.pool.buffer(1).lineCount + 3u; ++n) EXPECT_LE(rig.pool.lineStartOf(1, n), last);
  });
}

// A line ending every 12 bytes.
std::string NumberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    // Adding 100000 and dropping the first digit pads to five digits: 7 becomes 100007 and then
    // "00007". With "line " and CR LF that makes 5 + 5 + 2 = 12 bytes, so line n starts at (n - 1)
    // * 12.
    const std::string number = std::to_string(100000 + i).substr(1);
    text += "line " + number + "\r\n";
  }
  return text;
}

TEST(BufferPool, TextsFarBeyond64KBMoveAndEditWhole) {
  WithOpenPool([](Rig& rig) {
    std::string big = NumberedLines(20000) + "\x1A";  // 240,001 bytes
    rig.Put(1, big);
    rig.pool.resetBufferView(1);
    rig.Put(2, "x\x1A");
    rig.pool.activateBuffer(4);
    rig.pool.activateBuffer(1);
    EXPECT_EQ(rig.Text(1), big);
    EXPECT_EQ(rig.pool.buffer(1).lineCount, 20001);
    EXPECT_EQ(rig.pool.lineStartOf(1, 15000), 14999u * 12);
    EXPECT_EQ(rig.pool.previousLineStart(1, 14999u * 12), 14998u * 12);
    // The expected string gets the same two edits in the same order; the other way round, the
    // deletion at 100000 would shift what 200004 means.
    EXPECT_TRUE(rig.Insert(1, 200004, "AB"));
    rig.pool.deleteText(1, 100000, 3);
    big.insert(200004, "AB");
    big.erase(100000, 3);
    rig.pool.activateBuffer(2);
    EXPECT_EQ(rig.Text(1), big);
    EXPECT_EQ(rig.Text(2), "x\x1A");
  });
}

TEST(BufferPool, TheLine65536IsRefusedAsMemoryFull) {
  WithOpenPool([](Rig& rig) {
    std::string text;
    for (int i = 1; i < 65535; ++i) text += "\r\n";
    rig.Put(1, text + "\x1A");
    rig.pool.resetBufferView(1);
    ASSERT_EQ(rig.pool.buffer(1).lineCount, 65535);
    EXPECT_FALSE(rig.Insert(1, 2, "a\r\n"));
    EXPECT_EQ(rig.Text(1), text + "\x1A");
    EXPECT_EQ(rig.feedback.messages, std::vector<std::string>{kMemoryFull});
    EXPECT_TRUE(rig.Insert(1, 2, "ab"));

    // A text loaded with more lines keeps a count that stops at the largest line number.
    rig.Put(2, text + "\r\r\x1A");
    rig.pool.resetBufferView(2);
    EXPECT_EQ(rig.pool.CountLines(2), 65537u);
    EXPECT_EQ(rig.pool.buffer(2).lineCount, 65535);
  });
}

}  // namespace
