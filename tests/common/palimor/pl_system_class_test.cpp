// The classes "System", "Console" and "Math" through scripts: the clock,
// trace, environment variables, the shell under the machine's policy, the
// file paths of the environment, serialization pairs, console I/O in its
// charset, and Math's rounding and edge cases.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/palimor/classes/pl_system_class.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_console.h"
#include "common/system/s_environment.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_script_policy.h"
#include "common/system/s_smart_buffer.h"
#include "pl_script_support.h"
#include "support/scoped_env.h"
#include "support/temp_directory.h"
#include "support/trace_capture.h"

namespace SystemClassTest {

// A machine with the library's first group (System, Console, Math).
class PLSystemClassTest : public PalimorTest::ScriptTest {
 protected:
  // Makes the machine and context that TearDown later frees. The shell test also calls the two by
  // hand, TearDown first, to go on with a fresh machine in the middle of a test.
  void SetUp() override {
    machine = new Palimor::PLVirtualMachine;
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(1));
    context = new Palimor::PLContext(machine);
  }
  // Run again on the same machine (result declared already).
  std::string Again(const std::string& source) { return Run(source, false); }
};

TEST_F(PLSystemClassTest, MathFunctionsAndConstants) {
  // Rounding sends halves to the even neighbour: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2. NaN and
  // values too large for an int64 come back as the lowest int64. max depends on the order of its
  // arguments when one is NaN: with NaN first the answer is 2, with NaN second it is NaN, which
  // never equals itself, hence "false". An expected text that starts with '!' stands for the
  // message of a raised exception.
  const Row rows[] = {
      {"result = Math.round(2.5) + ',' + Math.round(3.5) + ',' + Math.round(-2.5) + ',' + Math.round(-0.5);",
       "2,4,-2,0"},
      {"result = Math.rint(1e20) == -9.223372036854775808e18;", "true"},
      {"result = Math.round(0.0 / 0.0) + ',' + Math.round(1e300);", "-9223372036854775808,-9223372036854775808"},
      {"result = Math.rint(2.5) + ',' + Math.rint(-3.5);", "2.,-4."},
      // abs clears the sign of -0.0: atan2 of +0 and -1 is +pi.
      {"result = Math.atan2(Math.abs(-0.0), -1) == Math.PI;", "true"},
      {"result = Math.max(Math.sqrt(-1), 2) + ',' + (Math.max(2, Math.sqrt(-1)) == Math.max(2, Math.sqrt(-1)));",
       "2.,false"},
      {"result = Math.PI == 3.141592653589793;", "true"},
      {"result = Math.E == 2.718281828459045;", "true"},
      {"Math.PI = 3;", "!const オブジェクトへの代入です"},
      {"result = Math.floor(-1.5) + ',' + Math.pow(2, 10) + ',' + Math.log10(1000) + ',' + Math.sqrt(16);",
       "-2.,1024.,3.,4."},
      {"result = Math.cos(0) + ',' + Math.sin(0) + ',' + Math.tan(0);", "1.,0.,0."},
  };
  RunRows(rows, std::size(rows));
  // A missing argument counts as 0.0, and so does one without a real value.
  EXPECT_EQ("5.", CallDirectly(u"Math", u"max", nullptr, {context->NewInteger(5, Palimor::integerInt64)}));
  // The missing second argument makes this min(5, 0.0), so the answer is 0; max above gets the
  // same pair and answers 5.
  EXPECT_EQ("0.", CallDirectly(u"Math", u"min", nullptr, {context->NewInteger(5, Palimor::integerInt64)}));
  EXPECT_EQ("0.", CallDirectly(u"Math", u"abs", nullptr, {context->NewString(u"x")}));
}

// The console's files are the engine's; the test puts memory files in their
// place for its lifetime.
class ConsoleFiles {
 public:
  // Writing leaves the position at the end of the buffer, so it is rewound before cin reads from
  // it. The attached buffers are members of this object and must be detached before they are
  // destroyed.
  explicit ConsoleFiles(const std::string& input) {
    in.Write(input.data(), static_cast<unsigned>(input.size()));
    in.Seek(0, SSystem::SFileInterface::SeekBegin);
    ZorvikGL::cout.AttachFile(&out, false);
    ZorvikGL::cin.AttachFile(&in, false);
  }
  // cout and cin outlive the test, and a script may have left them in another charset, as the
  // console test does with Shift_JIS. Without the reset, later tests would start in that charset.
  ~ConsoleFiles() {
    ZorvikGL::cout.SetCharset(SSystem::SString::CHARSET_UTF8);
    ZorvikGL::cin.SetCharset(SSystem::SString::CHARSET_UTF8);
    ZorvikGL::cout.DetachFile();
    ZorvikGL::cin.DetachFile();
  }
  // Gives everything written so far, not just what is new since the last call. Reading to the end
  // also leaves the position behind the last byte again.
  std::string Written() {
    std::string text(out.GetLength(), '\0');
    out.Seek(0, SSystem::SFileInterface::SeekBegin);
    out.Read(text.data(), static_cast<unsigned>(text.size()));
    return text;
  }
  SSystem::SSmartBuffer out;
  SSystem::SSmartBuffer in;
};

TEST_F(PLSystemClassTest, ConsolePrintsReadsAndSwitchesCharset) {
  ConsoleFiles files("first line\nlast");
  EXPECT_EQ("true", Run("var c = System.console(); result = c.printf('%d items', 3) == c;"));
  EXPECT_EQ("3 items", files.Written());
  // GetMember answers a counted reference to the global c. Dereference gives the console object
  // behind it, which serves as self for the direct call; only the reference itself is released,
  // after the call.
  Palimor::PLObject* console = machine->GetMember(context, u"c");
  // Without arguments: null, nothing raised and nothing written.
  EXPECT_EQ("raised: ", CallDirectly(u"Console", u"printf", console->Dereference(), {}));
  context->ReleaseObject(console);
  EXPECT_EQ("3 items", files.Written());
  // readLine keeps the newline of a line that has one, also answers a last line without one, and
  // adds nothing to the joined text once the input is used up.
  EXPECT_EQ("first line\n|last|", Again("result = c.readLine() + '|' + c.readLine() + '|' + "
                                      "c.readLine();"));
  // An unknown name is refused with false and leaves the charset as it was, so the fourth value is
  // still utf-8. Names are accepted in mixed case and reported in lower case.
  EXPECT_EQ("true,utf-8,false,utf-8,true,shift_jis",
            Again("result = c.setCharEncoding('UTF-8') + ',' + c.getCharEncoding() + ',' + "
                "c.setCharEncoding('nonsense') + ',' + c.getCharEncoding() + ',' + "
                "c.setCharEncoding('Shift_JIS') + ',' + c.getCharEncoding();"));
  // The switch has to reach the engine's own stream, not just the value the script reads back.
  EXPECT_EQ(SSystem::SString::CHARSET_SHIFT_JIS, ZorvikGL::cout.GetCharset());
  EXPECT_EQ("false", Again("result = System.console().setCharEncoding(null);"));
}

// Sets the process's zone for one scope; the C library reads it again on
// the way in and out, so later tests see the zone they started with.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) : m_zone(std::in_place, "TZ", zone) { tzset(); }
  // The variable is restored by hand before tzset. Left to the member's own destructor, it would
  // be restored only after this body, and tzset would read the scope's zone once more.
  ~ScopedZone() {
    m_zone.reset();
    tzset();
  }

 private:
  // Optional so that the destructor can end the setting early, at a point of its choosing.
  std::optional<ZorvikTest::ScopedEnv> m_zone;
};

int64_t MillisNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TEST_F(PLSystemClassTest, ClockCountsFromTheEpochInUtc) {
  // 01:46:40 on 9 September 2001 is 1,000,000,000 seconds after the epoch; with the 123
  // milliseconds that makes 1000000000123.
  SSystem::DATE_TIME later{2001, 9, 9, 0, 1, 46, 40, 123};
  EXPECT_EQ(int64_t{1000000000123}, Palimor::PLSystemClass::LocalDateToMillis(later, 0));
  ScopedZone tokyo("Asia/Tokyo");
  // Local midnight of the epoch's day in a zone nine hours ahead of UTC, with
  // the zone's difference taken the way the script's clock takes it.
  const int bias = SSystem::DifferenceInLocalTime(nullptr, 0);
  // The difference is in seconds and is what must be added to local time to get UTC: 9 * 3600 =
  // 32400, negative east of Greenwich.
  EXPECT_EQ(-32400, bias);
  SSystem::DATE_TIME epoch{1970, 1, 1, 4, 0, 0, 0, 0};
  // Local midnight is 0 ms before the shift, and -32400 s * 1000 gives -32400000.
  EXPECT_EQ(-32400000, Palimor::PLSystemClass::LocalDateToMillis(epoch, bias));
  // The script's clock in that zone still reads UTC milliseconds.
  const int64_t before = MillisNow();
  const std::string text = Run("result = System.currentTimeMillis();");
  const int64_t after = MillisNow();
  const int64_t value = std::atoll(text.c_str());
  // One second of slack on either side absorbs differences between the two clocks, yet is far
  // below the 32400000 ms that a forgotten zone shift would add.
  EXPECT_GE(value, before - 1000) << text;
  EXPECT_LE(value, after + 1000) << text;
}

TEST_F(PLSystemClassTest, TraceFormatsItsArguments) {
  ZorvikTest::TraceCapture capture;
  Run("System.trace('%d-%s', 5, 'x'); System.trace();");
  EXPECT_TRUE(capture.Contains("5-x")) << capture.All();
  // The call without arguments must leave no entry, so the formatted text is the only one.
  EXPECT_EQ(1u, capture.Texts().size());
}

TEST_F(PLSystemClassTest, EvalSeesTheCurrentScope) {
  EXPECT_EQ("7", Run("var a = 3; result = System.eval('a + 4');"));
  // Text that does not parse gives a plain null with no exception, unlike the failing expression
  // below.
  EXPECT_EQ("null", Again("result = System.eval('(1 +');"));
  // The expression's exception stays pending.
  EXPECT_EQ('!', Again("result = System.eval('x.y');")[0]);
}

TEST_F(PLSystemClassTest, EnvironmentLanguageAndConstants) {
  ZorvikTest::ScopedEnv path("PATH", "/usr/bin:/bin");
  EXPECT_EQ("/usr/bin:/bin", Run("result = System.getEnvironmentVariables().get('PATH');"));
  EXPECT_EQ("HashMap<String>", Again("result = System.getEnvironmentVariables().getClass().getName();"));
  // The language is a process-wide global, so it is put back at the end. The EXPECT checks in
  // between do not return on failure, which keeps the restore reachable.
  SSystem::LanguageType saved = SSystem::g_languageTarget;
  SSystem::g_languageTarget = SSystem::LANGUAGE_JAPANESE;
  EXPECT_EQ("jp", Again("result = System.currentLanguageType();"));
  SSystem::g_languageTarget = SSystem::LANGUAGE_ENGLISH;
  EXPECT_EQ("en", Again("result = System.currentLanguageType();"));
  SSystem::g_languageTarget = saved;
  EXPECT_EQ("1,2,16,1,2,jp,en",
            Again("result = System.shellOpenSync + ',' + System.shellExeSync + ',' + System.shellNoConsole + ',' + "
                "System.shellResultSuccess + ',' + System.shellResultExitCode + ',' + System.languageSigJapanese + "
                "',' + System.languageSigEnglish;"));
  EXPECT_EQ("0,0", Again("var r = new System.ShellResult(); result = r.nFlags + ',' + r.nExitCode;"));
}

constexpr const char* kExitSeven =
    "var r = new System.ShellResult(); "
    "result = System.shellOpenFile('-c \\'exit 7\\'', '/bin/sh', null, System.shellExeSync, r) + ',' + "
    "r.nFlags + ',' + r.nExitCode;";

TEST_F(PLSystemClassTest, ShellRunsProgramsOnlyWhereThePolicyAllows) {
  std::string source = kExitSeven;
  // The flags are shellResultSuccess (1) plus shellResultExitCode (2), hence 3, and 7 is the
  // shell's own exit code.
  EXPECT_EQ("true,3,7", Run(source));
  TearDown();
  SetUp();
  machine->SetPolicy(SSystem::SScriptPolicy::ForDocument(u"/tmp", nullptr));
  // A refused call leaves the result object at its initial zeros.
  EXPECT_EQ("false,0,0", Run(source));
  EXPECT_EQ("false,0,0", Again("r = new System.ShellResult(); "
                             "result = System.shellOpenFile('/no/such/program') + ',' + r.nFlags + ',' + "
                             "r.nExitCode;"));
}

// A wait for a program's exit ends when the script thread is asked to stop.
TEST_F(PLSystemClassTest, ShellWaitEndsOnAStopRequest) {
  Palimor::PLObject* member = ClassNamed(u"System")->GetMember(context, u"shellOpenFile");
  ASSERT_NE(nullptr, member);
  auto* function = static_cast<Palimor::PLFunctionObject*>(member);
  // The 2 is shellExeSync, which asks the call to wait for the program's exit.
  Palimor::PLObject* args[] = {context->NewString(u"20"), context->NewString(u"/bin/sleep"), nullptr,
                               context->NewInteger(2, Palimor::integerInt64)};
  // Requested before the call, so the wait meets a stop that is already pending and needs no
  // second thread.
  context->RequestStop();
  auto start = std::chrono::steady_clock::now();
  Palimor::PLObject* result = context->CallPrototype(function->GetPrototype(0), nullptr, args, 4, true);
  auto elapsed = std::chrono::steady_clock::now() - start;
  context->ClearControlState();
  EXPECT_EQ("false", TextOf(result));
  // The program sleeps for 20 seconds, so a call that waited for its exit would miss this limit.
  EXPECT_LT(elapsed, std::chrono::seconds(10));
  // The call does not take over its arguments; they remain the test's to release.
  for (Palimor::PLObject* argument : args) {
    context->ReleaseObject(argument);
  }
  context->ReleaseObject(member);
}

// The environment's paths change only inside what the policy allows.
TEST_F(PLSystemClassTest, PathsStayInsideThePolicy) {
  ZorvikTest::TempDirectory document;
  ZorvikTest::TempDirectory outside;
  auto* environment = new SSystem::SEnvironment;
  ASSERT_TRUE(SSystem::SEnvironmentInterface::SetDefault(environment));
  // Starts with the permission off, so that finding it on later proves the script's call had an
  // effect.
  environment->AcceptAllFileForWriting(false);
  const std::string inside = document.Path();
  const std::string elsewhere = outside.Path();
  EXPECT_EQ("true,true,true,true",
            Run("result = System.addReadableFilePath('" + elsewhere + "', 'a') + ',' + "
                "System.setWritableFilePath('" + elsewhere + "') + ',' + System.enableToWriteAllFilePath(true) + "
                "',' + System.removeReadableFilePath('a');"));
  EXPECT_TRUE(environment->CanOpenAllFileForWriting());
  environment->AcceptAllFileForWriting(false);
  SSystem::SString folder = ZorvikTest::Utf16(inside);
  machine->SetPolicy(SSystem::SScriptPolicy::ForDocument(folder.GetString(), folder.GetString()));
  // The third path begins with the permitted folder's name but climbs out through "..", so a mere
  // prefix comparison would wrongly accept it. Giving up the general write permission is allowed
  // even under the policy; only asking for it is refused.
  EXPECT_EQ("false,false,false,false,true,true",
            Again("result = System.enableToWriteAllFilePath(true) + ',' + System.setWritableFilePath('" + elsewhere +
                "') + ',' + System.addReadableFilePath('" + inside + "/../" + "', 'b') + ',' + "
                "System.addReadableStorageFile('" + elsewhere + "/x.arc') + ',' + "
                "System.addReadableFilePath('" + inside + "', 'c') + ',' + System.enableToWriteAllFilePath(false);"));
  EXPECT_FALSE(environment->CanOpenAllFileForWriting());
  // A negative index means that no opener has that id: the refused path was not registered, while
  // the accepted one was.
  EXPECT_LT(environment->FindOpener(u"b"), 0);
  EXPECT_GE(environment->FindOpener(u"c"), 0);
  EXPECT_EQ("true", Again("result = System.removeReadableFilePath('no such id');"));
  // The default must be cleared before the object is deleted, or it would point to freed memory.
  SSystem::SEnvironmentInterface::ClearDefault(environment);
  delete environment;
  // The folder accepted above is refused here, since the environment that would hold it is gone.
  EXPECT_EQ("false", Again("result = System.addReadableFilePath('" + inside + "');"));
}

TEST_F(PLSystemClassTest, SerializationPairs) {
  // A map that contains itself serializes to empty text, which the brackets make visible; the
  // script then sets self to null to break the reference cycle. Input that cannot be restored,
  // such as a Thread element or text that is not XML, gives null. The object of class P must come
  // back with the assigned 4, not the initial 1.
  const Row rows[] = {
      {"result = System.serializeToXML(null);", "<null/>"},
      {"result = System.serializeToXML(5);", "<Integer int64=\"5\" type=\"7\"/>"},
      {"result = System.restoreFromXML(System.serializeToXML(null));", "null"},
      {"var m = {a: 1, b: [1, 'x'], c: {d: 2.5}}; result = System.restoreFromXML(System.serializeToXML(m));",
       "{a:1,b:[1,\"x\"],c:{d:2.5,},}"},
      {"var m = {a: 1, b: [1, 'x']}; result = System.restoreObject(System.serializeObject(m));",
       "{a:1,b:[1,\"x\"],}"},
      {"class P { var x = 1; } var p = new P(); p.x = 4; result = System.restoreObject(System.serializeObject(p)).x;",
       "4"},
      {"result = System.restoreObject(System.serializeObject(null));", "null"},
      {"var m = {}; m.self = m; result = '[' + System.serializeToXML(m) + ']'; m.self = null;", "[]"},
      {"result = System.restoreFromXML('<HashMap count=\\'1\\'><member id=\\'k\\'><Pointer><String>v</String>"
       "</Pointer></member></HashMap>');",
       "{k:\"v\",}"},
      {"result = System.restoreFromXML('<Thread/>');", "null"},
      {"result = System.restoreFromXML('not xml');", "null"},
  };
  RunRows(rows, std::size(rows));
  // Null without an exception.
  EXPECT_EQ("raised: ",
            CallDirectly(u"System", u"restoreObject", nullptr, {context->NewInteger(5, Palimor::integerInt64)}));
}

}  // namespace SystemClassTest
