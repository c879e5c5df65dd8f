// The search's scan of a text as tables of cases: where the next occurrence is, how the
// circle round the text ends, and where a replacement goes on.
#include "editor/search_scan.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace editor {

// Readable failure messages.
void PrintTo(const Place& p, std::ostream* os) {
  *os << "{line " << p.line << ", lineStart " << p.lineStart << ", pos " << p.pos << "}";
}

namespace {

PlainText Text(const std::string& text) { return {{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}}; }

Pattern Search(const std::string& text) {
  return PatternOf({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Line 1 "one two" from 0, line 2 "Two" from 9, line 3 "three" from 14.
const std::string kText = "one two\r\nTwo\r\nthree\x1A";

struct FindCase {
  const char* what;
  std::string text, pattern;
  Place from;
  std::optional<Place> found;
};

const std::vector<FindCase>& FindCases() {
  static const std::vector<FindCase> cases = {
      {"a-z match their capitals", kText, "two", {1, 0, 0}, Place{1, 0, 4}},
      {"a later line, with its number and start", kText, "three", {1, 0, 0}, Place{3, 14, 14}},
      {"the occurrence at the start comes first", kText, "two", {1, 0, 4}, Place{1, 0, 4}},
      {"the next line's before the rest of the text's", kText, "t", {1, 0, 5}, Place{2, 9, 9}},
      {"from the text's end round to its start", kText, "one", {3, 14, 14}, Place{1, 0, 0}},
      {"none: the circle stops where it began", kText, "four", {2, 9, 10}, std::nullopt},
      {"before the start, on the way round", kText, "on", {1, 0, 1}, Place{1, 0, 0}},
      {"the last line ends at the end marker", "x\r\nabc\x1A", "abc", {1, 0, 0}, Place{2, 3, 3}},
      {"no occurrence across a line end", "ab\r\ncd\x1A", "bc", {1, 0, 0}, std::nullopt},
      {"an occurrence that holds the start, on the way round", "cd ab\x1A", "ab", {1, 0, 4}, Place{1, 0, 3}},
      {"an LF alone starts a line, as the editor counts them", "a\nb\r\nc\x1A", "b", {1, 0, 0}, Place{2, 2, 2}},
  };
  return cases;
}

TEST(SearchScan, FindsTheNextOccurrenceRoundTheText) {
  for (const FindCase& c : FindCases()) {
    Circle circle{c.from.pos};
    EXPECT_EQ(FindNext(Text(c.text), Search(c.pattern), c.from, circle), c.found) << c.what;
  }
}

struct ReplacementCase {
  const char* what;
  std::string text, pattern;  // the text after the replacement at `at`
  Place at;
  std::uint32_t inserted;
  Circle circle;
  std::optional<Place> next;
  std::uint32_t startAfter;  // where the circle's start is then
};

const std::vector<ReplacementCase>& ReplacementCases() {
  static const std::vector<ReplacementCase> cases = {
      {"after the inserted bytes, which hold the search text",
       "xa b a\x1A",
       "a",
       {1, 0, 0},
       2,
       {0, true},
       Place{1, 0, 5},
       0},
      {"the circle ends where it began, past a replacement",
       "xa b xa\x1A",
       "a",
       {1, 0, 5},
       2,
       {0, true},
       std::nullopt,
       0},
      // "abc\r\nabc": the occurrence at the start, on line 2, was skipped before the one on line 1.
      {"a start after the occurrence moves with the text",
       "x\r\nabc\x1A",
       "abc",
       {1, 0, 0},
       1,
       {5, true, true},
       std::nullopt,
       3},
      {"a start inside the occurrence comes to the replacement's end",
       "xQQQQQx\x1A",
       "abc",
       {1, 0, 1},
       5,
       {2, true, true},
       std::nullopt,
       6},
      {"a start before the occurrence stays", "ab xy ab\x1A", "ab", {1, 0, 3}, 2, {1, true}, Place{1, 0, 6}, 1},
  };
  return cases;
}

TEST(SearchScan, ReplacementGoesOnAfterTheInsertedText) {
  for (const ReplacementCase& c : ReplacementCases()) {
    Circle circle = c.circle;
    Pattern pattern = Search(c.pattern);
    EXPECT_EQ(NextReplacement(Text(c.text), pattern, c.at, c.inserted, circle), c.next) << c.what;
    EXPECT_EQ(circle.startPos, c.startAfter) << c.what;
  }
}

TEST(SearchScan, AReplacementFitsTheRoomLeft) {
  struct Case {
    const char* what;
    std::uint32_t size, removed, inserted, room;
    bool fits;
  };
  const Case cases[] = {
      {"growing into the last byte", 10, 2, 4, 12, true},
      {"one byte too many", 10, 2, 4, 11, false},
      {"shrinking in a full room", 12, 3, 1, 12, true},
      {"the same length in a full room", 12, 3, 3, 12, true},
      {"past 4 GB of arithmetic", 0xFFFFFFF0u, 1, 0x20, 0xFFFFFFFFu, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplacementFits(c.size, c.removed, c.inserted, c.room), c.fits) << c.what;
}

}  // namespace
}  // namespace editor
