// Platform services: trace, message box, millisecond clock, time zone, the
// platform record and opening programs.
#include "common/system/s_platform_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/system/s_critical_section.h"
#include "common/system/s_initialize.h"
#include "linux/platform/pf_clock.h"
#include "linux/platform/pf_ui.h"
#include "support/bare_window.h"
#include "support/one_processor.h"
#include "support/scoped_env.h"
#include "support/trace_capture.h"
#include "support/wait_until.h"

namespace {

namespace fs = std::filesystem;

// A text that is too long is cut, not split: a single trace text arrives, and the remaining 905
// characters are dropped.
TEST(TraceTest, LongTraceIsCutAt4095Characters) {
  ZorvikTest::TraceCapture trace;
  const std::string text(5000, 'x');
  SSystem::Trace("%s", text.c_str());
  ASSERT_EQ(trace.Texts().size(), 1u);
  EXPECT_EQ(trace.Texts()[0], std::string(4095, 'x'));
}

// Answers from a script, the way a user would click.
class ScriptedSink : public ZPlatform::UserInterfaceSink {
 public:
  // Records what it was given and returns the preset answer at once, so no test waits for a user.
  // The four lists grow together, and the same index in each belongs to the same box.
  int MessageBox(const char* text, const char* caption, int kind, void* owner) override {
    texts.push_back(text);
    captions.push_back(caption);
    kinds.push_back(kind);
    owners.push_back(owner);
    return answer;
  }
  int answer = 0;
  std::vector<std::string> texts, captions;
  std::vector<int> kinds;
  std::vector<void*> owners;
};

using FakeWindow = ZorvikTest::BareWindow;

class MessageBoxTest : public ::testing::Test {
 protected:
  // The sink is global to the process, so the earlier one is kept and put back in TearDown, while
  // m_sink still exists. Otherwise a later box would call into a destroyed fixture.
  void SetUp() override { m_previous = ZPlatform::SetUserInterfaceSink(&m_sink); }
  void TearDown() override { ZPlatform::SetUserInterfaceSink(m_previous); }
  ScriptedSink m_sink;
  ZPlatform::UserInterfaceSink* m_previous = nullptr;
};

TEST_F(MessageBoxTest, YesNoAnswersComeBackAsTwoAndThreeWithUtf8Texts) {
  // The sink answers with the platform's own codes, which MessageBox has to turn into MB_RESULT
  // values. The kind goes through unchanged.
  m_sink.answer = ZPlatform::kAnswerYes;
  EXPECT_EQ(SSystem::MessageBox(u"続けますか?", u"エラー", SSystem::MB_KIND_YES_NO), SSystem::MB_RESULT_YES);
  m_sink.answer = ZPlatform::kAnswerNo;
  EXPECT_EQ(SSystem::MessageBox(u"続けますか?", u"エラー", SSystem::MB_KIND_YES_NO), SSystem::MB_RESULT_NO);
  ASSERT_EQ(m_sink.texts.size(), 2u);
  EXPECT_EQ(m_sink.texts[0], "続けますか?");
  EXPECT_EQ(m_sink.captions[0], "エラー");
  EXPECT_EQ(m_sink.kinds[0], SSystem::MB_KIND_YES_NO);
}

TEST_F(MessageBoxTest, OwnerIsTheGivenWindowElseTheMainWindowElseNone) {
  // The values of these integers don't matter. Their addresses serve as three distinct window
  // handles.
  int mainHandle = 0, ownHandle = 0, rawHandle = 0;
  FakeWindow main(&mainHandle), own(&ownHandle);
  SSystem::MessageBox(u"a", u"b", 0);
  {
    // The main window pointer is changed under the global lock. The inner block releases the lock
    // before the next box is opened.
    SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
    ZorvikGL::ZGLAbstractWindow::m_pFirstWindow = &main;
  }
  SSystem::MessageBox(u"a", u"b", 0);
  SSystem::MessageBox(u"a", u"b", 0, &own);
  // The cast selects the form that takes a raw handle, which reaches the sink as it is, whereas
  // for &own the sink gets the handle held by the window.
  SSystem::MessageBox(u"a", u"b", 0, static_cast<void*>(&rawHandle));
  {
    // The window lives on this stack, so the global pointer must be cleared before the test
    // returns. This comes ahead of the ASSERT below, which would leave the test early on failure.
    SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
    ZorvikGL::ZGLAbstractWindow::m_pFirstWindow = nullptr;
  }
  ASSERT_EQ(m_sink.owners.size(), 4u);
  EXPECT_EQ(m_sink.owners[0], nullptr);
  EXPECT_EQ(m_sink.owners[1], &mainHandle);
  EXPECT_EQ(m_sink.owners[2], &ownHandle);
  EXPECT_EQ(m_sink.owners[3], &rawHandle);
}

TEST_F(MessageBoxTest, UnpairedSurrogatesBecomeReplacementCharacters) {
  // 0xD800 is followed by 'b' and so has no partner, while 0xD83D and 0xDE00 form a valid pair.
  const char16_t text[] = {u'a', 0xD800, u'b', 0xD83D, 0xDE00, 0};
  SSystem::MessageBox(text, u"", 0);
  ASSERT_EQ(m_sink.texts.size(), 1u);
  // EF BF BD is U+FFFD in UTF-8, and the pair becomes the four bytes of U+1F600. The literal is
  // split because a 'b' right after \xBD would be read as another hex digit.
  EXPECT_EQ(m_sink.texts[0], "a\xEF\xBF\xBD" "b\xF0\x9F\x98\x80");
}

// This test does not use the fixture, so no scripted sink is installed. The box must return
// without waiting, answer no, and leave its caption and text in the trace.
TEST(MessageBoxHeadlessTest, HeadlessBoxTracesAndDeclines) {
  ZorvikTest::TraceCapture trace;
  EXPECT_EQ(SSystem::MessageBox(u"上書きしますか?", u"確認", SSystem::MB_KIND_YES_NO),
            SSystem::MB_RESULT_NO);
  EXPECT_TRUE(trace.Contains("[確認] 上書きしますか?")) << trace.All();
}

// The clock's 32-bit source, driven by the test.
struct FakeTick {
  // The user pointer is the address of now, so a test moves the clock just by assigning to that
  // member.
  static uint32_t Read(void* user) { return *static_cast<uint32_t*>(user); }
  // The clock keeps a pointer into this object, so the object must stay where it is until the
  // destructor withdraws the source.
  explicit FakeTick(uint32_t start) : now(start) { ZPlatform::SetTickSource(&Read, &now); }
  ~FakeTick() { ZPlatform::SetTickSource(nullptr, nullptr); }
  uint32_t now;
};

// The 64-bit count grows by the distance between reads, taken modulo 2^32: from 0xFFFFFF00 to
// 0x100 is 0x200. Going on to 0xFFFFFF00 adds 0xFFFFFE00, which gives 0x100000000. This needs a
// read at least once per lap, because two reads exactly one lap apart see the same tick.
TEST(CurrentMilliSecTest, KeepsIncreasingAcrossTheWrapOfItsSource) {
  FakeTick tick(0xFFFFFF00u);
  SSystem::StartMilliSecClock();
  EXPECT_EQ(SSystem::CurrentMilliSec(), 0u);
  tick.now = 0xFFFFFFFFu;
  EXPECT_EQ(SSystem::CurrentMilliSec(), 0xFFu);
  tick.now = 0x00000100u;  // wrapped
  EXPECT_EQ(SSystem::CurrentMilliSec(), 0x200u);
  tick.now = 0xFFFFFF00u;  // a whole lap minus 0x200, read within the lap
  EXPECT_EQ(SSystem::CurrentMilliSec(), 0x100000000ull);
  tick.now = 0x00000100u;
  EXPECT_EQ(SSystem::CurrentMilliSec(), 0x100000200ull);
}

TEST(CurrentMilliSecTest, InitializeRestartsTheCountAtZero) {
  // The fake source has to be in place before Initialize, which takes tick 1000 as zero. Tick 1250
  // then reads as 250.
  FakeTick tick(1000);
  SSystem::Initialize();
  EXPECT_EQ(SSystem::CurrentMilliSec(), 0u);
  tick.now = 1250;
  EXPECT_EQ(SSystem::CurrentMilliSec(), 250u);
  SSystem::Finalize();
}

TEST(TimeZoneTest, DifferenceInLocalTimeForTokyoAndNewYork) {
  {
    ZorvikTest::ScopedEnv tz("TZ", "Asia/Tokyo");
    char16_t name[32];
    // The difference is UTC minus local time in seconds, so zones east of Greenwich are negative:
    // Tokyo gives -32400.
    EXPECT_EQ(SSystem::DifferenceInLocalTime(name, 32), -9 * 3600);
    EXPECT_EQ(std::u16string(name), u"JST");
    // Too small for the name and its 0: cut, unterminated; nothing beyond.
    char16_t small[3] = {u'x', u'x', u'x'};
    SSystem::DifferenceInLocalTime(small, 2);
    EXPECT_EQ(small[0], u'J');
    EXPECT_EQ(small[1], u'S');
    EXPECT_EQ(small[2], u'x');
  }
  {
    ZorvikTest::ScopedEnv tz("TZ", "America/New_York");
    char16_t name[32];
    const int bias = SSystem::DifferenceInLocalTime(name, 32);
    // Five hours behind in winter, four in summer, and the name says which.
    if (std::u16string(name) == u"EST") {
      EXPECT_EQ(bias, 5 * 3600);
    } else {
      EXPECT_EQ(std::u16string(name), u"EDT");
      EXPECT_EQ(bias, 4 * 3600);
    }
  }
}

TEST(TimeZoneTest, CurrentLocalDateIsTheLocalWallClock) {
  ZorvikTest::ScopedEnv tz("TZ", "Asia/Tokyo");
  // The clock is read before and after the call, so the test also holds when the hour changes in
  // between.
  const time_t before = time(nullptr);
  SSystem::DATE_TIME date;
  SSystem::CurrentLocalDate(date);
  const time_t after = time(nullptr);
  // Tokyo is UTC+9 all year; the hour may turn between the reads.
  auto tokyoHour = [](time_t moment) {
    tm utc;
    gmtime_r(&moment, &utc);
    return (utc.tm_hour + 9) % 24;
  };
  EXPECT_TRUE(date.hour == tokyoHour(before) || date.hour == tokyoHour(after)) << date.hour;
  EXPECT_GE(date.year, 2024);
  EXPECT_LE(date.dayOfWeek, 6);
  EXPECT_LT(date.millisecond, 1000);
}

TEST(PlatformInformationTest, RecordDescribesThisLinuxHost) {
  SSystem::PLATFORM_INFORMATION info{};
  SSystem::GetPlatformInformation(info);
  EXPECT_EQ(info.osFamily, SSystem::OS_FAMILY_LINUX);
  EXPECT_EQ(info.platform, 0x1000002u);
  EXPECT_EQ(info.pointerBits, 64u);
  EXPECT_GE(info.version >> 16, 3u);
#if defined(__x86_64__)
  // SSE2 belongs to the x86-64 baseline, so every such processor must report it.
  EXPECT_NE(SSystem::GetCPUFeatures() & SSystem::CPU_FEATURE_SSE2, 0u);
#endif
  SSystem::MEMORY_STATUS memory{};
  SSystem::GetMemoryStatus(memory);
  EXPECT_GT(memory.totalPhysical, 0u);
  // The running process already occupies address space, so the available part is strictly smaller
  // than the total.
  EXPECT_GT(memory.totalVirtual, memory.availableVirtual);
}

TEST(PlatformInformationTest, OneAllowedProcessorIsOneLogicalProcessor) {
  unsigned all = 0;
  {
    ZorvikTest::OneProcessor one;
    ASSERT_TRUE(one.IsSet());
    // Counts the processors that were allowed before the restriction, not those of the machine, so
    // the test also holds where the process was limited from the start. The mask has to be read
    // while the object still exists.
    all = static_cast<unsigned>(CPU_COUNT(&one.Saved()));
    EXPECT_EQ(SSystem::GetLogicalProcessorCount(), 1u);
  }
  // The count follows the restored mask, so it cannot be a value remembered from the call inside
  // the block.
  EXPECT_EQ(SSystem::GetLogicalProcessorCount(), all);
}

class StartUpTraceTest : public ::testing::Test {};

TEST_F(StartUpTraceTest, ReportsZoneLanguageAndCountsNestedCalls) {
  struct Case {
    const char* zone;
    const char* lang;
    const char* timeEnd;
    const char* mode;
    int language;
  };
  // POSIX zone strings give the hours to add to reach UTC, so "EST5" is reported as -05:00. A zone
  // name containing digits or a sign needs the angle brackets. The "C" locale has no language ID
  // line in its expected text and ends in English mode.
  const Case cases[] = {
      {"Asia/Tokyo", "ja_JP.UTF-8", "JST +09:00\n", "Language ID: 0411\n Japanese mode\n",
       SSystem::LANGUAGE_JAPANESE},
      {"EST5", "en_US.UTF-8", "EST -05:00\n", "Language ID: 0409\n English mode\n",
       SSystem::LANGUAGE_ENGLISH},
      {"<-0330>3:30", "C", "-0330 -03:30\n", " English mode\n", SSystem::LANGUAGE_ENGLISH},
  };
  for (const Case& c : cases) {
    ZorvikTest::ScopedEnv tz("TZ", c.zone);
    // LC_ALL and LC_MESSAGES take precedence over LANG, so both are cleared to let the LANG of the
    // case decide.
    ZorvikTest::ScopedEnv lcAll("LC_ALL", nullptr);
    ZorvikTest::ScopedEnv messages("LC_MESSAGES", nullptr);
    ZorvikTest::ScopedEnv lang("LANG", c.lang);
    ZorvikTest::TraceCapture trace;
    SSystem::Initialize();
    const std::string all = trace.All();
    // rfind with position 0 can match only at the very start, so this line must be the first thing
    // traced.
    EXPECT_EQ(all.rfind("SSystem::Initialize (KeltoZKT 4.07)\n", 0), 0u) << all;
    const size_t line = all.find("current time: ");
    ASSERT_NE(line, std::string::npos);
    const size_t end = all.find('\n', line);
    // The time itself varies, so only the end of its line is compared. "JST +09:00\n" has 11
    // characters, so the piece starts 10 before the newline and includes it.
    EXPECT_EQ(all.substr(end + 1 - std::string(c.timeEnd).size(), std::string(c.timeEnd).size()),
              c.timeEnd);
    EXPECT_NE(all.find(c.mode), std::string::npos) << all;
    EXPECT_EQ(SSystem::g_languageTarget, c.language);
    EXPECT_NE(all.find("logical processors: "), std::string::npos);
    EXPECT_NE(all.find("system memory info;\n  total physical: "), std::string::npos);
    EXPECT_EQ(SSystem::g_infoPlatform.pointerBits, 64u);
    EXPECT_EQ(SSystem::g_cpuLogicalCount, SSystem::GetLogicalProcessorCount());
    EXPECT_EQ(SSystem::g_cpuFeatures, SSystem::GetCPUFeatures());

    // Nested pair: silent, changes nothing.
    trace.Clear();
    SSystem::Initialize();
    SSystem::Finalize();
    EXPECT_EQ(trace.All(), "");
    // This call matches the first Initialize and is the one that traces. Without it the next case
    // would start nested: its Initialize would be silent and leave the language as it was.
    SSystem::Finalize();
    EXPECT_TRUE(trace.Contains("SSystem::Finalize\n"));
  }
}

class OpenShellFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so the pattern must be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/zorvik-shell-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
  }
  void TearDown() override { fs::remove_all(m_dir); }

  std::string Script(const char* name, const std::string& body) {
    const std::string path = m_dir + "/" + name;
    // The temporary stream is closed at the end of this statement. That matters because Linux
    // refuses to execute a file that is still open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
    return path;
  }
  // Widens byte by byte, which is right only for ASCII text such as the paths used here.
  static std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

  std::string m_dir;
};

// The parameter text reaches the program as arguments; nothing in it is
// interpreted by a shell.
TEST_F(OpenShellFileTest, ProgramGetsSplitArgumentsInItsDirectoryAndItsExitCode) {
  // The script writes to a relative path, so finding args.txt in m_dir also proves that the
  // program was started in that directory.
  const std::string program =
      Script("args.sh", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.txt\nexit 3\n");
  const std::u16string parameters = u"one \"two words\" $(touch pwned) ; `touch pwned2` > out";
  // Both fields start with values the call must replace, so a result left untouched would fail the
  // checks.
  SSystem::SHELL_OPEN_RESULT result{0xFF, -1};
  ASSERT_EQ(SSystem::OpenShellFile(parameters.c_str(), Wide(program).c_str(), Wide(m_dir).c_str(),
                                   SSystem::SHELL_OPEN_WAIT_EXIT, &result),
            0);
  EXPECT_EQ(result.flags, SSystem::SHELL_RESULT_STARTED | SSystem::SHELL_RESULT_EXIT_CODE);
  EXPECT_EQ(result.exitCode, 3);
  std::ifstream in(m_dir + "/args.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  // Spaces separate the arguments, and double quotes join words and are then removed. The other
  // shell characters are ordinary text, so "$(touch pwned)" arrives as two arguments.
  const std::vector<std::string> expected = {"one", "two words", "$(touch", "pwned)", ";",
                                             "`touch", "pwned2`", ">", "out"};
  EXPECT_EQ(lines, expected);
  // A shell would have created these files in the working directory, which is m_dir.
  EXPECT_FALSE(fs::exists(m_dir + "/pwned"));
  EXPECT_FALSE(fs::exists(m_dir + "/pwned2"));
  EXPECT_FALSE(fs::exists(m_dir + "/out"));
}

TEST_F(OpenShellFileTest, ExecutableFileRunsOnItsOwn) {
  const std::string program = Script("seven.sh", "exit 7\n");
  SSystem::SHELL_OPEN_RESULT result{};
  // With no program given, the first argument is itself what gets run. The idle and console
  // options leave the result the same as with SHELL_OPEN_WAIT_EXIT alone.
  ASSERT_EQ(SSystem::OpenShellFile(Wide(program).c_str(), nullptr, nullptr,
                                   SSystem::SHELL_OPEN_WAIT_EXIT | SSystem::SHELL_OPEN_WAIT_IDLE |
                                       SSystem::SHELL_OPEN_NO_CONSOLE,
                                   &result),
            0);
  EXPECT_EQ(result.exitCode, 7);
  EXPECT_EQ(result.flags, SSystem::SHELL_RESULT_STARTED | SSystem::SHELL_RESULT_EXIT_CODE);

  // Without waiting: started, no exit code; the child is reaped on its own.
  const std::string marker = m_dir + "/ran";
  const std::string touch = Script("touch.sh", "touch '" + marker + "'\n");
  ASSERT_EQ(SSystem::OpenShellFile(Wide(touch).c_str(), nullptr, nullptr, 0, &result), 0);
  // The result still holds the flags of the previous run, so this also shows that the exit code
  // flag is taken away.
  EXPECT_EQ(result.flags, SSystem::SHELL_RESULT_STARTED);
  // The call may return before the script has run, so the marker file has to be polled for.
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return fs::exists(marker); }));
}

TEST_F(OpenShellFileTest, MissingProgramIsReportedAsNotStarted) {
  // The flags start as 0xFF to show that a failed start clears them as well.
  SSystem::SHELL_OPEN_RESULT result{0xFF, 0};
  const std::u16string missing = Wide(m_dir + "/no-such-program");
  EXPECT_EQ(SSystem::OpenShellFile(u"file.txt", missing.c_str(), nullptr,
                                   SSystem::SHELL_OPEN_WAIT_EXIT, &result),
            1);
  EXPECT_EQ(result.flags, 0u);
  EXPECT_EQ(SSystem::OpenShellFile(nullptr), 1);
  // A directory that does not exist: the program cannot start there.
  const std::u16string program = Wide(Script("ok.sh", "exit 0\n"));
  // The program exists and could run, so the missing directory alone causes the failure.
  EXPECT_EQ(SSystem::OpenShellFile(u"", program.c_str(), u"/no/such/dir", 0, &result), 1);
}

}  // namespace
