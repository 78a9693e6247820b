// Archives as openers: entries reached through the engine's path resolution
// (plain and enciphered archives on disk, under a scheme, below an offset
// opener, read by the XML reader), several threads at once, the files of
// the archive's own open entry, and duplicates.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "archive_test_support.h"
#include "common/codec/oxmir_archive_file.h"
#include "common/codec/oxmir_cipher32_file.h"
#include "common/system/s_file.h"
#include "common/system/s_offset_file_opener.h"
#include "common/system/s_url_opener.h"
#include "common/system/s_xml_document.h"

namespace {

using namespace ArchiveTest;
using SSystem::modeCreate;
using SSystem::modeRead;
using SSystem::modeWrite;
using SSystem::shareRead;
using SSystem::SString;

// The folder is appended last, so the indexes into the sample tree stay as they are. Its document
// is compressed and enciphered, so reading it takes both the decoder and the entry key.
std::vector<Node> TreeWithDocument() {
  std::vector<Node> tree = SampleTree();
  const std::string xml = "<?xml version=\"1.0\"?>\r\n<setup><item name=\"first\"/></setup>\r\n";
  tree.push_back(Folder(u"Config", {File(u"Setup.XML", {xml.begin(), xml.end()},
                                         ZGLArchiveFile::ENCODE_COMPRESSED_ENCIPHERED)}));
  return tree;
}

// The scheme lookup is a plain function pointer, so the lambda installed for it cannot capture the
// table and finds it through this pointer. One SchemeResolution can therefore be active at a time.
SSystem::SVirtualURLOpener* g_testSchemes = nullptr;

// Installs a scheme table of the test's own as the engine's URL opener.
class SchemeResolution {
 public:
  SchemeResolution() {
    // The whole resolver is saved before any field is changed, so that the destructor can put it
    // back in one assignment.
    m_saved = SSystem::g_fileResolver;
    g_testSchemes = &m_schemes;
    SSystem::g_fileResolver.pURLOpener = &m_schemes;
    SSystem::g_fileResolver.pfnFindScheme = [](const char16_t* path) {
      return g_testSchemes->FindScheme(path);
    };
  }
  ~SchemeResolution() {
    // The engine's resolver comes back first, so no path is looked up in the table while its
    // schemes are being removed.
    SSystem::g_fileResolver = m_saved;
    m_schemes.RemoveAllSchemes();
    g_testSchemes = nullptr;
  }
  // The resolver and g_testSchemes point at this object's table, which a copy would not have at
  // the same address.
  SchemeResolution(const SchemeResolution&) = delete;
  SchemeResolution& operator=(const SchemeResolution&) = delete;

  // The table takes the archive over.
  void Mount(const char16_t* scheme, ZGLArchiveFile* archive) {
    m_schemes.AddScheme(scheme, archive, 0);
  }

 private:
  SSystem::FILE_RESOLVER m_saved;
  SSystem::SVirtualURLOpener m_schemes;
};

// An archive over a file opened the way the engine opens any path.
ZGLArchiveFile* OpenArchive(const std::string& path, const char16_t* fileKey) {
  // The file is opened with shared reading because a test opens the same path again while the
  // first archive is still mounted.
  SFileInterface* file =
      SFileInterface::OpenDefaultFile(SString(path.c_str()), modeRead | shareRead);
  // A fatal assertion needs a void function, so these checks only record the failure.
  EXPECT_NE(file, nullptr);
  if (fileKey != nullptr) {
    // Two separate keys: fileKey deciphers the file as a whole beneath the archive, and kKey set
    // below deciphers entries inside it. Each layer takes over the one beneath, so the caller ends
    // up owning just the archive.
    auto* deciphered = new OXMIR::ZGLDecrypt32File;
    EXPECT_EQ(deciphered->Open(file, true, fileKey), 0);
    file = deciphered;
  }
  auto* archive = new ZGLArchiveFile;
  EXPECT_EQ(archive->Open(file, true, modeRead | shareRead, nullptr), 0);
  archive->SetEntryKey(kKey);
  return archive;
}

std::vector<uint8_t> ReadPath(const char16_t* path) {
  std::unique_ptr<SFileInterface> file(SFileInterface::OpenDefaultFile(path, modeRead));
  EXPECT_NE(file, nullptr) << Utf8(path);
  return file != nullptr ? ReadAll(*file) : std::vector<uint8_t>{};
}

TEST(ArchiveResolution, EntriesOpenThroughTheEnginesPaths) {
  // Declared first and so destroyed last, after the mounted archives have let go of their files in
  // the folder.
  ZorvikTest::TempDirectory folder;
  const std::vector<Node> tree = TreeWithDocument();
  const std::string plainPath = folder / "data.arc";
  const std::string sealedPath = folder / "sealed.arc";
  {
    // The block ends before the archive is read, which closes the disk file first.
    std::unique_ptr<SFileInterface> disk(
        SFileInterface::OpenDefaultFile(SString(plainPath.c_str()), modeCreate | modeWrite));
    ASSERT_NE(disk, nullptr);
    WriteArchive(disk.get(), tree, kKey);
  }
  {
    // The same archive inside an enciphered file keyed for this machine.
    OXMIR::ZGLEncrypt32FileWriter writer;
    ASSERT_EQ(writer.Open(SFileInterface::OpenDefaultFile(SString(sealedPath.c_str()),
                                                          modeCreate | modeWrite),
                          true, u"machine text"),
              0);
    SSmartBuffer archive;
    WriteArchive(&archive, tree, kKey);
    const std::vector<uint8_t> bytes = BufferBytes(archive);
    ASSERT_EQ(writer.Write(bytes.data(), static_cast<unsigned>(bytes.size())), bytes.size());
    // Closed explicitly, not left to the destructor, so that an error while finishing the file
    // shows.
    ASSERT_EQ(writer.Close(), 0);
  }
  SchemeResolution resolution;
  resolution.Mount(u"pack://", OpenArchive(plainPath, nullptr));
  resolution.Mount(u"sealed://", OpenArchive(sealedPath, u"machine text"));

  for (const char16_t* scheme : {u"pack://", u"sealed://"}) {
    const std::u16string base(scheme);
    SSystem::SXMLDocument document;
    // The stored name is Config/Setup.XML. Scheme, case folding, decompression and deciphering all
    // have to work for the parser to see any text.
    ASSERT_EQ(document.ReadFile((base + u"CONFIG/setup.xml").c_str(), nullptr), 0);
    EXPECT_GE(document.FindChild(SSystem::SXMLDocument::nodeElement, u"setup"), 0);
    EXPECT_EQ(ReadPath((base + u"Sub/Deeper/X.BIN").c_str()), tree[6].children[1].children[0].data);
    EXPECT_EQ(ReadPath((base + u"sub\\inner.txt").c_str()), tree[6].children[0].data);
    EXPECT_EQ(ReadPath((base + u"data.bin").c_str()), tree[1].data);
    EXPECT_TRUE(SSystem::g_fileResolver.pURLOpener->IsExistingFile((base + u"readme.txt").c_str()));
    EXPECT_FALSE(SSystem::g_fileResolver.pURLOpener->IsExistingFile((base + u"nothing").c_str()));
    // A missing entry gives null from the full path resolution as well, not just from the archive.
    EXPECT_EQ(SFileInterface::OpenDefaultFile((base + u"nothing").c_str(), modeRead), nullptr);
    SSystem::SObjectArray<SString> names;
    SSystem::g_fileResolver.pURLOpener->ListDirectories(names, (base + u"sub").c_str());
    ASSERT_EQ(names.GetLength(), 1u);
    EXPECT_EQ(*names[0], SString(u"Deeper"));
    SSystem::FILE_STATE state;
    ASSERT_EQ(SSystem::g_fileResolver.pURLOpener->QueryFileState((base + u"zeta").c_str(), &state),
              0);
    EXPECT_EQ(state.attributes, SSystem::FILE_STATE::ATTRIBUTE_DIRECTORY);
  }

  // Below an offset opener, paths stay inside their folder of the archive.
  ZGLArchiveFile* archive = OpenArchive(plainPath, nullptr);
  // The offset opener takes the archive over. The files opened through it are declared later and
  // so are destroyed before it.
  SSystem::SOffsetFileOpener sub(u"SUB", u'/', archive, true);
  std::unique_ptr<SFileInterface> inner(sub.OpenFile(u"deeper/日本語.txt", modeRead));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(ReadAll(*inner), tree[6].children[1].children[1].data);
  // readme.txt does exist in the archive's root, so null here shows that the parent step was
  // refused and not that the entry was missing.
  EXPECT_EQ(sub.OpenFile(u"../readme.txt", modeRead), nullptr);
  // A file opened from the archive answers path questions through it.
  EXPECT_TRUE(inner->IsExistingFile(u"config/setup.xml"));
}

TEST(ArchiveThreads, ThreadsReadDifferentEntriesAtOnce) {
  ZorvikTest::TempDirectory folder;
  const std::vector<Node> tree = TreeWithDocument();
  const std::string path = folder / "data.arc";
  {
    std::unique_ptr<SFileInterface> disk(
        SFileInterface::OpenDefaultFile(SString(path.c_str()), modeCreate | modeWrite));
    WriteArchive(disk.get(), tree, kKey);
  }
  // All threads share this one archive object. OpenFile has to give each caller a file that does
  // not disturb the others' positions.
  std::unique_ptr<ZGLArchiveFile> archive(OpenArchive(path, nullptr));
  struct Job {
    const char16_t* path;
    const std::vector<uint8_t>* data;
  };
  // The jobs point into tree, which stays unchanged until the threads are joined. Each list mixes
  // encodings or levels, so that different reading paths overlap in time.
  const std::vector<std::vector<Job>> jobs = {
      {{u"data.bin", &tree[1].data}, {u"readme.txt", &tree[0].data}},
      {{u"secret.dat", &tree[2].data}, {u"sub/deeper/x.bin", &tree[6].children[1].children[0].data}},
      {{u"both.dat", &tree[3].data}, {u"sub/inner.txt", &tree[6].children[0].data}},
  };
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (const std::vector<Job>& list : jobs) {
    // The list is captured by value, which gives each thread its own copy; archive and failures
    // are shared by reference.
    threads.emplace_back([&archive, &failures, list] {
      for (int round = 0; round < 15; ++round) {
        for (const Job& job : list) {
          std::unique_ptr<SFileInterface> file(archive->OpenFile(job.path, modeRead));
          // The piece size runs from 1000 to 1014 over the rounds, so the threads do not stay in
          // step. A missing file counts as a failure before it could be read.
          if (file == nullptr || ReadAll(*file, 1000 + round) != *job.data) {
            ++failures;
          }
        }
      }
    });
  }
  // Meanwhile another thread walks the archive's own directories.
  threads.emplace_back([&archive, &failures] {
    SSystem::SObjectArray<SString> names;
    for (int round = 0; round < 30; ++round) {
      archive->ListFiles(names, round % 2 != 0 ? u"sub/deeper" : u"config");
      // sub/deeper holds two files and config one. The names array belongs to this thread.
      if (names.GetLength() != (round % 2 != 0 ? 2u : 1u)) {
        ++failures;
      }
    }
  });
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(failures.load(), 0);
}

class ArchiveEntryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteArchive(&m_file, m_tree, kKey);
    m_file.Seek(0, SFileInterface::SeekBegin);
    ASSERT_EQ(m_archive.Open(&m_file, false, modeRead, nullptr), 0);
    m_archive.SetEntryKey(kKey);
  }

  std::vector<Node> m_tree = SampleTree();
  // Lent to the archive, so it is declared before m_archive and destroyed after it.
  SSmartBuffer m_file;
  ZGLArchiveFile m_archive;
};

TEST_F(ArchiveEntryFiles, RefFileOfAnotherEntryReadsAndClosesNothing) {
  std::unique_ptr<SFileInterface> first(m_archive.OpenFile(u"readme.txt", ZGLArchiveFile::openAsEntry));
  ASSERT_NE(first, nullptr);
  // With openAsEntry the entry becomes the archive's own open entry and the file returned is a
  // RefFile to it, which is what permits the cast.
  auto* ref = static_cast<ZGLArchiveFile::RefFile*>(first.get());
  EXPECT_EQ(ref->GetLength(), m_tree[0].data.size());
  uint8_t head[10];
  ASSERT_EQ(ref->Read(head, 10), 10u);
  EXPECT_TRUE(std::equal(head, head + 10, m_tree[0].data.begin()));
  EXPECT_TRUE(ref->IsExistingFile(u"sub/inner.txt"));

  // Another entry opened: the file of the first reads and closes nothing.
  ASSERT_EQ(m_archive.DescendFile(u"data.bin", nullptr, true), 0);
  EXPECT_EQ(ref->Read(head, 10), 0u);
  EXPECT_EQ(ref->GetLength(), 0u);
  EXPECT_FALSE(ref->IsSeekable());
  // Deleting a file normally closes its entry. This one lost its entry, so data.bin has to stay
  // open and be read from its start.
  first.reset();
  ASSERT_NE(m_archive.GetCurrentEntry(), nullptr);
  EXPECT_STREQ(m_archive.GetCurrentEntry()->pszName, "data.bin");
  EXPECT_EQ(ReadAll(m_archive), m_tree[1].data);
  EXPECT_EQ(m_archive.AscendFile(), 0);

  // Its own entry is closed by it, once, with the result kept.
  std::unique_ptr<SFileInterface> second(m_archive.OpenFile(u"data.bin", ZGLArchiveFile::openAsEntry));
  ASSERT_NE(second, nullptr);
  ref = static_cast<ZGLArchiveFile::RefFile*>(second.get());
  EXPECT_EQ(ref->GetCloseResult(), ZGLArchiveFile::RefFile::kNotClosed);
  EXPECT_EQ(ReadAll(*ref, 333), m_tree[1].data);
  // Detaching closes the entry while the file object lives on. The result is 0 because the entry
  // was read to its end and its checksum matched.
  ref->DetachFile();
  EXPECT_EQ(ref->GetCloseResult(), 0);
  EXPECT_EQ(m_archive.GetCurrentEntry(), nullptr);
  EXPECT_EQ(ref->Read(head, 10), 0u);
  EXPECT_EQ(m_archive.OpenFile(u"none", ZGLArchiveFile::openAsEntry), nullptr);

  // A file that outlives its archive reads nothing.
  SSmartBuffer copy;
  WriteArchive(&copy, m_tree, kKey);
  copy.Seek(0, SFileInterface::SeekBegin);
  // Made with new so that it can be deleted while its file still exists. The buffer copy outlives
  // both.
  auto* archive = new ZGLArchiveFile;
  ASSERT_EQ(archive->Open(&copy, false, modeRead, nullptr), 0);
  std::unique_ptr<SFileInterface> orphan(archive->OpenFile(u"readme.txt", ZGLArchiveFile::openAsEntry));
  ASSERT_NE(orphan, nullptr);
  delete archive;
  EXPECT_EQ(orphan->Read(head, 10), 0u);
  EXPECT_FALSE(orphan->IsExistingFile(u"readme.txt"));
}

// A memory file that cannot be duplicated.
class SingleFile : public SSmartBuffer {
 public:
  // Makes the archive fall back to its single file handle, whose position it then has to share
  // between the open entry and OpenFile.
  SFileInterface* Duplicate() override { return nullptr; }
};

TEST_F(ArchiveEntryFiles, OpenFileLeavesTheOpenEntryWhereItWas) {
  const std::vector<uint8_t> bytes = BufferBytes(m_file);
  for (const bool canDuplicate : {true, false}) {
    SSmartBuffer* file = canDuplicate ? new SSmartBuffer : new SingleFile;
    file->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    file->Seek(0, SFileInterface::SeekBegin);
    ZGLArchiveFile archive;
    ASSERT_EQ(archive.Open(file, true, modeRead, nullptr), 0);
    archive.SetEntryKey(kKey);
    // One compressed and one plain entry, since they keep their place in different ways: a decoder
    // in the middle of its code, and a bare position in the file.
    for (const char16_t* name : {u"data.bin", u"readme.txt"}) {
      const std::vector<uint8_t>& data = name[0] == u'd' ? m_tree[1].data : m_tree[0].data;
      ASSERT_EQ(archive.DescendFile(name, nullptr, true), 0);
      std::vector<uint8_t> half(data.size() / 2);
      ASSERT_EQ(archive.Read(half.data(), static_cast<unsigned>(half.size())), half.size());
      // Opened in the middle of the other stream. It is decoded into memory, so it works without a
      // duplicate as well, as long as the position of the shared file is put back.
      std::unique_ptr<SFileInterface> other(archive.OpenFile(u"Secret.dat", modeRead));
      ASSERT_NE(other, nullptr);
      EXPECT_EQ(ReadAll(*other), m_tree[2].data);
      std::unique_ptr<SFileInterface> plain(archive.OpenFile(u"sub/deeper/日本語.txt", modeRead));
      // Without a duplicate a plain entry has no file of its own to view.
      EXPECT_EQ(plain != nullptr, canDuplicate);
      half.resize(data.size());
      // The rest is size minus half, not half again, so that an odd size loses nothing: 5 bytes
      // are read as 2 and 3.
      ASSERT_EQ(archive.Read(half.data() + data.size() / 2,
                             static_cast<unsigned>(data.size() - data.size() / 2)),
                data.size() - data.size() / 2);
      EXPECT_EQ(half, data) << Utf8(name);
      // The checksum still matches, so the interruption neither skipped nor repeated a byte.
      EXPECT_EQ(archive.AscendFile(), 0);
    }
  }
}

TEST_F(ArchiveEntryFiles, DuplicatesFollowTheOpenEntry) {
  // A plain entry: a view of its bytes.
  ASSERT_EQ(m_archive.DescendFile(u"readme.txt", nullptr, false), 0);
  std::unique_ptr<SFileInterface> copy(m_archive.Duplicate());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(ReadAll(*copy), m_tree[0].data);
  // Decoded whole: a copy of the decoded bytes.
  ASSERT_EQ(m_archive.DescendFile(u"secret.dat", kKey, false), 0);
  EXPECT_TRUE(m_archive.IsSeekable());
  // Moves the entry to its last byte before it is duplicated, and the copy is rewound before
  // reading, so nothing here depends on where a duplicate starts.
  EXPECT_EQ(m_archive.Seek(-1, SFileInterface::SeekEnd), m_tree[2].data.size() - 1);
  copy.reset(m_archive.Duplicate());
  ASSERT_NE(copy, nullptr);
  copy->Seek(0, SFileInterface::SeekBegin);
  EXPECT_EQ(ReadAll(*copy), m_tree[2].data);
  // Streamed: a file of the open entry.
  ASSERT_EQ(m_archive.DescendFile(u"secret.dat", kKey, true), 0);
  // Nothing is decoded in advance, so there is no buffer to copy: reading the duplicate uses up
  // the archive's own stream, and deleting it closes the entry.
  copy.reset(m_archive.Duplicate());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(ReadAll(*copy, 100), m_tree[2].data);
  copy.reset();
  EXPECT_EQ(m_archive.GetCurrentEntry(), nullptr);
  // No entry: a view of the current level.
  EXPECT_EQ(m_archive.DescendDirectory(u"zeta", nullptr), 0);
  copy.reset(m_archive.Duplicate());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetLength(), m_archive.GetLength());
  const std::vector<uint8_t> level = ReadAll(*copy);
  // A chunk header of 16 bytes, which starts with the 8 characters checked below, and an entry
  // count of 4 bytes with no records behind it.
  ASSERT_EQ(level.size(), 16u + 4u);  // an empty table
  EXPECT_EQ(std::string(level.begin(), level.begin() + 8), "DirEntry");
}

}  // namespace
