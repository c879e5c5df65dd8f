// A request to end (SIGTERM, SIGHUP, the terminal closing) wherever the program waits: the
// keys still queued are dropped, nothing is waited for, and modified text reaches its
// recovery file. Reads of a pipe that another program holds open never keep it waiting.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <set>

#include "support/editor_session.h"

namespace {

using platform::DosFiles;
using platform::MachineKind;
using platform::TestMachine;
using namespace testing_support;

constexpr int kDriveC = 2;

struct WaitCase {
  const char* name;
  MachineKind kind;
  const char* keys;   // after E on A.TXT and an X typed over its first letter
  bool writeFault;    // the save's writes fail, so that the critical-error window asks
  const char* shows;  // on the screen as the program waits
  std::string paste;  // queued behind, unread when the request comes
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class EndRequest : public testing::TestWithParam<WaitCase> {};

// A paste of 300 keys with a Y among them, which would answer the question with Yes.
const std::string kPaste = std::string(40, 'a') + "Y" + std::string(259, 'a');

TEST_P(EndRequest, DropsTheQueuedKeysAndKeepsTheText) {
  const WaitCase& c = GetParam();
  Session s;
  s.options.kind = c.kind;
  s.File("a.txt", "text");
  s.Start();
  s.Keys("eX");
  if (c.writeFault) s.tm->computer().files.InjectError(kDriveC, DosFiles::Operation::Write, EIO, 100);
  s.Keys(c.keys);
  s.tm->Advance(0.5);  // the tones asked for so far have sounded
  ASSERT_NE(ScreenText(*s.tm).find(c.shows), std::string::npos) << ScreenText(*s.tm);
  for (const platform::HostKey& key : KeysOf(c.paste)) s.tm->computer().machine.PushKey(key);
  const std::size_t tones = s.tm->Tones().size();
  const double before = s.tm->Seconds();

  s.tm->RequestEnd(SIGTERM);
  ASSERT_TRUE(s.tm->Ended()) << ScreenText(*s.tm);
  EXPECT_EQ(s.tm->ExitCode(), 0);
  EXPECT_LT(s.tm->Seconds() - before, 0.2) << "waited for tones or pauses";
  EXPECT_EQ(s.tm->Tones().size(), tones) << "the queued keys were acted on";
  EXPECT_EQ(Contents(s.Path("a.txt.save")), "Xext");
  EXPECT_EQ(Contents(s.Path("a.txt")), "text");
  EXPECT_EQ(Names(s.f.path() + "/w"), (std::set<std::string>{"a.txt", "a.txt.save"}));
}

INSTANTIATE_TEST_SUITE_P(Waits, EndRequest,
                         testing::Values(WaitCase{"ChangesNotSavedQuestion", MachineKind::IbmColor, "{Alt-X}", false,
                                                  "Changes Not Saved - Exit?", kPaste},
                                         WaitCase{"EditorHelpOnTheZ100", MachineKind::Z100, "{Alt-H}", false,
                                                  "Press Any Key to Continue", kPaste},
                                         WaitCase{"TypingInTheEditor", MachineKind::IbmColor, "", false, "Xext",
                                                  kPaste},
                                         WaitCase{"CriticalErrorWindowOfASave", MachineKind::IbmColor, "{Alt-W}", true,
                                                  "Retry, Ignore: ", "r"},
                                         WaitCase{"CopyPromptWithTheTextResident", MachineKind::IbmColor,
                                                  "{Esc}Y{Ret}c", false, "Copy A.TXT  To", "x\r"},
                                         WaitCase{"HelpScreenWithTheTextResident", MachineKind::IbmColor,
                                                  "{Esc}Y{Ret}h", false, "Press Any Key to Continue", ""}),
                         [](const testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

// A program that keeps asking for keys that Escape does not answer is not waited on for ever:
// the wait unwinds to where the program can do its exit work.
TEST(EndRequest, AProgramDeafToEscapeIsUnwoundToItsExitWork) {
  TestMachine tm({}, [](platform::Computer& c) {
    try {
      for (;;) c.bios.ReadKeyboard();
    } catch (const platform::EndUnheeded&) {
      c.dos.Terminate(7);
    }
  });
  tm.Run();
  tm.RequestEnd(SIGHUP);
  EXPECT_TRUE(tm.Ended());
  EXPECT_EQ(tm.ExitCode(), 7);
}

// Every way out keeps the text, the one for too little memory too: texts left resident can
// leave no room for the directory.
TEST(EndRequest, TooLittleMemoryForTheDirectoryAfterTheEditorKeepsTheText) {
  Session s;
  std::string text;
  while (text.size() < 570'000) text += std::string(98, 'x') + "\r\n";
  s.File("a.txt", text);
  s.Start();
  s.Keys("eX{Esc}Y{Ret}");
  ASSERT_TRUE(s.tm->Ended());
  EXPECT_NE(ScreenText(*s.tm).find("Insufficient Memory to Run pLIX"), std::string::npos);
  EXPECT_EQ(Contents(s.Path("a.txt.save")), "X" + text.substr(1));
}

// A pipe that another program holds open and writes nothing to: the read gives up after a
// few seconds as a read fault, which the critical-error window asks about.
struct PipeCase {
  const char* name;
  const char* keys;
  const char* afterIgnore;  // what the screen then shows, somewhere
};

void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.name; }

class HeldPipe : public testing::TestWithParam<PipeCase> {};

TEST_P(HeldPipe, IsAReadFaultAfterAFewSecondsWithoutData) {
  Session s;
  s.f.Folder("out");
  ASSERT_EQ(mkfifo(s.Path("pipe").c_str(), 0666), 0);
  const int held = open(s.Path("pipe").c_str(), O_RDWR | O_NONBLOCK);  // both ends, as a writer that waits
  ASSERT_GE(held, 0);
  s.Start(0);
  Select(*s.tm, "PIPE");
  const double start = s.tm->Seconds();
  s.Keys(GetParam().keys);
  EXPECT_EQ(Chars(*s.tm, 11, 32, 45), "   READ FAULT ");
  EXPECT_EQ(Chars(*s.tm, 12, 32, 46), "Reading drive C");
  const double waited = s.tm->Seconds() - start;
  EXPECT_GE(waited, 3.0);
  EXPECT_LT(waited, 4.0);

  s.Keys("r");  // tries again, and gives up again
  EXPECT_EQ(Chars(*s.tm, 11, 32, 45), "   READ FAULT ");
  EXPECT_GE(s.tm->Seconds() - start - waited, 3.0);
  s.Keys("i");
  EXPECT_NE(ScreenText(*s.tm).find(GetParam().afterIgnore), std::string::npos) << ScreenText(*s.tm);
  close(held);
}

INSTANTIATE_TEST_SUITE_P(Commands, HeldPipe,
                         testing::Values(PipeCase{"Edit", "e", "Read OK"},
                                         PipeCase{"Copy", "c\\OUT\r", "CURRENT DIRECTORY"},
                                         PipeCase{"Print", "p\r", "CURRENT DIRECTORY"}),
                         [](const testing::TestParamInfo<PipeCase>& info) { return std::string(info.param.name); });

}  // namespace
