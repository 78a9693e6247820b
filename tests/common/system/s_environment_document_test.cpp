// The environment document: what each element sets, the archives it mounts
// (plain, enciphered for this machine and fragmented) and their entries read
// through the default environment from another thread, the transfers it
// leaves pending, file names that would leave their directory, and traces
// that keep a URL's password out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../codec/archive_test_support.h"
#include "common/codec/oxmir_cipher32_file.h"
#include "common/system/s_environment.h"
#include "common/system/s_file.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_machine_identifier.h"
#include "common/system/s_offset_file_opener.h"
#include "common/system/s_smart_buffer.h"
#include "opener_test_support.h"
#include "support/temp_directory.h"
#include "support/trace_capture.h"

namespace {

using SSystem::SEnvironment;
using SSystem::SFileInterface;
using SSystem::SString;
using ZorvikTest::TempDirectory;

SString EnvDocWide(const std::string& text) { return SString(text.c_str()); }

std::string EnvDocNarrow(const SString& text) { return text.GetMultiByte(); }

// Applies xml (a whole document) to environment.
void ApplyEnvironmentText(SEnvironment& environment, const std::string& xml) {
  SSystem::SXMLDocument document;
  ASSERT_EQ(document.ReadDocument(xml.data(), xml.size(), nullptr), 0) << xml;
  environment.ApplyEnvironment(document);
}

std::string EnvDocSaveDirectory(SEnvironment& environment) {
  auto* opener = static_cast<SSystem::SOffsetFileOpener*>(environment.GetCurrentOpener());
  if (opener == nullptr || !opener->IsKindOf(&SSystem::SOffsetFileOpener::m_RuntimeClass)) {
    return "(none)";
  }
  SString base;
  opener->GetBasePath(base);
  return EnvDocNarrow(base);
}

struct EnvironmentDocumentCase {
  const char* title;
  std::string xml;  // "@" stands for the test's folder
  std::function<void(SEnvironment&, const std::string& folder)> check;
};

TEST(EnvironmentDocumentTest, ElementsSetTheEnvironment) {
  const EnvironmentDocumentCase cases[] = {
      {"two save directories: the last wins, its flag too",
       "<script><save_dir path='@/one' accept_other_dir='true'/>"
       "<save_dir path='$(CURRENT)/two'/></script>",
       [](SEnvironment& e, const std::string& folder) {
         EXPECT_EQ(EnvDocSaveDirectory(e), folder + "/two");
         EXPECT_FALSE(e.CanOpenAllFileForWriting());
         EXPECT_TRUE(std::filesystem::is_directory(folder + "/two"));
         EXPECT_FALSE(std::filesystem::exists(folder + "/one"));
       }},
      {"nested save directory created level by level",
       "<veldrin><save_dir path='@/a/b\\c' accept_other_dir='true'/></veldrin>",
       [](SEnvironment& e, const std::string& folder) {
         EXPECT_TRUE(std::filesystem::is_directory(folder + "/a/b/c"));
         EXPECT_TRUE(e.CanOpenAllFileForWriting());
       }},
      {"only display: the working directory saves",
       "<script><display caption='My Game'/></script>",
       [](SEnvironment& e, const std::string& folder) {
         EXPECT_EQ(EnvDocSaveDirectory(e), folder);
         SString name;
         e.GetApplicationName(name);
         EXPECT_EQ(name, u"My Game");
       }},
      {"vm without attributes",
       "<script><vm/></script>",
       [](SEnvironment& e, const std::string&) {
         EXPECT_TRUE(e.IsEnabledZorvik2JITCompiler());
         EXPECT_FALSE(e.IsEnabledZorvik2JITBoundary());
         EXPECT_EQ(e.GetHeapSize(), 0xFC00u);
         EXPECT_EQ(e.GetInitStackSize(), 0x1000u);
         EXPECT_EQ(e.GetMaxHeapBlock(), 0x2000u);
         EXPECT_EQ(e.GetZorvik2JITFeatures(), ~0ull);
       }},
      {"vm sizes in kilobytes and features",
       "<script><vm jit_boundary='true' max_heap_block='4096' heap_size='2048' "
       "init_stack_size='16' x86='mmx  sse2 bogus'/></script>",
       [](SEnvironment& e, const std::string&) {
         EXPECT_TRUE(e.IsEnabledZorvik2JITBoundary());
         EXPECT_EQ(e.GetMaxHeapBlock(), 4096u);
         EXPECT_EQ(e.GetHeapSize(), 2048u * 1024u);
         EXPECT_EQ(e.GetInitStackSize(), 16u * 1024u);
         EXPECT_EQ(e.GetZorvik2JITFeatures(), 0x1Au);
       }},
      {"empty feature list", "<script><vm x86=''/></script>",
       [](SEnvironment& e, const std::string&) { EXPECT_EQ(e.GetZorvik2JITFeatures(), 0u); }},
      {"compiler off keeps the mask", "<script><vm jit_compiler='false' x86='mmx'/></script>",
       [](SEnvironment& e, const std::string&) {
         EXPECT_FALSE(e.IsEnabledZorvik2JITCompiler());
         EXPECT_EQ(e.GetZorvik2JITFeatures(), ~0ull);
       }},
      {"a heap size beyond 32 bits is cut, not undefined",
       "<script><vm heap_size='9223372036854775807'/></script>",
       [](SEnvironment& e, const std::string&) { EXPECT_EQ(e.GetHeapSize(), 0xFFFFFC00u); }},
      {"requirements", "<script><requirement memory='512' cpu_features='float simd128 x'/></script>",
       [](SEnvironment& e, const std::string&) {
         EXPECT_EQ(e.GetRequiredMemory(), 512u);
         EXPECT_EQ(e.GetRequiredFeatures(), 0x50u);
       }},
      {"update command kept as written",
       "<script><update version='42' url='http://h/%(version)/$(CURRENT)' auto_check='true' "
       "cmd='get %(url) v%(version) %(other)'/></script>",
       [](SEnvironment& e, const std::string& folder) {
         EXPECT_TRUE(e.HasUpdate());
         EXPECT_TRUE(e.IsUpdateAutoCheck());
         EXPECT_FALSE(e.IsUpdateRequired());
         EXPECT_EQ(e.GetApplicationVersion(), 42);
         EXPECT_EQ(EnvDocNarrow(e.GetUpdateURL()), "http://h/%(version)/" + folder);
         EXPECT_EQ(EnvDocNarrow(e.GetUpdateCommand()), "get %(url) v%(version) %(other)");
       }},
      {"no root changes nothing", "<other><save_dir path='@/x'/><vm/></other>",
       [](SEnvironment& e, const std::string& folder) {
         EXPECT_EQ(e.GetCurrentOpener(), nullptr);
         EXPECT_FALSE(e.IsEnabledZorvik2JITCompiler());
         EXPECT_FALSE(std::filesystem::exists(folder + "/x"));
       }},
      {"load_dynamic with an empty id is not dynamic",
       "<script><archive load_dynamic='true' path='a.arc' download='http://h/a.xml'/></script>",
       [](SEnvironment& e, const std::string&) {
         EXPECT_EQ(e.GetDynamicEntries().GetLength(), 0u);
         ASSERT_EQ(e.GetPendingTransfers().GetLength(), 1u);
         EXPECT_TRUE(e.GetPendingTransfers()[0]->bInformation);
       }},
      {"two archives with one id: the second is refused",
       "<script><archive id='d' path='a.arc' download='http://h/a.xml' display_name='A' "
       "updatable='true' key='k' default_dir='dir'/>"
       "<archive id='d' path='b.arc'><file path='$(CURRENT)/b.src' crc='FF' size='7'/></archive>"
       "<archive id='e' path='c.arc' display_name='C' encrypt32='true'>"
       "<file path='$(CURRENT)/c.src' crc='1A2b' size='9'/></archive></script>",
       [](SEnvironment& e, const std::string& folder) {
         ASSERT_EQ(e.GetPendingTransfers().GetLength(), 2u);
         const SEnvironment::TransferEntry& a = *e.GetPendingTransfers()[0];
         EXPECT_TRUE(a.bInformation && a.bUpdatable && a.bArchive);
         EXPECT_EQ(EnvDocNarrow(a.strInformationURL), "http://h/a.xml");
         EXPECT_EQ(EnvDocNarrow(a.strLocalPath), "a.arc");
         EXPECT_EQ(EnvDocNarrow(a.strKey), "k");
         EXPECT_EQ(EnvDocNarrow(a.strDefaultDirectory), "dir");
         const SEnvironment::TransferEntry& c = *e.GetPendingTransfers()[1];
         EXPECT_FALSE(c.bInformation);
         EXPECT_TRUE(c.bArchive && c.bEncrypt32);
         EXPECT_EQ(EnvDocNarrow(c.strSource), folder + "/c.src");
         EXPECT_EQ(c.nCRC, 0x1A2Bu);
         EXPECT_EQ(c.nSize, 9u);
       }},
      {"dynamic archives wait in their own list",
       "<script><archive id='dyn' load_dynamic='true' path='d.arc' download='http://h/d.xml'/>"
       "<archive id='dyn' load_dynamic='true' path='e.arc' download='http://h/e.xml'/></script>",
       [](SEnvironment& e, const std::string&) {
         EXPECT_FALSE(e.HasTransferEntries());
         ASSERT_EQ(e.GetDynamicEntries().GetLength(), 1u);
         EXPECT_TRUE(e.GetDynamicEntries()[0]->bDynamic);
         EXPECT_EQ(EnvDocNarrow(e.GetDynamicEntries()[0]->strLocalPath), "e.arc");
       }},
  };
  for (const EnvironmentDocumentCase& c : cases) {
    SCOPED_TRACE(c.title);
    TempDirectory temp;
    const std::string folder = std::filesystem::canonical(temp.Path()).string();
    OpenerTest::ScopedWorkingDirectory cwd(folder);
    SEnvironment environment;
    environment.InitializePathVariables();
    std::string xml = c.xml;
    for (size_t at = xml.find('@'); at != std::string::npos; at = xml.find('@', at + folder.size())) {
      xml.replace(at, 1, folder);
    }
    ApplyEnvironmentText(environment, xml);
    c.check(environment, folder);
  }
}

// A file element mounts its directory and leaves one transfer per child
// whose name stays inside it.
TEST(EnvironmentDocumentTest, FileElementKeepsLocalNamesInsideTheirDirectory) {
  TempDirectory temp;
  std::ofstream(temp / "present.txt") << "here";
  OpenerTest::ScopedWorkingDirectory cwd(temp.Path());
  SEnvironment environment;
  environment.InitializePathVariables();
  ZorvikTest::TraceCapture trace;
  ApplyEnvironmentText(environment,
            "<script><file id='pack' path='" + temp.Path() + "'>"
            "<file path='http://u:secret@h/dir/a.dat' display_name='A' crc='0a' size='12'/>"
            "<file path='x:..\\..\\evil'/><file path='x:..'/><file path='up/..'/>"
            "<file path='dir/'/><file path='c:name'/><file path='.'/>"
            "</file></script>");
  ASSERT_EQ(environment.FindOpener(u"pack"), 0);
  std::unique_ptr<SFileInterface> present(environment.OpenFile(u"present.txt", SSystem::modeRead));
  EXPECT_NE(present, nullptr);
  const auto& transfers = environment.GetPendingTransfers();
  ASSERT_EQ(transfers.GetLength(), 2u);
  EXPECT_EQ(EnvDocNarrow(transfers[0]->strLocalPath), temp.Path() + "\\a.dat");
  EXPECT_EQ(EnvDocNarrow(transfers[0]->strSource), "http://u:secret@h/dir/a.dat");
  EXPECT_EQ(EnvDocNarrow(transfers[0]->strDisplayName), "A");
  EXPECT_EQ(transfers[0]->nCRC, 0x0Au);
  EXPECT_EQ(transfers[0]->nSize, 12u);
  EXPECT_FALSE(transfers[0]->bArchive);
  EXPECT_EQ(EnvDocNarrow(transfers[1]->strLocalPath), temp.Path() + "\\evil");
  const std::string traced = trace.All();
  for (const char* skipped : {"'x:..'", "'up/..'", "'dir/'", "'c:name'", "'.'"}) {
    EXPECT_NE(traced.find(std::string("skipped file ") + skipped), std::string::npos) << skipped;
  }
  EXPECT_EQ(traced.find("secret"), std::string::npos);
}

// A document applied before the path variables exist saves in the working
// directory and makes no folder named after the variable.
TEST(EnvironmentDocumentTest, SaveDirectoryWithoutPathVariablesIsTheWorkingDirectory) {
  TempDirectory temp;
  const std::string folder = std::filesystem::canonical(temp.Path()).string();
  OpenerTest::ScopedWorkingDirectory cwd(folder);
  SEnvironment environment;
  ApplyEnvironmentText(environment, "<script><display caption='early'/></script>");
  EXPECT_EQ(EnvDocSaveDirectory(environment), folder);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(EnvironmentDocumentTest, TextsAndLoading) {
  TempDirectory temp;
  OpenerTest::ScopedWorkingDirectory cwd(temp.Path());
  SEnvironment environment;
  environment.InitializePathVariables();
  environment.SetPathVariable(u"V", u"value");
  const std::string xml =
      "<veldrin><text a='veldrin $(V)' b='only veldrin'/></veldrin>"
      "<script><text a='script $(V)'/><display caption='loaded'/></script><unclosed";
  std::string bytes = xml;
  SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  EXPECT_NE(environment.LoadEnvironment(file, nullptr), 0);  // the read error is the result
  SString name;
  environment.GetApplicationName(name);
  EXPECT_EQ(name, u"loaded");  // applied anyway
  SString text;
  EXPECT_EQ(environment.GetEnvironmentText(text, u"a", u"default"), u"script value");
  EXPECT_EQ(environment.GetEnvironmentText(text, u"b", u"default"), u"only veldrin");
  EXPECT_EQ(environment.GetEnvironmentText(text, u"c", u"default"), u"default");
}

// Archives the library wrote, on disk in a temporary folder.
class EnvironmentArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = std::filesystem::canonical(m_temp.Path()).string();
    std::filesystem::create_directories(m_folder + "/fragments");
    SSystem::SSmartBuffer buffer;
    ArchiveTest::WriteArchive(&buffer, Tree(), ArchiveTest::kKey);
    m_archive = ArchiveTest::BufferBytes(buffer);
    ArchiveTest::WriteDiskFile(m_folder + "/plain.arc", m_archive);
    WriteEnciphered(m_folder + "/machine.arc");
    WriteFragments(m_folder + "/fragments/split.xml", 3);
  }

  static std::vector<ArchiveTest::Node> Tree() {
    using ArchiveTest::File;
    using ArchiveTest::Folder;
    return {File(u"readme.txt", ArchiveTest::Text(20, 1)),
            File(u"secret.dat", ArchiveTest::Text(50, 2), OXMIR::ZGLArchiveFile::ENCODE_ENCIPHERED),
            Folder(u"images", {File(u"a.png", ArchiveTest::Text(3, 3)),
                               File(u"b.png", ArchiveTest::Text(4, 4)),
                               File(u"c.txt", ArchiveTest::Text(5, 5))})};
  }

  void WriteEnciphered(const std::string& path) {
    SString machine;
    SSystem::GetMachineIdentifier(machine);
    OXMIR::ZGLEncrypt32FileWriter writer;
    ASSERT_EQ(writer.Open(SSystem::SFile::NewOpenFile(EnvDocWide(path).GetString(),
                                                      SSystem::modeCreate | SSystem::modeWrite),
                          true, machine.GetString()),
              0);
    ASSERT_EQ(writer.Write(m_archive.data(), static_cast<unsigned>(m_archive.size())),
              m_archive.size());
    ASSERT_EQ(writer.Close(), 0);
  }

  void WriteFragments(const std::string& index, size_t parts) {
    const std::string folder = std::filesystem::path(index).parent_path();
    std::string xml = "<fragments>";
    const size_t piece = m_archive.size() / parts + 1;
    for (size_t i = 0, at = 0; at < m_archive.size(); ++i, at += piece) {
      const size_t size = std::min(piece, m_archive.size() - at);
      const std::string name = "part" + std::to_string(i) + ".bin";
      ArchiveTest::WriteDiskFile(folder + "/" + name, {m_archive.begin() + at,
                                                       m_archive.begin() + at + size});
      xml += "<fragment size='" + std::to_string(size) + "' file='" + name + "'/>";
    }
    xml += "</fragments>";
    ArchiveTest::WriteDiskFile(index, {xml.begin(), xml.end()});
  }

  std::vector<uint8_t> ReadEntry(const char16_t* path) {
    std::unique_ptr<SFileInterface> file(SFileInterface::OpenDefaultFile(path, SSystem::modeRead));
    return file != nullptr ? ArchiveTest::ReadAll(*file) : std::vector<uint8_t>{};
  }

  TempDirectory m_temp;
  std::string m_folder;
  std::vector<uint8_t> m_archive;
};

TEST_F(EnvironmentArchiveTest, MountedArchivesOpenThroughTheDefaultFromAnotherThread) {
  OpenerTest::ScopedWorkingDirectory cwd(m_folder);
  SEnvironment environment;
  environment.InitializePathVariables();
  ZorvikTest::TraceCapture trace;
  ApplyEnvironmentText(environment,
            "<script>"
            "<archive id='plain' path='$(CURRENT)/plain.arc' key='entry key'/>"
            "<archive id='missing' path='http://user:hunter2@127.0.0.1:1/none.arc'/>"
            "<archive id='machine' path='machine.arc' encrypt32='true' default_dir='images'/>"
            "<archive id='split' path='fragments\\split.xml' fragment='true' fragment_cache='2'/>"
            "<display caption='after'/></script>");
  EXPECT_EQ(environment.GetOpenerCount(), 3);
  EXPECT_EQ(environment.FindOpener(u"missing"), -1);
  EXPECT_TRUE(trace.Contains("failed to open archive http://***@127.0.0.1:1/none.arc\n"));
  EXPECT_FALSE(trace.Contains("hunter2"));
  EXPECT_TRUE(trace.Contains("open archive " + m_folder + "/plain.arc : "));
  SString name;
  environment.GetApplicationName(name);
  EXPECT_EQ(name, u"after");

  ASSERT_TRUE(SSystem::SEnvironmentInterface::SetDefault(&environment));
  std::vector<uint8_t> readme;
  std::vector<uint8_t> secret;
  std::vector<uint8_t> inDefaultDirectory;
  std::thread reader([&] {
    readme = ReadEntry(u"readme.txt");
    secret = ReadEntry(u"secret.dat");
    inDefaultDirectory = ReadEntry(u"b.png");
  });
  reader.join();
  EXPECT_EQ(readme, ArchiveTest::Text(20, 1));
  EXPECT_EQ(secret, ArchiveTest::Text(50, 2));
  EXPECT_EQ(inDefaultDirectory, ArchiveTest::Text(4, 4));
  for (const char16_t* id : {u"plain", u"machine", u"split"}) {
    std::unique_ptr<SFileInterface> file(
        environment.GetOpener(environment.FindOpener(id))->OpenFile(u"images/c.txt", SSystem::modeRead));
    ASSERT_NE(file, nullptr) << SString(id).GetMultiByte();
    EXPECT_EQ(ArchiveTest::ReadAll(*file), ArchiveTest::Text(5, 5));
  }
  SSystem::SEnvironmentInterface::ClearDefault(&environment);
}

TEST_F(EnvironmentArchiveTest, RefusedArchivesAddNoOpener) {
  ArchiveTest::WriteDiskFile(m_folder + "/short.arc", {'s', 'c', 'p', 'd'});
  ArchiveTest::WriteDiskFile(m_folder + "/text.arc", {'n', 'o', 't'});
  OpenerTest::ScopedWorkingDirectory cwd(m_folder);
  SEnvironment environment;
  environment.InitializePathVariables();
  ZorvikTest::TraceCapture trace;
  ApplyEnvironmentText(environment, "<script>"
                         "<archive id='a' path='" + m_folder + "/short.arc' encrypt32='true'/>"
                         "<archive id='b' path='" + m_folder + "/text.arc'/>"
                         "<archive id='c' path='" + m_folder + "/plain.arc' fragment='true'/>"
                         "<archive id='d' path='" + m_folder + "/plain.arc' encrypt32='true'/>"
                         "</script>");
  EXPECT_EQ(environment.GetOpenerCount(), 0);
  for (const char* path : {"/short.arc", "/text.arc", "/plain.arc"}) {
    EXPECT_TRUE(trace.Contains("failed to open archive " + m_folder + path + "\n")) << path;
  }
}

TEST_F(EnvironmentArchiveTest, ListingOverAnArchiveAndADirectory) {
  std::filesystem::create_directories(m_folder + "/disk/images");
  std::ofstream(m_folder + "/disk/images/d.png") << "d";
  std::ofstream(m_folder + "/disk/top.txt") << "t";
  OpenerTest::ScopedWorkingDirectory cwd(m_folder);
  SEnvironment environment;
  environment.InitializePathVariables();
  ApplyEnvironmentText(environment, "<script><archive id='plain' path='" + m_folder + "/plain.arc'/>"
                         "<file id='disk' path='" + m_folder + "/disk'/></script>");
  ASSERT_EQ(environment.GetOpenerCount(), 2);
  const auto list = [&](const char16_t* pattern) {
    SSystem::SObjectArray<SString> files;
    EXPECT_EQ(environment.ListArchiveFiles(files, pattern), 0);
    std::set<std::string> names;
    for (unsigned i = 0; i < files.GetLength(); ++i) {
      names.insert(EnvDocNarrow(*files[i]));
    }
    return names;
  };
  EXPECT_EQ(list(u"images\\*.png"),
            (std::set<std::string>{"images\\a.png", "images\\b.png", "images\\d.png"}));
  EXPECT_EQ(list(u"*.txt"), (std::set<std::string>{"readme.txt", "top.txt"}));
}

TEST_F(EnvironmentArchiveTest, DynamicEnvironmentDocument) {
  const std::string dynamic = m_folder + "/dynamic.xml";
  std::ofstream(dynamic) << "<veldrin><archive id='late' path='" << m_folder
                         << "/plain.arc'/><other/></veldrin>";
  OpenerTest::ScopedWorkingDirectory cwd(m_folder);
  SEnvironment environment;
  environment.InitializePathVariables();
  ApplyEnvironmentText(environment, "<script dynamic_env='" + dynamic + "'/>");
  EXPECT_EQ(EnvDocNarrow(environment.GetDynamicEnvironmentPath()), dynamic);
  ASSERT_NE(environment.GetDynamicEnvironmentElement(), nullptr);
  EXPECT_EQ(environment.FindOpener(u"late"), 0);

  SEnvironment fresh;
  fresh.InitializePathVariables();
  ApplyEnvironmentText(fresh, "<script dynamic_env='" + m_folder + "/absent.xml'/>");
  SSystem::SXMLDocument* element = fresh.GetDynamicEnvironmentElement();
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->m_strTag, u"veldrin");
  EXPECT_EQ(element->m_arrayChildren.GetLength(), 0u);
}

TEST(EnvironmentDocumentTest, CreateDirectories) {
  TempDirectory temp;
  EXPECT_EQ(SEnvironment::CreateDirectories(nullptr), 1);
  EXPECT_EQ(SEnvironment::CreateDirectories(EnvDocWide(temp / "x\\y//z/").GetString()), 0);
  EXPECT_TRUE(std::filesystem::is_directory(temp / "x/y/z"));
  EXPECT_NE(SEnvironment::CreateDirectories(EnvDocWide(temp / "x").GetString()), 0);  // exists
  std::ofstream(temp / "file") << "f";
  EXPECT_NE(SEnvironment::CreateDirectories(EnvDocWide(temp / "file/below").GetString()), 0);
}

TEST(EnvironmentDocumentTest, ProgressInterfaceIsTheDialogs) {
  SEnvironment environment;
  SSystem::SProgressiveUserInterface& progress = environment;
  EXPECT_EQ(progress.SetCaption(u"caption"), 0);
  EXPECT_EQ(progress.SetStatus(1, 2), 1);  // not open
  EXPECT_FALSE(progress.IsCanceled());
  EXPECT_TRUE(environment.IsKindOf(&SSystem::SProgressiveUserInterface::m_RuntimeClass));
  EXPECT_TRUE(environment.IsKindOf(&SSystem::SEnvironmentInterface::m_RuntimeClass));
  EXPECT_STREQ(environment.GetClassName(), "SSystem::SEnvironment");
}

}  // namespace
