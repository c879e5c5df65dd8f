// Alt-S, F10 and Alt-R as a user meets them: the prompts on the status row, the circle
// through the text, case, the line ends, and the replace loop with its answers and summaries.
#include <gtest/gtest.h>

#include <string>

#include "support/editor_session.h"

namespace {

using namespace testing_support;

void Edit(Session& s, const std::string& text) {
  s.File("t.txt", text);
  s.Start();
  s.Keys("e");
}

std::string Saved(Session& s) {
  s.Keys("{Alt-W}");
  EXPECT_EQ(Message(*s.tm), "Written OK") << ScreenText(*s.tm);
  return Contents(s.Path("t.txt"));
}

// The column and line indicators (columns 65-80).
std::string Where(const Session& s) { return Chars(*s.tm, 25, 65, 80); }

std::string At(int column, int line, int count) {
  const std::string c = std::to_string(column);
  return std::string(3 - c.size(), ' ') + c + "  " + Indicator(line, count);
}

TEST(EditorSearch, IgnoresTheCaseOfLettersOnlyAndGoesRoundTheCircle) {
  Session s;
  Edit(s, Lines({"a Word", "WORD and w\x94rd", "w0rd", "xx wOrD"}));
  s.Keys("{Alt-S}");
  EXPECT_EQ(Chars(*s.tm, 25, 2, 10), "Search: \x04");  // the end marker shows while a text is typed
  s.Keys("word{Ret}");
  EXPECT_EQ(Message(*s.tm), "Found");
  EXPECT_EQ(Where(s), At(3, 1, 4));
  s.Keys("{F10}");
  EXPECT_EQ(Where(s), At(1, 2, 4));
  s.Keys("{F10}");
  EXPECT_EQ(Where(s), At(4, 4, 4));
  s.Keys("{F10}");  // round again
  EXPECT_EQ(Where(s), At(3, 1, 4));
  // An accented letter matches only itself.
  const auto typeWord = [&](char32_t accented) {
    s.Keys("{Alt-S}^Xw");
    s.tm->Press(platform::HostKey{platform::HostKeyType::Char, accented});
    s.Keys("rd{Ret}");
  };
  typeWord(U'\u00F6');
  EXPECT_EQ(Where(s), At(10, 2, 4));
  typeWord(U'\u00D6');
  EXPECT_EQ(Message(*s.tm), "Not Found");
}

TEST(EditorSearch, F10OnTheOnlyOccurrenceFindsItAfterTheWholeText) {
  Session s;
  Edit(s, Lines({"one", "the needle", "three"}));
  s.Keys("{Down}{Right}{Right}{Right}{Right}");
  const std::size_t tones = s.Tones();
  s.Keys("{Alt-S}needle{Ret}{F10}");
  EXPECT_EQ(Message(*s.tm), "Found");
  EXPECT_EQ(Where(s), At(5, 2, 3));
  EXPECT_EQ(s.Tones(), tones);
}

TEST(EditorSearch, AnOccurrenceNeverRunsOverTheLineEnd) {
  Session s;
  Edit(s, "xxabc");
  s.Keys("{Right}{Right}{Right}{Alt-S}abcd{Ret}");
  EXPECT_EQ(Message(*s.tm), "Not Found");
  s.Keys("{Alt-S}^Xabc{Ret}");
  EXPECT_EQ(Message(*s.tm), "Found");
  EXPECT_EQ(Where(s), At(3, 1, 1));
}

// A line end without its LF (a lone CR before the end marker) starts no line: from the end
// marker the circle still ends, with the text searched once.
TEST(EditorSearch, TheCircleEndsAfterALoneCarriageReturn) {
  Session s;
  Edit(s, "abc\r");
  s.Keys("{Down}{Alt-S}zz{Ret}");
  EXPECT_EQ(Message(*s.tm), "Not Found");
  s.Keys("{Alt-S}^Xb{Ret}");
  EXPECT_EQ(Message(*s.tm), "Found");
  s.Keys("{Down}{F10}");
  EXPECT_EQ(Message(*s.tm), "Found");
}

TEST(EditorSearch, TheEmptyTextsAreRefused) {
  Session s;
  Edit(s, "text");
  s.Keys("{F10}");
  EXPECT_EQ(Message(*s.tm), "No Search Text");
  s.Keys("{Alt-S}{Ret}");
  EXPECT_EQ(Message(*s.tm), "No Search Text");
  s.Keys("{Alt-S}x{Ret}{F2}{F10}");
  EXPECT_EQ(Message(*s.tm), "Can't Search Empty Buffer");
  s.Keys("{Alt-R}{Ret}{Ret}");
  EXPECT_EQ(Message(*s.tm), "Can't Search Empty Buffer");
}

TEST(EditorSearch, PromptsTakeTwentyNineCharactersAndCancelWithHomeOrEscape) {
  Session s;
  Edit(s, "text");
  const std::string thirty(30, 'q');
  s.Keys("{Ins}{Alt-S}" + thirty.substr(0, 26));
  std::size_t tones = s.Tones();
  s.Keys("q");  // the 27th runs past the field: a beep, the prompt again, the character kept
  EXPECT_EQ(s.Tones(), tones + 1);
  EXPECT_EQ(Chars(*s.tm, 25, 2, 35), "Search: " + thirty.substr(0, 26));
  s.Keys("qqq");
  tones = s.Tones();
  s.Keys("{Ret}");  // 30 characters: no room for the line end
  EXPECT_GT(s.Tones(), tones);
  EXPECT_EQ(Chars(*s.tm, 25, 2, 9), "Search: ");
  s.Keys("{BS}{Ret}");  // 29
  EXPECT_EQ(Message(*s.tm), "Not Found");
  s.Keys("{Alt-S}{Home}");
  EXPECT_EQ(Message(*s.tm), "");
  s.Keys("{Alt-S}{Esc}{F10}");  // the text stays for the run
  EXPECT_EQ(Message(*s.tm), "Not Found");
}

struct ReplaceCase {
  const char* name;
  const char* answers;
  std::string saved;
  const char* summary;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class EditorReplace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(EditorReplace, AsksForEachOccurrenceAndSumsUp) {
  const ReplaceCase& c = GetParam();
  Session s;
  Edit(s, Lines({"a a", "x", "a"}));
  s.Keys("{Alt-R}a{Ret}");
  EXPECT_EQ(Chars(*s.tm, 25, 2, 12), "Replace: \x04 ");
  s.Keys("bb{Ret}");
  EXPECT_EQ(Trimmed(Chars(*s.tm, 25, 2, 34)), "Local, Global, or Skip:");
  EXPECT_EQ(Where(s), At(1, 1, 3));
  s.Keys(c.answers);
  EXPECT_EQ(Message(*s.tm), c.summary) << ScreenText(*s.tm);
  EXPECT_EQ(Saved(s), c.saved);
}

INSTANTIATE_TEST_SUITE_P(
    EditorSearch, EditorReplace,
    ::testing::Values(ReplaceCase{"Global", "G", Lines({"bb bb", "x", "bb"}), "3 Replaced"},
                      ReplaceCase{"LocalThenGlobal", "LG", Lines({"bb bb", "x", "bb"}), "3 Replaced"},
                      ReplaceCase{"LocalSkipEscape", "LS{Esc}", Lines({"bb a", "x", "a"}), "3 Found, 1 Replaced"},
                      ReplaceCase{"SkipAll", "SSS", Lines({"a a", "x", "a"}), "3 Found, 0 Replaced"},
                      ReplaceCase{"OtherAnswersBeep", "QSL{Esc}", Lines({"a bb", "x", "a"}), "3 Found, 1 Replaced"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditorSearch, ReplaceOffersTheOccurrenceAtTheCursorFirstAndStopsWhereItBegan) {
  Session s;
  Edit(s, Lines({"cat cat", "cat"}));
  s.Keys("{Right}{Right}{Right}{Right}{Alt-R}cat{Ret}dog{Ret}");
  EXPECT_EQ(Where(s), At(5, 1, 2));
  s.Keys("L");
  EXPECT_EQ(Where(s), At(1, 2, 2));
  s.Keys("L");
  EXPECT_EQ(Where(s), At(1, 1, 2));
  s.Keys("L");
  EXPECT_EQ(Message(*s.tm), "3 Found, 3 Replaced");
  EXPECT_EQ(Saved(s), Lines({"dog dog", "dog"}));
}

TEST(EditorSearch, AReplacementHoldingTheSearchTextIsNotSearchedAgain) {
  Session s;
  Edit(s, "a a a");
  s.Keys("{Alt-R}a{Ret}aa{Ret}G");
  EXPECT_EQ(Message(*s.tm), "3 Replaced");
  EXPECT_EQ(Saved(s), "aa aa aa");
}

TEST(EditorSearch, ReplacementsBeforeTheStartMoveIt) {
  Session s;
  Edit(s, Lines({"ab ab ab", "ab"}));
  s.Keys("{Right}{Right}{Right}{Right}{Alt-R}ab{Ret}{Ret}G");  // from the second "ab"
  EXPECT_EQ(Message(*s.tm), "4 Replaced");
  EXPECT_EQ(Saved(s), Lines({"  ", ""}));
}

TEST(EditorSearch, UpInTheReplacementPromptGoesBackToTheSearchPrompt) {
  Session s;
  Edit(s, "one two");
  s.Keys("{Alt-R}two{Ret}{Up}");
  EXPECT_EQ(Trimmed(Chars(*s.tm, 25, 2, 35)), "Search: two\x04");
  s.Keys("^Xone{Ret}1{Ret}G");
  EXPECT_EQ(Message(*s.tm), "1 Replaced");
  s.Keys("{Alt-R}{Esc}");
  EXPECT_EQ(Message(*s.tm), "");
  s.Keys("{Alt-R}{Ret}{Home}");
  EXPECT_EQ(Message(*s.tm), "");
  s.Keys("{Alt-R}xyz{Ret}{Ret}");
  EXPECT_EQ(Message(*s.tm), "Not Found");
  EXPECT_EQ(Saved(s), "1 two");
}

// With a pool of about 22 KB a text of 15,000 letters a cannot double: the run stops with
// the message, and every letter is either replaced once or left as it was.
TEST(EditorSearch, AReplacementThatDoesNotFitStopsTheRun) {
  Session s;
  s.options.conventionalKB = 100;
  Edit(s, std::string(15000, 'a'));
  const double before = s.tm->Seconds();
  s.Keys("{Alt-R}a{Ret}aa{Ret}G");
  EXPECT_GE(s.tm->Seconds() - before, 2.9);
  const std::string saved = Saved(s);
  const std::size_t doubled = saved.size() - 15000;
  EXPECT_GT(doubled, 1000u);
  EXPECT_LT(doubled, 15000u);
  EXPECT_EQ(saved, std::string(2 * doubled + (15000 - doubled), 'a'));
}

}  // namespace
