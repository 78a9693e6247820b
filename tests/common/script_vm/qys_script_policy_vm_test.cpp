// The script policy as a machine's scripts meet it: a machine that runs a
// document's scripts reads inside the document's folder and writes inside
// its writable folder, whatever path spelling the script tries, uses no
// network, cannot switch the environment to writing everywhere and passes
// its limits to the machines it opens; a standalone machine allows it all.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "common/script_vm/qys_environment_natives.h"
#include "common/script_vm/qys_file_natives.h"
#include "common/script_vm/qys_file_object.h"
#include "common/script_vm/qys_zorvik2_vm_object.h"
#include "common/system/s_environment.h"
#include "common/system/s_script_policy.h"
#include "common/system/s_smart_buffer.h"
#include "qys_host_fixture.h"
#include "support/temp_directory.h"
#include "support/trace_capture.h"

namespace {

// Under the document policy kRead is judged against /doc and kCreate against the narrower
// /doc/save, so the same path can pass with one and fail with the other.
constexpr uint64_t kRead = SSystem::modeRead;
constexpr uint64_t kCreate = SSystem::modeCreate | SSystem::modeWrite;

// Each test gets its own tree: /doc with save, page.txt and link-out inside it, and secret.txt and
// /other/keep.txt outside. No policy is set here, so a test that does not call UseDocumentPolicy
// runs with the machine's own default.
class MachinePolicy : public ZorvikTest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // Given nullptr, realpath allocates the result, hence the free below. It also clears root of
    // symbolic links, so a path built from root differs from its resolved form only where a test
    // means it to, as with link-out.
    char* real = realpath(m_scratch.Path().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    root = real;
    free(real);
    // mkdir makes one level at a time, so /doc has to come before /doc/save.
    for (const char* folder : {"/doc", "/doc/save", "/other"}) {
      ASSERT_EQ(mkdir((root + folder).c_str(), 0777), 0);
    }
    std::ofstream(root + "/doc/page.txt") << "page";
    std::ofstream(root + "/secret.txt") << "secret";
    std::ofstream(root + "/other/keep.txt") << "keep";
    // A relative link target is resolved from the link's own folder: ../secret.txt seen from /doc
    // is root/secret.txt. The link's name lies inside the document's folder and its target
    // outside.
    ASSERT_EQ(symlink("../secret.txt", (root + "/doc/link-out").c_str()), 0);
    // Each pair is a native's name and its argument count, which must match the calls in the
    // tests: Socket::Create, for example, takes the object and three more values.
    for (const auto& [name, count] : std::initializer_list<std::pair<const char*, uint32_t>>{
             {"SSystem::File::NewOpen", 2},
             {"SSystem::File::IsExistingFile", 1},
             {"SSystem::File::QueryFileState", 2},
             {"SSystem::File::RemoveFile", 1},
             {"SSystem::File::RenameFile", 2},
             {"SSystem::File::CreateDirectory", 2},
             {"SSystem::File::RemoveDirectory", 1},
             {"SSystem::File::ListFiles", 2},
             {"SSystem::Socket::Create", 4},
             {"SSystem::HttpFile::SetRequest", 3},
             {"SSystem::HttpFile::Connect", 2},
             {"SSystem::Environment::AcceptAllFileForWriting", 1},
             {"SSystem::Environment::CanOpenAllFileForWriting", 1},
             {"object_new", 1}}) {
      Forward(name, count);
    }
    Load();
  }

  void UseDocumentPolicy() {
    // The first folder is the one for reading, the second the one for writing. The SString
    // temporaries live until the end of this statement, so both pointers stay valid during the two
    // calls.
    machine->SetScriptPolicy(SSystem::SScriptPolicy::ForDocument(
        SSystem::SString((root + "/doc").c_str()).GetString(),
        SSystem::SString((root + "/doc/save").c_str()).GetString()));
  }
  uint64_t Path(const std::string& relative) {
    return ScriptText(SSystem::SString((root + relative).c_str()).GetString());
  }
  // object_new takes the number that AddConstructorName gives for the name, not the text itself.
  uint64_t NewObject(const char16_t* name) {
    return Call("object_new", {machine->AddConstructorName(name)});
  }

  std::string root;

 private:
  ZorvikTest::TempDirectory m_scratch;
};

TEST_F(MachinePolicy, DocumentReadsOnlyInsideItsFolder) {
  UseDocumentPolicy();
  ZorvikTest::TraceCapture trace;
  EXPECT_NE(Call("SSystem::File::NewOpen", {Path("/doc/page.txt"), kRead}), 0u);
  // All four spellings lead to the same secret.txt. The last three begin inside /doc, so comparing
  // the start of the raw text with the folder would let them through; the path has to be resolved
  // first, with backslashes taken as separators.
  for (const char* outside :
       {"/secret.txt", "/doc/../secret.txt", "/doc/link-out", "\\doc\\..\\secret.txt"}) {
    EXPECT_EQ(Call("SSystem::File::NewOpen", {Path(outside), kRead}), 0u) << outside;
    EXPECT_EQ(Call("SSystem::File::IsExistingFile", {Path(outside)}), 0u) << outside;
    // The result conventions differ: 0 from the two calls above means no file object and false,
    // while 1 here means failure. The 64-byte block gives the native a valid place for its answer,
    // so the path is what fails.
    EXPECT_EQ(Call("SSystem::File::QueryFileState", {Path(outside), Block(64)}), 1u) << outside;
  }
  EXPECT_TRUE(trace.Contains("script policy refuses reading at StandardVM::OpenFile"));
  EXPECT_TRUE(trace.Contains(root + "/secret.txt"));
  // Script truth is a value with all bits set, not 1.
  EXPECT_EQ(Call("SSystem::File::IsExistingFile", {Path("/doc/page.txt")}), ~uint64_t{0});
  const uint64_t list = StringRecord();
  Call("SSystem::File::ListFiles", {list, Path("/other")});
  EXPECT_EQ(RecordAt(list).length, 0u);
  Call("SSystem::File::ListFiles", {list, Path("/doc")});
  // /doc holds three entries, page.txt, link-out and the folder save, and two of them are listed.
  // A further file added to /doc in SetUp would upset this count.
  EXPECT_EQ(RecordAt(list).length, 2u);
  EXPECT_TRUE(raised.texts.empty()) << "a refusal is an ordinary failure";
}

TEST_F(MachinePolicy, DocumentWritesOnlyInsideItsWritableFolder) {
  UseDocumentPolicy();
  EXPECT_NE(Call("SSystem::File::NewOpen", {Path("/doc/save/new.txt"), kCreate}), 0u);
  EXPECT_EQ(Call("SSystem::File::NewOpen", {Path("/doc/page.txt"), kCreate}), 0u);
  // The spelling passes through save but resolves to /doc/page.txt. That file exists, so opening
  // it without modeCreate could fail only because of the policy.
  EXPECT_EQ(Call("SSystem::File::NewOpen", {Path("/doc/save/../page.txt"), SSystem::modeWrite}),
            0u);
  // The stream reads the disk directly, past the machine and its policy. Had the refused open
  // truncated the file first, text would stay empty.
  std::ifstream page(root + "/doc/page.txt");
  std::string text;
  page >> text;
  EXPECT_EQ(text, "page") << "the refused open did not empty the file";
  EXPECT_EQ(Call("SSystem::File::RemoveFile", {Path("/other/keep.txt")}), 1u);
  EXPECT_TRUE(std::ifstream(root + "/other/keep.txt").good());
  // The source may be written but the target may not, and that is enough to refuse. new.txt must
  // still be in save afterwards, because the last RemoveFile of this block expects to delete it.
  EXPECT_EQ(
      Call("SSystem::File::RenameFile", {Path("/doc/save/new.txt"), Path("/other/moved.txt")}), 1u);
  EXPECT_EQ(Call("SSystem::File::CreateDirectory", {Path("/other/made"), 0}), 1u);
  struct stat info;
  EXPECT_NE(stat((root + "/other/made").c_str(), &info), 0);
  EXPECT_EQ(Call("SSystem::File::CreateDirectory", {Path("/doc/save/made"), 0}), 0u);
  EXPECT_EQ(Call("SSystem::File::RemoveDirectory", {Path("/doc/save/made")}), 0u);
  EXPECT_EQ(Call("SSystem::File::RemoveFile", {Path("/doc/save/new.txt")}), 0u);

  // A saved state that names a path outside opens nothing when loaded.
  SSystem::SSmartBuffer saved;
  QYSZorvik2::FileObject source;
  // The state is built from a path and a mode with no open file behind it, so the saved data names
  // secret.txt although nothing has opened it.
  source.TakeFile(nullptr, SSystem::SString((root + "/secret.txt").c_str()).GetString(), kRead,
                  false);
  ASSERT_EQ(source.SaveObject(&saved, machine.get(), nullptr), 0);
  // Saving leaves the position behind the written data; loading has to start at the beginning.
  saved.Seek(0, SSystem::SFileInterface::SeekBegin);
  QYSZorvik2::FileObject loaded;
  // Loading reports success even though the file is refused; the refusal shows only in the null
  // file.
  ASSERT_EQ(loaded.LoadObject(&saved, machine.get(), nullptr), 0);
  EXPECT_EQ(loaded.GetFile(), nullptr);
}

TEST_F(MachinePolicy, DocumentUsesNoNetworkAndWritesInOneFolderOnly) {
  UseDocumentPolicy();
  SSystem::SEnvironment environment;
  machine->SetEnvironment(&environment);
  ZorvikTest::TraceCapture trace;
  EXPECT_EQ(Call("SSystem::Socket::Create", {NewObject(u"SSystem::Socket"), 0, 0, 0}), 1u);
  const uint64_t request = NewObject(u"SSystem::HttpFile");
  // Setting the request is allowed even without network rights; the refusal comes at Connect.
  EXPECT_EQ(Call("SSystem::HttpFile::SetRequest", {request, ScriptText(u"http://127.0.0.1:9/"), 0}),
            0u);
  EXPECT_EQ(Call("SSystem::HttpFile::Connect", {request, 0}), 1u);
  // The call's own result is not looked at: the query that follows shows that the switch did not
  // move.
  Call("SSystem::Environment::AcceptAllFileForWriting", {1});
  EXPECT_EQ(Call("SSystem::Environment::CanOpenAllFileForWriting", {0}), 0u);
  EXPECT_TRUE(trace.Contains("Socket::Create"));
  EXPECT_TRUE(trace.Contains("HttpFile::Connect"));
  EXPECT_TRUE(trace.Contains("Environment::AcceptAllFileForWriting"));

  // A default policy is unrestricted. The same call now moves the switch, which proves that the
  // policy alone held it before.
  machine->SetScriptPolicy(SSystem::SScriptPolicy());
  Call("SSystem::Environment::AcceptAllFileForWriting", {1});
  EXPECT_EQ(Call("SSystem::Environment::CanOpenAllFileForWriting", {0}), ~uint64_t{0});
  Call("SSystem::Environment::AcceptAllFileForWriting", {0});
  // environment is a local of this test while the machine belongs to the fixture, so the pointer
  // is taken back before environment goes away.
  machine->SetEnvironment(nullptr);
  EXPECT_TRUE(raised.texts.empty());
}

TEST_F(MachinePolicy, StandaloneMachinesAllowEverything) {
  EXPECT_TRUE(machine->GetScriptPolicy()->IsUnrestricted());
  EXPECT_NE(Call("SSystem::File::NewOpen", {Path("/secret.txt"), kRead}), 0u);
  EXPECT_NE(Call("SSystem::File::NewOpen", {Path("/doc/link-out"), kRead}), 0u);
  EXPECT_NE(Call("SSystem::File::NewOpen", {Path("/other/new.txt"), kCreate}), 0u);
  EXPECT_EQ(Call("SSystem::File::RemoveFile", {Path("/other/new.txt")}), 0u);
  EXPECT_EQ(Call("SSystem::Socket::Create", {NewObject(u"SSystem::Socket"), 0, 0, 0}), 0u);
  // Narrowing only ever takes away.
  machine->NarrowScriptPolicy(SSystem::SScriptPolicy::Nothing());
  // This passes the widest policy after the narrowest. If narrowing replaced the policy instead of
  // combining the two, the open and the Create below would succeed.
  machine->NarrowScriptPolicy(SSystem::SScriptPolicy());
  EXPECT_EQ(Call("SSystem::File::NewOpen", {Path("/doc/page.txt"), kRead}), 0u);
  EXPECT_EQ(Call("SSystem::Socket::Create", {NewObject(u"SSystem::Socket"), 0, 0, 0}), 1u);
}

// A machine that a document's script opens reaches no further than the
// script's own machine, starting with the document it is asked to open.
TEST_F(MachinePolicy, NestedMachinesInheritTheirParentsLimits) {
  auto parent = std::make_unique<QYSZorvik2::EnvironmentVM>();
  // The second folder is nullptr: this document has no writable folder.
  parent->SetScriptPolicy(SSystem::SScriptPolicy::ForDocument(
      SSystem::SString((root + "/doc").c_str()).GetString(), nullptr));
  // The child document really exists, so OpenVM cannot fail for want of a file.
  std::ofstream(root + "/other/child.xml") << "<veldrin/>";
  QYSZorvik2::Zorvik2VMObject child;
  child.SetParentMachine(parent.get());
  EXPECT_EQ(child.OpenVM(SSystem::SString((root + "/other/child.xml").c_str()).GetString(), u"", 0),
            1);
  // The limits are checked after the parent is detached: the child holds them itself and does not
  // look them up through the parent.
  child.SetParentMachine(nullptr);
  EXPECT_FALSE(child.GetScriptPolicy()->IsUnrestricted());
  EXPECT_FALSE(child.GetScriptPolicy()->MayRead(
      SSystem::SString((root + "/secret.txt").c_str()).GetString()));
  EXPECT_TRUE(child.GetScriptPolicy()->MayRead(
      SSystem::SString((root + "/doc/page.txt").c_str()).GetString()));
}

}  // namespace
