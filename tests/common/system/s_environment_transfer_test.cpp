// The content transfer against the local HTTP and HTTPS server and local
// copies: downloads and copies counted apart and confirmed, records that
// spare a fetch, every kind of failed or cancelled transfer leaving the
// previous file as it was, information documents that may not name a
// place of their own, enciphered copies, mounted and dynamic archives, and
// the downloaded list across runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../codec/archive_test_support.h"
#include "common/codec/oxmir_cipher32_file.h"
#include "common/system/s_environment.h"
#include "common/system/s_file.h"
#include "common/system/s_initialize.h"
#include "common/system/s_internet_session.h"
#include "common/system/s_machine_identifier.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/zcl_crc32.h"
#include "common/system/zcl_sha256.h"
#include "support/http_fixture.h"
#include "support/scoped_env.h"
#include "support/string_conversions.h"
#include "support/temp_directory.h"
#include "transfer_user.h"

namespace {

using SSystem::SEnvironment;
using SSystem::SString;
using ZorvikTest::Utf16;
using ZorvikTest::Utf8;
using ZorvikTest::TransferUser;

std::vector<uint8_t> TransferPattern(size_t size, unsigned seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<uint8_t>((i * 31 + seed * 17 + (i >> 9)) & 0xFF);
  }
  return bytes;
}

std::string TransferCRC(const std::vector<uint8_t>& bytes) {
  ZorvikCL::CRC32Context crc;
  crc.UpdateCRC32(bytes.data(), static_cast<unsigned>(bytes.size()));
  char text[16];
  std::snprintf(text, sizeof(text), "%08X", crc.GetCRC32());
  return text;
}

std::string TransferSHA256(const std::vector<uint8_t>& bytes) {
  ZorvikCL::SHA256Context sha;
  sha.Update(bytes.data(), static_cast<unsigned>(bytes.size()));
  sha.Final();
  SString text;
  sha.GetDigestString(text);
  return Utf8(text);
}

std::vector<uint8_t> ToBytes(const std::string& text) { return {text.begin(), text.end()}; }

void WriteTransferFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadTransferFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A "file" child naming source with the CRC, size and (optionally) digest
// of bytes.
std::string FileChild(const std::string& source, const std::vector<uint8_t>& bytes, bool withDigest = false,
                      const std::string& extra = "") {
  std::string xml = "<file path='" + source + "' crc='" + TransferCRC(bytes) + "' size='" +
                    std::to_string(bytes.size()) + "'";
  if (withDigest) {
    xml += " sha256='" + TransferSHA256(bytes) + "'";
  }
  return xml + extra + "/>";
}

class EnvironmentTransferTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_noProxy = new ZorvikTest::ScopedEnv("no_proxy", "127.0.0.1,localhost");
    s_server = new ZorvikTest::HttpFixture;
    SSystem::Initialize();
    SSystem::SInternetSession::m_pisDefault->SetCertificateFile(Utf16(s_server->CertificateFile()));
  }
  static void TearDownTestSuite() {
    SSystem::Finalize();
    delete s_server;
    delete s_noProxy;
  }
  void SetUp() override {
    ASSERT_TRUE(s_server->IsRunning()) << "the local HTTP server did not start";
    m_folder = std::filesystem::canonical(m_temp.Path()).string();
    m_save = m_folder + "/save";
    m_savedLanguage = SSystem::g_languageTarget;
    SSystem::g_languageTarget = SSystem::LANGUAGE_ENGLISH;
  }
  void TearDown() override {
    SSystem::g_languageTarget = m_savedLanguage;
    for (const std::string& name : m_served) {
      std::filesystem::remove(s_server->FilesDirectory() + "/" + name);
    }
  }

  // name served at "/files/NAME" (and "/cut/NAME"); returns its URL.
  std::string Serve(const std::string& name, const std::vector<uint8_t>& bytes, bool secure = false) {
    WriteTransferFile(s_server->FilesDirectory() + "/" + name, bytes);
    m_served.push_back(name);
    return secure ? s_server->Https("/files/" + name) : s_server->Http("/files/" + name);
  }

  // An environment with the save directory and the children xml of its root.
  std::unique_ptr<SEnvironment> Environment(const std::string& children, const std::string& rootAttributes = "") {
    auto environment = std::make_unique<SEnvironment>();
    environment->InitializePathVariables();
    environment->SetApplicationName(u"transfer test");
    const std::string xml = m_before + "<script" + rootAttributes + "><save_dir path='" + m_save + "'/>" +
                            children + "</script>";
    std::string bytes = xml;
    SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    EXPECT_EQ(environment->LoadEnvironment(file, nullptr), 0) << xml;
    return environment;
  }

  // A "file" element putting its children into the save directory's "data".
  std::string FilesInData(const std::string& children) {
    return "<file path='" + m_save + "/data'>" + children + "</file>";
  }

  bool NoTemporaryFilesIn(const std::string& folder) {
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
      const std::string name = item.path().filename().string();
      if (name.ends_with(".part") || name.ends_with(".old")) {
        ADD_FAILURE() << "left over: " << item.path();
        return false;
      }
    }
    return true;
  }

  static ZorvikTest::ScopedEnv* s_noProxy;
  static ZorvikTest::HttpFixture* s_server;
  ZorvikTest::TempDirectory m_temp;
  std::string m_folder;
  std::string m_save;
  std::vector<std::string> m_served;
  std::string m_before;  // top-level elements before the document's root
  SSystem::LanguageType m_savedLanguage = SSystem::LANGUAGE_JAPANESE;
};

ZorvikTest::ScopedEnv* EnvironmentTransferTest::s_noProxy = nullptr;
ZorvikTest::HttpFixture* EnvironmentTransferTest::s_server = nullptr;

TEST_F(EnvironmentTransferTest, DownloadsAndCopiesAreCountedApartConfirmedAndRememberedAcrossRuns) {
  const std::vector<uint8_t> remote = TransferPattern(1536 * 1024, 1);
  const std::vector<uint8_t> secure = TransferPattern(300 * 1024, 2);
  const std::vector<uint8_t> local = TransferPattern(700 * 1024, 3);
  const std::string source = m_folder + "/source/local.bin";
  WriteTransferFile(source, local);
  const std::string children = FileChild(Serve("remote.bin", remote), remote, true) +
                               FileChild(Serve("secure.bin", secure, true), secure) +
                               FileChild(source, local, true);
  {
    auto environment = Environment(FilesInData(children));
    ASSERT_EQ(environment->GetPendingTransfers().GetLength(), 3u);
    TransferUser user;
    SEnvironment::TRANSFER_SUMMARY summary;
    EXPECT_EQ(environment->CountPendingTransfers(&summary, &user), 3);
    EXPECT_EQ(summary.nDownloads, 2u);
    EXPECT_EQ(summary.nCopies, 1u);
    EXPECT_EQ(summary.nDownloadBytes, remote.size() + secure.size());
    EXPECT_EQ(summary.nCopyBytes, local.size());
    EXPECT_EQ(user.captions.front(), "ファイルをチェックしています…");

    EXPECT_EQ(environment->ConfirmDownload(false, &user), 0);
    // 2.48 MiB in all, rounded down.
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0], "Should download or copy 3 files (2MB)");
    EXPECT_EQ(user.styles[0], SSystem::MB_KIND_OK_CANCEL);
    EXPECT_EQ(user.boxCaption, "transfer test");
    EXPECT_EQ(ReadTransferFile(m_save + "/data/remote.bin"), remote);
    EXPECT_EQ(ReadTransferFile(m_save + "/data/secure.bin"), secure);
    EXPECT_EQ(ReadTransferFile(m_save + "/data/local.bin"), local);
    EXPECT_FALSE(environment->HasTransferEntries());
    EXPECT_FALSE(environment->CanOpenAllFileForWriting()) << "the shared flag stays as it was";
    EXPECT_TRUE(NoTemporaryFilesIn(m_save));
    bool numbered = false;
    for (const std::string& caption : user.captions) {
      numbered |= caption == "ファイルをダウンロードしています… [1/3]" || caption == "ファイルをコピーしています… [3/3]";
    }
    EXPECT_TRUE(numbered);
  }
  // The downloaded list spares the next run every fetch: the sources are
  // gone, and nothing is asked.
  std::filesystem::remove(s_server->FilesDirectory() + "/remote.bin");
  std::filesystem::remove(source);
  auto again = Environment(FilesInData(children));
  const SSystem::SXMLDocument* record = again->FindDownloadedRecord(Utf16(m_save + "/data\\remote.bin"));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(Utf8(record->GetAttrString(u"url")), s_server->Http("/files/remote.bin"));
  EXPECT_EQ(Utf8(record->GetAttrString(u"crc")), TransferCRC(remote));
  EXPECT_EQ(Utf8(record->GetAttrString(u"size")), std::to_string(remote.size()));
  EXPECT_EQ(Utf8(record->GetAttrString(u"sha256")), TransferSHA256(remote));
  TransferUser user;
  EXPECT_EQ(again->ConfirmDownload(false, &user), 0);
  EXPECT_TRUE(user.boxes.empty());
}

TEST_F(EnvironmentTransferTest, ConfirmationTextByKindAndAnswer) {
  const std::vector<uint8_t> bytes = TransferPattern(4096, 4);
  const std::string source = m_folder + "/copy.bin";
  WriteTransferFile(source, bytes);
  struct Case {
    std::string children;
    std::string text;
  } cases[] = {
      {FileChild(Serve("only.bin", bytes), bytes), "Should download 1 files (0MB)"},
      {FileChild(source, bytes), "Should copy 1 files (0MB)"},
      {FileChild("file://" + source, bytes), "Should copy 1 files (0MB)"},
  };
  for (const Case& row : cases) {
    std::filesystem::remove_all(m_save);
    auto environment = Environment(FilesInData(row.children));
    TransferUser user;
    user.answers = {SSystem::MB_RESULT_CANCEL};
    EXPECT_EQ(environment->ConfirmDownload(false, &user), 2) << row.text;
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0], row.text);
    EXPECT_FALSE(std::filesystem::exists(m_save + "/data/only.bin"));
    EXPECT_FALSE(environment->HasTransferEntries());
  }
  // Without confirmation nothing is asked; the document's text replaces
  // the built-in one.
  std::filesystem::remove_all(m_save);
  auto quiet = Environment(FilesInData(FileChild(source, bytes)));
  TransferUser user;
  EXPECT_EQ(quiet->ConfirmDownload(true, &user), 0);
  EXPECT_TRUE(user.boxes.empty());
  EXPECT_EQ(ReadTransferFile(m_save + "/data/copy.bin"), bytes);
  std::filesystem::remove_all(m_save);
  auto own = Environment(FilesInData(FileChild(source, bytes)) +
                         "<text ID_CONFIRM_INIT_COPY='copy %(0)\\nfiles'/>");
  EXPECT_EQ(own->ConfirmDownload(false, &user), 0);
  ASSERT_EQ(user.boxes.size(), 1u);
  EXPECT_EQ(user.boxes[0], "copy 1\nfiles");
}

TEST_F(EnvironmentTransferTest, RecordsAndSizesDecideWhatIsFetched) {
  const std::vector<uint8_t> bytes = TransferPattern(200000, 5);
  const std::string url = s_server->Http("/files/absent.bin");  // fetching it would fail
  const std::string children = FileChild(url, bytes);
  WriteTransferFile(m_save + "/data/absent.bin", bytes);
  // No record: the local file's CRC is computed, and it matches.
  {
    auto environment = Environment(FilesInData(children));
    TransferUser user;
    EXPECT_EQ(environment->CountPendingTransfers(nullptr, &user), 0);
    EXPECT_TRUE(environment->GetPendingTransfers()[0]->bDone);
    EXPECT_GT(user.statuses, 0);
    EXPECT_EQ(environment->ConfirmDownload(false, &user), 0);
    EXPECT_TRUE(user.boxes.empty());
  }
  // A record that differs (an older CRC) makes it computed again; a local
  // file changed behind the record's back of the same size is fetched.
  {
    std::ofstream(m_save + "/downloaded.xml")
        << "<downloaded><file path='" << m_save << "/data\\absent.bin' url='x' crc='1' size='200000'/></downloaded>";
    auto environment = Environment(FilesInData(children));
    TransferUser user;
    EXPECT_EQ(environment->CountPendingTransfers(nullptr, &user), 0);
  }
  std::vector<uint8_t> changed = bytes;
  changed[1000] ^= 1;
  WriteTransferFile(m_save + "/data/absent.bin", changed);
  std::ofstream(m_save + "/downloaded.xml") << "<downloaded/>";
  auto environment = Environment(FilesInData(children));
  TransferUser user;
  EXPECT_EQ(environment->CountPendingTransfers(nullptr, &user), 1);
  // A shorter local file needs the transfer without reading it.
  WriteTransferFile(m_save + "/data/absent.bin", TransferPattern(10, 5));
  auto shorter = Environment(FilesInData(children));
  EXPECT_EQ(shorter->CountPendingTransfers(nullptr, &user), 1);
}

TEST_F(EnvironmentTransferTest, FailedAndCancelledTransfersKeepThePreviousFile) {
  const std::vector<uint8_t> good = TransferPattern(300000, 6);
  const std::vector<uint8_t> previous = TransferPattern(1000, 7);
  std::vector<uint8_t> flipped = good;
  flipped[150000] ^= 0x40;
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  const std::vector<uint8_t> shorter(good.begin(), good.end() - 1);
  const std::string copied = m_folder + "/copy-short.bin";
  WriteTransferFile(copied, shorter);
  struct Case {
    const char* title;
    std::string child;
    const char* error;  // the box shown; null: none (a cancel)
    int cancelAfter = -1;
  } cases[] = {
      {"short download", FileChild(Serve("short.bin", shorter), good), "ファイルのダウンロードが失敗しました"},
      {"long download", FileChild(Serve("long.bin", longer), good), "ファイルのダウンロードが失敗しました"},
      {"CRC mismatch", FileChild(Serve("flipped.bin", flipped), good), "ファイルのダウンロードが失敗しました"},
      {"SHA-256 mismatch", FileChild(Serve("crcok.bin", good), good, false, " sha256='" + std::string(64, '0') + "'"),
       "ファイルのダウンロードが失敗しました"},
      {"cut connection", FileChild(s_server->Http("/cut/good.bin"), good), "ファイルのダウンロードが失敗しました"},
      {"missing source", FileChild(s_server->Http("/files/none.bin"), good), "ファイルのダウンロードが失敗しました"},
      {"short copy", FileChild(copied, good), "ファイルのコピーが失敗しました"},
      {"cancel", FileChild(Serve("cancel.bin", good), good), nullptr, 2},
  };
  Serve("good.bin", good);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.title);
    std::filesystem::remove_all(m_save);
    // The name of the local file is that of the source: put the previous
    // copy under it.
    auto environment = Environment(FilesInData(row.child));
    ASSERT_EQ(environment->GetPendingTransfers().GetLength(), 1u);
    const std::string local = Utf8(environment->GetPendingTransfers()[0]->strLocalPath);
    const std::string onDisk = m_save + "/data/" + local.substr(local.rfind('\\') + 1);
    WriteTransferFile(onDisk, previous);
    TransferUser user;
    user.cancelAfterStatuses = row.cancelAfter;
    EXPECT_EQ(environment->ConfirmDownload(true, &user), 1);
    if (row.error != nullptr) {
      ASSERT_EQ(user.boxes.size(), 1u);
      EXPECT_EQ(user.boxes[0], row.error);
      EXPECT_EQ(user.styles[0], SSystem::MB_KIND_OK);
    } else {
      EXPECT_TRUE(user.boxes.empty());
    }
    EXPECT_EQ(ReadTransferFile(onDisk), previous);
    EXPECT_TRUE(NoTemporaryFilesIn(m_save));
    // The pending list stays for another try.
    EXPECT_TRUE(environment->HasTransferEntries());
  }
}

TEST_F(EnvironmentTransferTest, InformationDocumentsNameOnlyFilesBesideThem) {
  const std::vector<uint8_t> bytes = TransferPattern(5000, 8);
  Serve("data.bin", bytes);
  const auto information = [&](const std::string& name, const std::string& path, const std::string& extra = "") {
    const std::string xml = "<file path='" + path + "' crc='" + TransferCRC(bytes) + "' size='" +
                            std::to_string(bytes.size()) + "'" + extra + "/>";
    return Serve(name, ToBytes(xml));
  };
  const std::string good = information("good.xml", "data.bin", " sha256='" + TransferSHA256(bytes) + "'");
  auto environment = Environment("<archive id='a' path='a.bin' download='" + good + "'/>");
  TransferUser user;
  EXPECT_EQ(environment->ConfirmDownload(true, &user), 0);
  EXPECT_TRUE(user.boxes.empty());
  EXPECT_EQ(ReadTransferFile(m_save + "/a.bin"), bytes);  // (no archive to mount: only traced)

  std::vector<uint8_t> huge(SEnvironment::kMaxInformationBytes + 1, ' ');
  const std::string prefix = "<file path='data.bin' size='5000'/>";
  std::copy(prefix.begin(), prefix.end(), huge.begin());
  const std::string refused[] = {
      information("up.xml", "../files/data.bin"),
      information("deep.xml", "sub/../../data.bin"),
      information("scheme.xml", "file:///etc/passwd"),
      information("rooted.xml", "/etc/passwd"),
      information("drive.xml", "C:\\windows\\x"),
      information("empty.xml", ""),
      Serve("negative.xml", ToBytes("<file path='data.bin' size='-1'/>")),
      Serve("huge.xml", huge),
      Serve("notxml.xml", {'<', 'f'}),
      s_server->Http("/files/missing.xml"),
  };
  for (const std::string& url : refused) {
    SCOPED_TRACE(url);
    std::filesystem::remove_all(m_save);
    auto refusing = Environment("<archive id='a' path='a.bin' download='" + url + "'/>");
    TransferUser refusedUser;
    EXPECT_EQ(refusing->ConfirmDownload(true, &refusedUser), 1);
    ASSERT_EQ(refusedUser.boxes.size(), 1u);
    EXPECT_EQ(refusedUser.boxes[0], "ファイル情報をインターネットから取得出来ませんでした");
    EXPECT_FALSE(std::filesystem::exists(m_save + "/a.bin"));
  }
}

TEST_F(EnvironmentTransferTest, ArchivesAreMountedEncipheredCopiesReadBackAndDynamicOnesRecorded) {
  SSystem::SSmartBuffer buffer;
  ArchiveTest::WriteArchive(&buffer, {ArchiveTest::File(u"readme.txt", ArchiveTest::Text(20, 1))},
                            ArchiveTest::kKey);
  const std::vector<uint8_t> archive = ArchiveTest::BufferBytes(buffer);
  const std::string url = Serve("data.arc", archive);
  const std::string source = m_folder + "/late.arc";
  WriteTransferFile(source, archive);
  const std::string dynamic = m_save + "/dynamic.xml";
  WriteTransferFile(dynamic, {});
  std::ofstream(dynamic) << "<veldrin><archive id='late' path='late.arc' load_dynamic='true' display_name='Late'>"
                         << FileChild(source, archive, true) << "</archive></veldrin>";
  auto environment = Environment("<archive id='main' path='main.arc' encrypt32='true' key='entry key'>" +
                                     FileChild(url, archive) + "</archive>",
                                 " dynamic_env='" + dynamic + "'");
  ASSERT_EQ(environment->GetDynamicEntries().GetLength(), 1u);
  // Archives open through the default environment, which finds them in
  // the save directory.
  ASSERT_TRUE(SSystem::SEnvironmentInterface::SetDefault(environment.get()));
  TransferUser user;
  EXPECT_EQ(environment->ConfirmDownload(true, &user), 0);
  ASSERT_GE(environment->FindOpener(u"main"), 0);
  std::unique_ptr<SSystem::SFileInterface> entry(
      environment->GetOpener(environment->FindOpener(u"main"))->OpenFile(u"readme.txt", SSystem::modeRead));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(ArchiveTest::ReadAll(*entry), ArchiveTest::Text(20, 1));
  // The local copy is enciphered for this machine.
  EXPECT_NE(ReadTransferFile(m_save + "/main.arc"), archive);
  SString machine;
  SSystem::GetMachineIdentifier(machine);
  OXMIR::ZGLDecrypt32File plain;
  ASSERT_EQ(plain.Open(SSystem::SFile::NewOpenFile(Utf16(m_save + "/main.arc"), SSystem::modeRead), true,
                       machine.GetString()),
            0);
  EXPECT_EQ(ArchiveTest::ReadAll(plain), archive);
  // A second run finds the enciphered copy up to date.
  {
    auto again = Environment("<archive id='main' path='main.arc' encrypt32='true'>" + FileChild(url, archive) +
                             "</archive>");
    std::filesystem::remove(s_server->FilesDirectory() + "/data.arc");
    TransferUser quiet;
    EXPECT_EQ(again->ConfirmDownload(false, &quiet), 0);
    EXPECT_TRUE(quiet.boxes.empty());
  }

  // The dynamic archive comes when asked for, once.
  EXPECT_LT(environment->FindOpener(u"late"), 0);
  environment->LoadDynamicArchive(u"none");
  EXPECT_FALSE(environment->HasTransferEntries());
  environment->LoadDynamicArchive(u"late");
  ASSERT_TRUE(environment->HasTransferEntries());
  EXPECT_EQ(environment->ConfirmDownload(true, &user), 0);
  EXPECT_GE(environment->FindOpener(u"late"), 0);
  environment->LoadDynamicArchive(u"late");
  EXPECT_FALSE(environment->HasTransferEntries());
  SSystem::SEnvironmentInterface::ClearDefault(environment.get());
  // Already listed in the dynamic document: not added twice.
  const std::vector<uint8_t> bytes = ReadTransferFile(dynamic);
  const std::string saved(bytes.begin(), bytes.end());
  EXPECT_NE(saved.find("id=\"late\""), std::string::npos) << saved;
  EXPECT_EQ(saved.find("id=\"late\""), saved.rfind("id=\"late\"")) << saved;
}

TEST_F(EnvironmentTransferTest, DecliningStillMountsTheArchivesPresent) {
  SSystem::SSmartBuffer buffer;
  ArchiveTest::WriteArchive(&buffer, {ArchiveTest::File(u"old.txt", ArchiveTest::Text(2, 7))}, ArchiveTest::kKey);
  const std::vector<uint8_t> present = ArchiveTest::BufferBytes(buffer);
  const std::vector<uint8_t> newer = TransferPattern(5000, 10);
  WriteTransferFile(m_save + "/kept.arc", present);
  auto environment = Environment("<archive id='kept' path='" + m_save + "/kept.arc'>" +
                                 FileChild(Serve("kept.arc", newer), newer) + "</archive>");
  TransferUser user;
  user.answers = {SSystem::MB_RESULT_CANCEL};
  EXPECT_EQ(environment->ConfirmDownload(false, &user), 2);
  EXPECT_EQ(user.boxes, std::vector<std::string>{"Should download 1 files (0MB)"});
  EXPECT_FALSE(environment->HasTransferEntries());
  ASSERT_GE(environment->FindOpener(u"kept"), 0);
  std::unique_ptr<SSystem::SFileInterface> entry(
      environment->GetOpener(environment->FindOpener(u"kept"))->OpenFile(u"old.txt", SSystem::modeRead));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(ArchiveTest::ReadAll(*entry), ArchiveTest::Text(2, 7));
  EXPECT_EQ(ReadTransferFile(m_save + "/kept.arc"), present);
}

TEST_F(EnvironmentTransferTest, NewDynamicArchivesAreWrittenIntoTheDynamicDocument) {
  SSystem::SSmartBuffer buffer;
  ArchiveTest::WriteArchive(&buffer, {ArchiveTest::File(u"a.txt", ArchiveTest::Text(3, 2))}, ArchiveTest::kKey);
  const std::vector<uint8_t> archive = ArchiveTest::BufferBytes(buffer);
  const std::string url = Serve("dyn.arc", archive);
  auto environment = Environment("", " dynamic_env='dynamic.xml'");
  SEnvironment::TransferEntry* entry = environment->AddArchiveFromFile(
      u"dyn", u"Dyn", u"dyn.arc", Utf16(url), u"k", 0, archive.size(), false);
  ASSERT_NE(entry, nullptr);
  entry->nCRC = static_cast<uint32_t>(std::stoul(TransferCRC(archive), nullptr, 16));
  entry->bDynamic = true;
  EXPECT_EQ(environment->AddArchiveFromFile(u"dyn", u"", u"x", u"y", u"", 0, 0, false), nullptr);
  TransferUser user;
  EXPECT_EQ(environment->ConfirmDownload(true, &user), 0);
  const std::vector<uint8_t> bytes = ReadTransferFile(m_save + "/dynamic.xml");
  SSystem::SXMLDocument saved;
  ASSERT_EQ(saved.ReadDocument(bytes.data(), bytes.size(), nullptr), 0);
  ASSERT_EQ(saved.m_arrayChildren.GetLength(), 1u);
  SSystem::SXMLDocument* root = saved.m_arrayChildren[0];
  ASSERT_EQ(root->FindChild(SSystem::SXMLDocument::nodeElement, u"archive"), 0);
  SSystem::SXMLDocument* recorded = root->m_arrayChildren[0];
  EXPECT_EQ(recorded->GetAttrString(u"id"), u"dyn");
  EXPECT_EQ(recorded->GetAttrString(u"path"), u"dyn.arc");
  EXPECT_EQ(recorded->GetAttrString(u"key"), u"k");
  EXPECT_EQ(recorded->GetAttrString(u"display_name"), u"Dyn");
  EXPECT_EQ(recorded->FindAttribute(u"download"), nullptr);
  ASSERT_EQ(recorded->FindChild(SSystem::SXMLDocument::nodeElement, u"file"), 0);
  SSystem::SXMLDocument* file = recorded->m_arrayChildren[0];
  EXPECT_EQ(Utf8(file->GetAttrString(u"path")), url);
  EXPECT_EQ(Utf8(file->GetAttrString(u"crc")), TransferCRC(archive));
  EXPECT_EQ(Utf8(file->GetAttrString(u"size")), std::to_string(archive.size()));

  // The next run reads the document from where it was written (the save
  // folder, not the working folder), so the archive stays known.
  auto next = Environment("", " dynamic_env='dynamic.xml'");
  SSystem::SXMLDocument* reread = next->GetDynamicEnvironmentElement();
  ASSERT_NE(reread, nullptr);
  ASSERT_EQ(reread->m_arrayChildren.GetLength(), 1u);
  EXPECT_EQ(reread->m_arrayChildren[0]->GetAttrString(u"id"), u"dyn");
}

TEST_F(EnvironmentTransferTest, ThePrivilegedWriterWritesBeneathItsRootOnly) {
  const std::vector<uint8_t> bytes = TransferPattern(150000, 9);
  const std::vector<uint8_t> previous = TransferPattern(10, 9);
  const std::string url = Serve("via.bin", bytes);
  m_before = "<veldrin><update serv_cmd_line='&quot;" + std::string(ZORVIK_PRIVWRITE_PATH) + "&quot; --root &quot;" +
             m_save + "&quot;'/></veldrin>";
  std::filesystem::create_directories(m_save);
  WriteTransferFile(m_save + "/data/via.bin", previous);
  auto environment = Environment(FilesInData(FileChild(url, bytes, true)));
  TransferUser user;
  EXPECT_EQ(environment->ConfirmDownload(true, &user), 0);
  EXPECT_TRUE(user.boxes.empty());
  EXPECT_EQ(ReadTransferFile(m_save + "/data/via.bin"), bytes);
  EXPECT_TRUE(NoTemporaryFilesIn(m_save));
  // Without a helper that starts, the files are written as this user.
  m_before = "<veldrin><update serv_cmd_line='/nonexistent/zorvik-privwrite'/></veldrin>";
  WriteTransferFile(m_folder + "/elsewhere/via.bin", previous);
  auto asUser = Environment("<file path='" + m_folder + "/elsewhere'>" + FileChild(url, bytes) + "</file>");
  EXPECT_EQ(asUser->ConfirmDownload(true, &user), 0);
  EXPECT_EQ(ReadTransferFile(m_folder + "/elsewhere/via.bin"), bytes);
  std::filesystem::remove_all(m_folder + "/elsewhere");
  // A local path outside the helper's root cannot be created.
  m_before = "<veldrin><update serv_cmd_line='&quot;" + std::string(ZORVIK_PRIVWRITE_PATH) + "&quot; --root &quot;" +
             m_save + "&quot;'/></veldrin>";
  auto outside = Environment("<file path='" + m_folder + "/elsewhere'>" + FileChild(url, bytes) + "</file>");
  EXPECT_EQ(outside->ConfirmDownload(true, &user), 1);
  ASSERT_EQ(user.boxes.size(), 1u);
  EXPECT_EQ(user.boxes[0], "書き出し先ファイルを作成出来ませんでした");
  EXPECT_FALSE(std::filesystem::exists(m_folder + "/elsewhere/via.bin"));
}

}  // namespace
