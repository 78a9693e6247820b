// The machine's policy over "File", the streams and "RandomAccessFile": with a
// document's policy, writes, deletions, renames and directories outside the
// writable folder and reads outside the readable one are refused with the
// member's plain failure and leave the disk as it was; writing everywhere
// lifts the write rule, and a script cannot widen its host's policy. A
// path's state outside the readable folders reads as a missing file's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "common/system/s_environment.h"
#include "common/system/s_script_policy.h"
#include "pl_stream_test_support.h"
#include "support/string_conversions.h"

namespace {

// Builds three folders, one readable, one writable and one outside both, and lets scripts try to
// cross the borders between them. SetUp installs the document policy on the machine, so a test
// that repeats TearDown and SetUp gets the policy and the two sample files back for every row.
// Outcomes are checked twice, by what the script is told and by what the C++ side then finds on
// the disk, because a refusal that still created or changed a file would be a failure. An expected
// text with a leading "!" is an error message.
class PLFilePolicyTest : public PalimorTest::StreamClassTest {
 protected:
  void SetUp() override {
    // The base comes first because the policy below is set on the machine it provides.
    StreamClassTest::SetUp();
    // The results of mkdir go unchecked, since a repeated SetUp may find the folders already
    // there.
    mkdir((folder / "read").c_str(), 0755);
    mkdir((folder / "write").c_str(), 0755);
    mkdir((folder / "outside").c_str(), 0755);
    WriteFile("read/r.txt", "read me");
    WriteFile("outside/o.txt", "keep me");
    // The first folder may be read and the second written; outside is named in neither.
    machine->SetPolicy(SSystem::SScriptPolicy::ForDocument(ZorvikTest::Utf16(folder / "read").GetString(),
                                                           ZorvikTest::Utf16(folder / "write").GetString()));
  }
  // Asks the file system directly, past the policy under test, and answers true for files and
  // directories alike.
  bool Exists(const std::string& name) const {
    struct stat status;
    return stat((folder / name).c_str(), &status) == 0;
  }
};

TEST_F(PLFilePolicyTest, RefusalsLeaveTheDiskUnchanged) {
  struct Case {
    const char* source;
    const char* expected;
  };
  // The mode decides as well as the path: read/r.txt opens with 'r' but not with 'rw'. A rename
  // needs both of its ends to be writable, so it is refused from outside into write and from write
  // to outside. The listing of read has 3 entries, r.txt with "." and "..". Writing
  // write/sub/w.txt creates the missing sub folder, and reading it back shows that the writable
  // folder can be read too.
  const Case cases[] = {
      {"new OutputStream('$D/outside/new.txt');", "!$D/outside/new.txt ファイルを開けませんでした"},
      {"try { new OutputStream('$D/outside/o.txt', true); } catch (FileNotFoundException e) { result = 'fnf'; }", "fnf"},
      {"new InputStream('$D/outside/o.txt');", "!$D/outside/o.txt ファイルを開けませんでした"},
      {"new RandomAccessFile('$D/outside/new.txt', 'rw');", "!$D/outside/new.txt ファイルを開けませんでした"},
      {"new RandomAccessFile('$D/outside/o.txt', 'r');", "!$D/outside/o.txt ファイルを開けませんでした"},
      {"new RandomAccessFile('$D/read/r.txt', 'rw');", "!$D/read/r.txt ファイルを開けませんでした"},
      {"result = new RandomAccessFile('$D/read/r.txt', 'r').readLine();", "read me"},
      {"result = new File('$D/outside/o.txt').delete();", "false"},
      {"result = new File('$D/read/r.txt').delete();", "false"},
      {"result = new File('$D/outside/o.txt').renameTo(new File('$D/write/o.txt'));", "false"},
      {"var o = new OutputStream('$D/write/w.txt'); o.close();"
       "result = new File('$D/write/w.txt').renameTo(new File('$D/outside/w.txt'));",
       "false"},
      {"result = new File('$D/outside/a/b').mkdirs() + ',' + new File('$D/outside/c').mkdir();", "false,false"},
      {"result = new File('$D/outside').list().length() + ',' + new File('$D/outside').listFiles().length();", "0,0"},
      // Inside the folders everything works.
      {"result = new InputStream('$D/read/r.txt').readLine() + ',' + new File('$D/read').list().length();", "read me,3"},
      {"var o = new OutputStream('$D/write/sub/w.txt'); o.writeInt(3); o.close();"
       "result = new InputStream('$D/write/sub/w.txt').readInt() + ',' + new File('$D/write/sub/w.txt').delete();",
       "3,true"},
      // The script may not widen what its host allowed.
      {"System.enableToWriteAllFilePath(true); new OutputStream('$D/outside/new.txt');",
       "!$D/outside/new.txt ファイルを開けませんでした"},
  };
  for (const Case& each : cases) {
    TearDown();
    SetUp();
    EXPECT_EQ(InFolder(each.expected), RunIn(each.source)) << each.source;
    // Looked at after each row, so that damage is reported with the script that did it and not at
    // the end.
    EXPECT_EQ("keep me", ReadFile("outside/o.txt"));
    EXPECT_EQ("read me", ReadFile("read/r.txt"));
    // Targets a refused call might have left behind: an empty file from an open, the first folder
    // of a mkdirs, or the result of a rename.
    EXPECT_FALSE(Exists("outside/new.txt") || Exists("outside/a") || Exists("outside/c") || Exists("outside/w.txt") ||
                 Exists("write/o.txt"));
  }
}

// What the script may not read it cannot probe either: the state members
// answer as for a missing file outside the folders, and truly inside them.
TEST_F(PLFilePolicyTest, StateOutsideTheReadableFoldersReadsAsMissing) {
  // The last write time of a real file varies, so it is reduced to whether it is above zero.
  const char* members[] = {"exists()", "isFile()", "isDirectory()", "isHidden()", "canRead()",
                           "canWrite()", "canExecute()", "length()", "lastModified() > 0"};
  struct Case {
    const char* path;
    const char* expected;
  };
  // The outside rows must match the missing.txt row in each field, or the difference would tell a
  // script that the path exists. That includes isHidden for .hidden, although the name alone would
  // decide it. The last row proves the members do answer inside the folder, with 7 as the length
  // of "read me".
  const Case cases[] = {
      {"$D/outside/o.txt", "false,false,false,false,false,false,false,0,false"},
      {"$D/outside", "false,false,false,false,false,false,false,0,false"},
      {"$D/outside/.hidden", "false,false,false,false,false,false,false,0,false"},
      {"$D/read/missing.txt", "false,false,false,false,false,false,false,0,false"},
      {"$D/read/r.txt", "true,true,false,false,true,true,false,7,true"},
  };
  WriteFile("outside/.hidden", "x");
  for (const Case& each : cases) {
    // Starting from an empty string makes each + a concatenation, so the answers are joined as
    // text.
    std::string source = "var f = new File('" + std::string(each.path) + "'); result = ''";
    for (const char* member : members) {
      // The parentheses keep the comparison in "lastModified() > 0" together; + binds more tightly
      // and would otherwise take the zero's left side into the text.
      source += std::string(" + (f.") + member + ") + ','";
    }
    // Every member adds a comma after its answer, the last one too, hence the extra comma here.
    EXPECT_EQ(std::string(each.expected) + ",", RunFresh(source + ";")) << each.path;
  }
}

// The host's own environment lets every file be written; the machine's
// policy still holds, whichever way the script tries to widen it.
TEST_F(PLFilePolicyTest, AScriptCannotWidenItsHostsPolicy) {
  auto* environment = new SSystem::SEnvironment;
  ASSERT_TRUE(SSystem::SEnvironmentInterface::SetDefault(environment));
  // Opens the environment as wide as it goes, so that a refusal below can only come from the
  // machine's policy.
  environment->AcceptAllFileForWriting(true);
  // Tries each way a script has here to ask for more access. The path through read/.. starts in
  // the readable folder but ends in outside, so it must be judged by where it leads.
  const std::string widen =
      "result = System.enableToWriteAllFilePath(true) + ',' + System.setWritableFilePath('$D/outside') + ',' +"
      "System.addReadableFilePath('$D/outside', 'a') + ',' + System.addReadableFilePath('$D/read/../outside', 'b') +"
      "',' + System.addReadableStorageFile('$D/outside/o.txt', 'c');";
  EXPECT_EQ("false,false,false,false,false", RunIn(widen));
  // The refused calls must not have changed the host's own setting either.
  EXPECT_TRUE(environment->CanOpenAllFileForWriting());
  for (const char16_t* id : {u"a", u"b", u"c"}) {
    // A negative index means that no opener is registered under the id, so the additions were
    // refused in fact and not just answered with false.
    EXPECT_LT(environment->FindOpener(id), 0);
  }
  // The bare name o.txt could only be found if outside had been added as a place to search. The
  // last attempt joins its calls with ||, so it gives false only when each of them failed.
  const char* attempts[] = {
      "var o = new OutputStream('$D/outside/new.txt'); o.writeInt(1); o.close();",
      "new OutputStream('$D/outside/o.txt', true).writeInt(1);",
      "new RandomAccessFile('$D/outside/o.txt', 'rw').writeInt(1);",
      "new RandomAccessFile('$D/outside/new.txt', 'rw');",
      "result = new InputStream('$D/outside/o.txt').readLine();",
      "result = new InputStream('o.txt').readLine();",
      "result = new File('$D/outside/o.txt').delete() || new File('$D/outside/a/b').mkdirs() ||"
      "new File('$D/outside/o.txt').renameTo(new File('$D/write/o.txt')) || new File('$D/outside').list().length() > 0"
      "|| new File('$D/outside/o.txt').exists();",
  };
  for (const char* attempt : attempts) {
    // The widening calls run again in the same script as the attempt. They set result to a list of
    // five answers, so an attempt that goes through without setting result leaves that list, which
    // the next check does not accept.
    std::string result = RunIn(std::string(widen) + attempt, false);
    // rfind with position 0 can match only at the start, so this tests for the leading "!" of an
    // error.
    EXPECT_TRUE(result.rfind("!", 0) == 0 || result == "false") << attempt << " -> " << result;
    EXPECT_EQ("keep me", ReadFile("outside/o.txt")) << attempt;
    EXPECT_FALSE(Exists("outside/new.txt") || Exists("outside/a") || Exists("write/o.txt")) << attempt;
  }
  // The environment is taken out as the default before it is deleted, so that no dangling pointer
  // stays behind.
  SSystem::SEnvironmentInterface::ClearDefault(environment);
  delete environment;
}

TEST_F(PLFilePolicyTest, WritingEverywhereLiftsTheWriteRule) {
  SSystem::SScriptPolicy policy = SSystem::SScriptPolicy::ForDocument(
      ZorvikTest::Utf16(folder / "read").GetString(), ZorvikTest::Utf16(folder / "write").GetString());
  // The flag is set on the policy before it is handed to the machine, replacing the one from SetUp
  // that has the same two folders.
  policy.SetWriteEverywhere(true);
  machine->SetPolicy(policy);
  // mkdirs has to fail here because a file already holds that name, not because of the policy;
  // mkdir on the free name beside it succeeds.
  EXPECT_EQ("true", RunIn("var o = new OutputStream('$D/outside/new.txt'); o.writeInt(1); o.close();"
                          "result = new File('$D/outside/new.txt').mkdirs() == false && new File('$D/outside/d').mkdir();"));
  // The script's own answer is not enough, so both the file and the folder are looked up on the
  // disk.
  EXPECT_TRUE(Exists("outside/new.txt"));
  EXPECT_TRUE(Exists("outside/d"));
}

}  // namespace
