// The privileged write client and its helper, started directly on a
// temporary root: what the client writes is on the disk, paths that would
// leave the root are refused, and a helper that never answers is ended at
// the handshake's deadline.
#include "common/system/zgl_privilege_write_client.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/string_conversions.h"
#include "support/temp_directory.h"

namespace {

using ZorvikGL::ZGLPrivilegeWriteClient;
using ZorvikTest::Utf16;

// Runs the real helper program on a temporary root and drives it through the client, then looks at
// the disk with ordinary file calls, so that the client's own answers are not the only evidence.
// The fixture puts the root beside a second directory, which lets a path such as "../outside" lead
// to a place that exists. Each test starts its own client, and Start must succeed before files can
// be opened. Failed starts are checked for the result and, for the silent helper, for processes
// left behind.
std::string PrivilegeWriteRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The processes of this one named name (zombies too).
int PrivilegeWriteChildren(const std::string& name) {
  int count = 0;
  for (const auto& item : std::filesystem::directory_iterator("/proc")) {
    // The stat line begins with the process id, the name in parentheses, the state and the
    // parent's id. Entries without such a line, or of a process that has just ended, fail to parse
    // and are not counted. Reading by words only suits names without spaces.
    std::ifstream in(item.path() / "stat");
    std::string pid, command, state;
    long parent = 0;
    if (in >> pid >> command >> state >> parent && parent == getpid() && command == "(" + name + ")") {
      ++count;
    }
  }
  return count;
}

class PrivilegeWriteClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resolves links in the temporary path first, so absolute paths built from m_root name the
    // real directory.
    m_root = std::filesystem::canonical(m_temp.Path()).string() + "/root";
    m_outside = std::filesystem::canonical(m_temp.Path()).string() + "/outside";
    std::filesystem::create_directories(m_root);
    std::filesystem::create_directories(m_outside);
  }
  std::u16string CommandLine() const {
    // The quotes keep each path one argument even if it contains spaces.
    const std::string line = std::string("\"") + ZORVIK_PRIVWRITE_PATH + "\" --root \"" + m_root + "\"";
    return std::u16string(Utf16(line).GetString());
  }

  ZorvikTest::TempDirectory m_temp;
  std::string m_root;
  std::string m_outside;
};

TEST_F(PrivilegeWriteClientTest, FilesWrittenThroughTheHelperMatchTheDisk) {
  ZGLPrivilegeWriteClient client;
  EXPECT_EQ(client.OpenFile(u"x", 0x85), nullptr) << "not started";
  ASSERT_EQ(client.Start(CommandLine().c_str()), 0);
  EXPECT_TRUE(client.IsConnected());
  const int pid = client.GetProcessId();
  // A second Start reports 1 and leaves the running helper in place; the unchanged process id
  // shows it.
  EXPECT_EQ(client.Start(CommandLine().c_str()), 1) << "already connected";
  EXPECT_EQ(client.GetProcessId(), pid);

  // An absolute path below the root is accepted, the backslash separates directories like the
  // slash, and the missing directories a and b are created.
  std::unique_ptr<ZGLPrivilegeWriteClient::File> file(client.OpenFile(Utf16(m_root + "/a\\b/c.bin"), 0x85));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Write("0123456789", 10), 10u);
  EXPECT_EQ(file->GetLength(), 10u);
  EXPECT_EQ(file->GetPosition(), 10u);
  // From here: back to 4, "ab" makes 0123ab6789 and leaves the position at 6. One before the end
  // is 9, three back from there is 6, and cutting at 6 leaves "0123ab".
  EXPECT_EQ(file->Seek(4, 0), 4u);
  EXPECT_EQ(file->Write("ab", 2), 2u);
  EXPECT_EQ(file->Seek(-1, 2), 9u);
  EXPECT_EQ(file->Seek(-3, 1), 6u);
  EXPECT_EQ(file->SetEndOfFile(), 0);
  EXPECT_EQ(file->GetLength(), 6u);
  char buffer[4];
  EXPECT_EQ(file->Read(buffer, 4), 0u) << "write-only";
  // A piece larger than one request goes in several.
  const std::string big(3 << 20, 'z');
  std::unique_ptr<ZGLPrivilegeWriteClient::File> large(client.OpenFile(u"big.bin", 0x85));
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(large->Write(big.data(), static_cast<unsigned>(big.size())), big.size());
  // Both files are released before the disk is read, and before client.Close() ends the helper.
  file.reset();
  large.reset();
  EXPECT_EQ(PrivilegeWriteRead(m_root + "/a/b/c.bin"), "0123ab");
  EXPECT_EQ(PrivilegeWriteRead(m_root + "/big.bin"), big);

  // The unnamed stream closes at the end of the statement, so "old" is on the disk before the
  // rename.
  std::ofstream(m_root + "/old.bin") << "old";
  EXPECT_EQ(client.RenameFile(u"a/b/c.bin", u"old.bin"), 0) << "replaces";
  EXPECT_EQ(PrivilegeWriteRead(m_root + "/old.bin"), "0123ab");
  EXPECT_FALSE(std::filesystem::exists(m_root + "/a/b/c.bin"));
  EXPECT_EQ(client.RemoveFile(Utf16(m_root + "/old.bin")), 0);
  EXPECT_FALSE(std::filesystem::exists(m_root + "/old.bin"));
  EXPECT_NE(client.RemoveFile(u"old.bin"), 0) << "gone already";

  client.Close();
  EXPECT_FALSE(client.IsConnected());
  // Signal 0 sends nothing and only asks whether the process exists. A zombie would still count as
  // existing, so the failure shows that it was waited for as well.
  EXPECT_NE(kill(pid, 0), 0) << "ended and reaped";
  EXPECT_EQ(client.OpenFile(u"x", 0x85), nullptr);
}

TEST_F(PrivilegeWriteClientTest, PathsThatWouldLeaveTheRootAreRefused) {
  std::ofstream(m_outside + "/keep.txt") << "keep";
  // A path through this link looks as if it stayed below the root, but its target lies outside.
  std::filesystem::create_directory_symlink(m_outside, m_root + "/link");
  std::filesystem::create_symlink(m_outside + "/keep.txt", m_root + "/file-link");
  std::filesystem::create_directories(m_root + "/inner");
  ZGLPrivilegeWriteClient client;
  ASSERT_EQ(client.Start(CommandLine().c_str()), 0);
  const std::string refused[] = {
      "../outside/new.txt", "inner/../../outside/new.txt", m_outside + "/new.txt", m_root + "/../outside/new.txt",
      "link/new.txt",       "link/keep.txt",               "",                   m_root,
      "/etc/passwd",
  };
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    EXPECT_EQ(client.OpenFile(Utf16(path), 0x85), nullptr);
    EXPECT_NE(client.RemoveFile(Utf16(path)), 0);
    // The directory inner exists, so a missing source cannot be the reason for the failure.
    EXPECT_NE(client.RenameFile(u"inner", Utf16(path)), 0);
  }
  EXPECT_TRUE(client.IsConnected()) << "a refusal keeps the connection";
  // A link to a file outside is never written through; removing its name
  // removes only the link.
  EXPECT_EQ(client.OpenFile(u"file-link", 0x85), nullptr);
  EXPECT_EQ(client.RemoveFile(u"file-link"), 0);
  // is_symlink looks at the link itself, where exists would follow it to the target.
  EXPECT_FALSE(std::filesystem::is_symlink(m_root + "/file-link"));
  EXPECT_EQ(PrivilegeWriteRead(m_outside + "/keep.txt"), "keep");
  // Only keep.txt is there: none of the refused opens or renames left a new.txt behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_outside), {}), 1);
}

TEST_F(PrivilegeWriteClientTest, HelpersThatNeverAnswerOrDoNotStartFail) {
  // "sleep" reads nothing and never answers: ended at the deadline.
  ZGLPrivilegeWriteClient silent;
  // Bounds the wait, since the child would otherwise sleep for ten minutes.
  silent.SetHandshakeTimeout(1000);
  EXPECT_EQ(silent.Start(u"sleep 600"), 1);
  EXPECT_FALSE(silent.IsConnected());
  EXPECT_EQ(silent.GetProcessId(), 0);
  // Zombies are counted too, so zero means that the child was both ended and waited for.
  EXPECT_EQ(PrivilegeWriteChildren("sleep"), 0) << "ended and reaped";
  // One that ends at once, and one that answers something else.
  ZGLPrivilegeWriteClient ending;
  EXPECT_EQ(ending.Start(u"true"), 1);
  ZGLPrivilegeWriteClient wrong;
  wrong.SetHandshakeTimeout(5000);
  EXPECT_EQ(wrong.Start(u"printf \"\\010\\0\\0\\0\\0\\0\\0\\0\\1\\2\\3\\4\""), 1);
  ZGLPrivilegeWriteClient missing;
  EXPECT_EQ(missing.Start(u"/nonexistent/zorvik-privwrite --root /"), 1);
  EXPECT_EQ(missing.Start(u""), 1);
  // A helper without a root refuses to run.
  ZGLPrivilegeWriteClient rootless;
  // The command line is the program's path alone, without --root.
  EXPECT_EQ(rootless.Start(Utf16(ZORVIK_PRIVWRITE_PATH)), 1);
}

}  // namespace
