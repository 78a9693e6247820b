// The machine's policy over "File", the streams and "RandomAccessFile": with a
// document's policy, writes, deletions, renames and directories outside the
// writable folder and reads outside the readable one are refused with the
// member's plain failure and leave the disk as it was; writing everywhere
// lifts the write rule, and a script cannot widen its host's policy.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "common/system/s_script_policy.h"
#include "pl_stream_test_support.h"
#include "support/string_conversions.h"

namespace {

class PLFilePolicyTest : public PalimorTest::StreamClassTest {
 protected:
  void SetUp() override {
    StreamClassTest::SetUp();
    mkdir((folder / "read").c_str(), 0755);
    mkdir((folder / "write").c_str(), 0755);
    mkdir((folder / "outside").c_str(), 0755);
    WriteFile("read/r.txt", "read me");
    WriteFile("outside/o.txt", "keep me");
    machine->SetPolicy(SSystem::SScriptPolicy::ForDocument(ZorvikTest::Utf16(folder / "read").GetString(),
                                                           ZorvikTest::Utf16(folder / "write").GetString()));
  }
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
    EXPECT_EQ("keep me", ReadFile("outside/o.txt"));
    EXPECT_EQ("read me", ReadFile("read/r.txt"));
    EXPECT_FALSE(Exists("outside/new.txt") || Exists("outside/a") || Exists("outside/c") || Exists("outside/w.txt") ||
                 Exists("write/o.txt"));
  }
}

TEST_F(PLFilePolicyTest, WritingEverywhereLiftsTheWriteRule) {
  SSystem::SScriptPolicy policy = SSystem::SScriptPolicy::ForDocument(
      ZorvikTest::Utf16(folder / "read").GetString(), ZorvikTest::Utf16(folder / "write").GetString());
  policy.SetWriteEverywhere(true);
  machine->SetPolicy(policy);
  EXPECT_EQ("true", RunIn("var o = new OutputStream('$D/outside/new.txt'); o.writeInt(1); o.close();"
                          "result = new File('$D/outside/new.txt').mkdirs() == false && new File('$D/outside/d').mkdir();"));
  EXPECT_TRUE(Exists("outside/new.txt"));
  EXPECT_TRUE(Exists("outside/d"));
}

}  // namespace
