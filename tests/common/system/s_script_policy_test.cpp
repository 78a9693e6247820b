// The script policy: a document's scripts reach their folder and nothing
// else, whatever spelling of a path they try, and narrowing never widens.
#include "common/system/s_script_policy.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "common/system/s_initialize.h"
#include "support/string_conversions.h"
#include "support/temp_directory.h"
#include "support/trace_capture.h"

namespace {

using SSystem::SScriptPolicy;
using ZorvikTest::TempDirectory;

// Checks the policy that decides which paths, programs and network access a document's scripts
// get. The fixture builds a real folder tree, with links that lead out of it, and derives a policy
// from the document folder and its writable subfolder. The tests ask about paths in that tree,
// compare with the policy that allows everything and the one that allows nothing, and intersect
// policies with Narrow. The May methods answer a question, while the Check methods also trace a
// refusal.
std::u16string U16(const std::string& text) { return ZorvikTest::Text(ZorvikTest::Utf16(text)); }

// A document folder with a writable folder inside it, a secret beside it and
// links that lead out.
class ScriptPolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Paired with Finalize in TearDown, so the library is running while the policy is built and
    // questioned.
    SSystem::Initialize();
    // The temporary path may itself contain links. Some tests compare the policy's resolved
    // folders with m_root as text, so m_root has to be resolved too.
    char* real = realpath(m_scratch.Path().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    m_root = real;
    // With a null buffer realpath allocates its result, which is the caller's to free once it has
    // been copied.
    free(real);
    // A parent comes before its child, as mkdir creates one level at a time.
    for (const char* folder : {"/doc", "/doc/save", "/other"}) {
      ASSERT_EQ(mkdir((m_root + folder).c_str(), 0777), 0);
    }
    std::ofstream(m_root + "/doc/page.txt") << "page";
    std::ofstream(m_root + "/secret.txt") << "secret";
    // A relative target counts from the folder that holds the link, so this one leads to
    // secret.txt beside the document folder.
    ASSERT_EQ(symlink("../secret.txt", (m_root + "/doc/link-out").c_str()), 0);
    // Leads to the root of the tree, so a path through it can leave the document folder or come
    // back into it.
    ASSERT_EQ(symlink("..", (m_root + "/doc/up").c_str()), 0);
    // Two levels up from doc/save is the root, so the target is other/new.txt, which does not
    // exist. Writing through the link would create it there.
    ASSERT_EQ(symlink("../../other/new.txt", (m_root + "/doc/save/dangling").c_str()), 0);
    // Comes last, when the folders it is given exist on disk.
    m_document = SScriptPolicy::ForDocument(U16(m_root + "/doc").c_str(), U16(m_root + "/doc/save").c_str());
  }
  void TearDown() override { SSystem::Finalize(); }

  std::u16string Path(const std::string& relative) const { return U16(m_root + relative); }

  TempDirectory m_scratch;
  std::string m_root;
  // Members are built before SetUp has made the tree, so this starts with no permissions and is
  // replaced there. A default-constructed policy would allow everything.
  SScriptPolicy m_document = SScriptPolicy::Nothing();
};

TEST_F(ScriptPolicyTest, DocumentReadsOnlyInsideItsFolder) {
  // Paths are judged by where they lead. "/doc/up/secret.txt" goes through the link to the root
  // and ends outside, while "/doc/up/doc/page.txt" takes the same link and ends inside again. A
  // file need not exist: "/doc/save/new.txt" is readable by its place alone. Backslashes separate
  // names just as slashes do.
  const struct {
    const char* path;
    bool readable;
  } cases[] = {
      {"/doc", true},
      {"/doc/page.txt", true},
      {"/doc/missing/../page.txt", true},
      {"/doc/save/new.txt", true},
      {"/doc/../secret.txt", false},
      {"/doc/./../secret.txt", false},
      {"\\doc\\..\\secret.txt", false},
      {"/doc/link-out", false},
      {"/doc/up/secret.txt", false},
      {"/doc/up/doc/page.txt", true},
      // A sibling whose name begins with the folder's is no part of it.
      {"/docx", false},
      {"/secret.txt", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(m_document.MayRead(Path(c.path).c_str()), c.readable) << c.path;
  }
  EXPECT_FALSE(m_document.MayRead(u"/etc/passwd"));
  EXPECT_FALSE(m_document.MayRead(u""));
  EXPECT_FALSE(m_document.MayRead(nullptr));
  EXPECT_FALSE(m_document.MayReadEverywhere());
}

TEST_F(ScriptPolicyTest, DocumentWritesOnlyInsideItsWritableFolder) {
  // Being readable does not make a path writable: page.txt lies in the document folder but outside
  // the writable one. Neither "sub" nor the file in it exists, yet "/doc/save/sub/deeper.txt" is
  // granted, because it would be created inside.
  const struct {
    const char* path;
    bool writable;
  } cases[] = {
      {"/doc/save", true},
      {"/doc/save/new.txt", true},
      {"/doc/save/sub/deeper.txt", true},
      {"/doc/page.txt", false},
      {"/doc/save/../page.txt", false},
      {"\\doc\\save\\..\\page.txt", false},
      // The link is inside, the file it would create is not.
      {"/doc/save/dangling", false},
      {"/other/new.txt", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(m_document.MayWrite(Path(c.path).c_str()), c.writable) << c.path;
  }
  EXPECT_FALSE(m_document.MayWriteEverywhere());
  // Giving a document its folders grants neither programs nor network; these have setters of their
  // own.
  EXPECT_FALSE(m_document.MayStartPrograms());
  EXPECT_FALSE(m_document.MayUseNetwork());
}

TEST_F(ScriptPolicyTest, SchemesFollowTheirPlace) {
  EXPECT_TRUE(m_document.MayRead((u"file://" + Path("/doc/page.txt")).c_str()));
  EXPECT_FALSE(m_document.MayRead((u"file://" + Path("/secret.txt")).c_str()));
  // The scheme is recognised without case.
  EXPECT_TRUE(m_document.MayWrite((u"FILE://" + Path("/doc/save/x")).c_str()));
  EXPECT_FALSE(m_document.MayRead((u"fragments://" + Path("/secret.txt")).c_str()));
  // Schemes that name no place in the document's folder are refused, an unknown one included.
  EXPECT_FALSE(m_document.MayRead(u"http://127.0.0.1/x"));
  EXPECT_FALSE(m_document.MayRead(u"assets://x"));
  EXPECT_FALSE(m_document.MayRead(u"unknown://x"));
  // A default-constructed policy is the one that allows everything, unlike the result of
  // Nothing().
  const SScriptPolicy standalone;
  EXPECT_TRUE(standalone.MayRead(u"https://127.0.0.1/x"));
  EXPECT_TRUE(standalone.MayRead(u"assets://x"));
  EXPECT_TRUE(standalone.MayWrite(u"assets://x"));
}

TEST_F(ScriptPolicyTest, StandaloneAllowsEverything) {
  const SScriptPolicy standalone;
  EXPECT_TRUE(standalone.MayStartPrograms());
  EXPECT_TRUE(standalone.MayUseNetwork());
  EXPECT_TRUE(standalone.MayWriteEverywhere());
  EXPECT_TRUE(standalone.MayReadEverywhere());
  for (const char* path : {"/secret.txt", "/doc/link-out", "/other/new.txt"}) {
    EXPECT_TRUE(standalone.MayRead(Path(path).c_str())) << path;
    EXPECT_TRUE(standalone.MayWrite(Path(path).c_str())) << path;
  }
  EXPECT_TRUE(standalone.MayRead(u"relative/name"));
  const SScriptPolicy nothing = SScriptPolicy::Nothing();
  EXPECT_FALSE(nothing.MayRead(Path("/doc/page.txt").c_str()));
  EXPECT_FALSE(nothing.MayWrite(Path("/doc/save/x").c_str()));
  EXPECT_FALSE(nothing.MayRead(u"assets://x"));
}

// Every permission of a narrowed policy was granted by both sides, in both
// orders, and narrowing again with a wider policy changes nothing.
TEST_F(ScriptPolicyTest, NarrowNeverWidens) {
  // Overlaps the document's policy in part: it adds network and programs, shares doc/save for
  // reading, reads a folder the document cannot and writes nowhere.
  SScriptPolicy other = SScriptPolicy::Nothing();
  other.SetUseNetwork(true);
  other.SetStartPrograms(true);
  other.AddReadableFolder(Path("/doc/save").c_str());
  other.AddReadableFolder(Path("/other").c_str());
  other.SetWritableFolder(nullptr);
  const SScriptPolicy standalone;
  const SScriptPolicy* policies[] = {&standalone, &m_document, &other};
  const char* paths[] = {"/doc/page.txt", "/doc/save/new.txt", "/other/new.txt", "/secret.txt", "/doc/link-out"};
  // Goes through all nine pairs, which covers both orders and a policy narrowed by itself.
  for (const SScriptPolicy* a : policies) {
    for (const SScriptPolicy* b : policies) {
      // Narrow changes the object it is called on, so it works on a copy and the originals stay
      // fit for comparison.
      SScriptPolicy both = *a;
      both.Narrow(*b);
      EXPECT_EQ(both.MayStartPrograms(), a->MayStartPrograms() && b->MayStartPrograms());
      EXPECT_EQ(both.MayUseNetwork(), a->MayUseNetwork() && b->MayUseNetwork());
      EXPECT_EQ(both.MayWriteEverywhere(), a->MayWriteEverywhere() && b->MayWriteEverywhere());
      for (const char* relative : paths) {
        const std::u16string path = Path(relative);
        // For the document and the other policy, page.txt is true && false and so refused, while
        // doc/save/new.txt is true && true and stays readable.
        EXPECT_EQ(both.MayRead(path.c_str()), a->MayRead(path.c_str()) && b->MayRead(path.c_str())) << relative;
        EXPECT_EQ(both.MayWrite(path.c_str()), a->MayWrite(path.c_str()) && b->MayWrite(path.c_str()))
            << relative;
      }
      SScriptPolicy again = both;
      again.Narrow(standalone);
      // Compares the folders themselves, so a list that grew or was rewritten would fail even if
      // it gave the same answers.
      EXPECT_EQ(again.GetReadableFolders(), both.GetReadableFolders());
      EXPECT_EQ(again.GetWritableFolder(), both.GetWritableFolder());
    }
  }
  // The document narrowed by a policy that writes nowhere and reads its
  // writable folder keeps that folder for reading only.
  SScriptPolicy narrowed = m_document;
  narrowed.Narrow(other);
  // Of doc against doc/save and other, the common part is the inner folder doc/save, listed once.
  // The other policy has no writable folder, so none remains.
  EXPECT_EQ(narrowed.GetReadableFolders(), std::vector<std::string>{m_root + "/doc/save"});
  EXPECT_EQ(narrowed.GetWritableFolder(), "");
}

TEST_F(ScriptPolicyTest, RefusalsTraceTheOperationAndThePath) {
  ZorvikTest::TraceCapture trace;
  EXPECT_FALSE(m_document.CheckPath(Path("/secret.txt").c_str(), false, "File::NewOpen"));
  EXPECT_TRUE(trace.Contains("File::NewOpen"));
  EXPECT_TRUE(trace.Contains(m_root + "/secret.txt"));
  // The second argument asks for writing: page.txt may be read, so it is the write that is refused
  // and named in the trace.
  EXPECT_FALSE(m_document.CheckPath(Path("/doc/page.txt").c_str(), true, "File::RemoveFile"));
  EXPECT_TRUE(trace.Contains("writing at File::RemoveFile"));
  EXPECT_FALSE(m_document.CheckNetwork("Socket::Create"));
  EXPECT_FALSE(m_document.CheckPrograms("SSystem::OpenShellFile"));
  EXPECT_FALSE(m_document.CheckWriteEverywhere("Environment::AcceptAllFileForWriting"));
  // Five refused checks leave five texts, one for each.
  EXPECT_EQ(trace.Texts().size(), 5u);
  // Drops those texts, so the emptiness check below speaks for the granted calls alone.
  trace.Clear();
  EXPECT_TRUE(m_document.CheckPath(Path("/doc/page.txt").c_str(), false, "File::NewOpen"));
  EXPECT_TRUE(SScriptPolicy().CheckNetwork("Socket::Create"));
  EXPECT_TRUE(trace.Texts().empty());
}

// A folder that cannot be resolved is no folder: nothing is granted for it.
TEST_F(ScriptPolicyTest, UnresolvableFoldersGrantNothing) {
  // The links point at each other, so following them never reaches a folder. A link can be made
  // before its target exists, so their order does not matter.
  ASSERT_EQ(symlink("loop-b", (m_root + "/loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", (m_root + "/loop-b").c_str()), 0);
  SScriptPolicy policy = SScriptPolicy::Nothing();
  EXPECT_FALSE(policy.AddReadableFolder(Path("/loop-a").c_str()));
  EXPECT_FALSE(policy.AddReadableFolder(nullptr));
  // A path below the loop fails as well, since the part leading to it cannot be resolved.
  EXPECT_FALSE(policy.SetWritableFolder(Path("/loop-a/x").c_str()));
  // The failed calls must leave the policy as it was, not just report false.
  EXPECT_TRUE(policy.GetReadableFolders().empty());
  EXPECT_TRUE(policy.GetWritableFolder().empty());
}

}  // namespace
