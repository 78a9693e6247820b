// Fragment files: reading across fragment boundaries, seeking, the shared
// cache and its limit (counted through the opener), duplicates, coded
// fragments, paths below the index's folder and damaged indexes.
#include "common/system/s_fragment_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_huffman_coder.h"
#include "common/system/s_initialize.h"
#include "common/system/s_standard_file_opener.h"
#include "common/system/s_url_opener.h"
#include "opener_test_support.h"
#include "support/temp_directory.h"

namespace {

using OpenerTest::CallLog;
using OpenerTest::RecordingOpener;
using SSystem::SFileInterface;
using SSystem::SFragmentFile;
using SSystem::SFragmentFileOpener;
using SSystem::SString;

// Letters run on from first and start over after 26, so neighbouring bytes differ and a read from
// the wrong offset shows. Bytes(10, 'a') is "abcdefghij".
std::string Bytes(size_t size, char first) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>(first + i % 26);
  }
  return bytes;
}

// Collects what the encoder's bit stream puts out, so a test can use it as the contents of a data
// file. Returning size reports each write as taken whole.
class CodecOutput : public SSystem::SOutputStream {
 public:
  unsigned Write(const void* data, unsigned size) override {
    bytes.append(static_cast<const char*>(data), size);
    return size;
  }
  std::string bytes;
};

// The buffer is made as long as the request, then cut to the count Read returns. An empty result
// therefore means that nothing was read, which the loops below take as the end of the file.
std::string ReadSome(SFileInterface* file, unsigned size) {
  std::string out(size, '\0');
  out.resize(file->Read(out.data(), size));
  return out;
}

class FragmentTest : public ::testing::Test {
 protected:
  // Writes the data files and an index listing them ({size, file, coded}).
  struct Part {
    // Goes into the index as given and need not match data.size(): a coded part states its decoded
    // length, and a test can state more than the data file holds.
    unsigned size;
    std::string file;
    std::string data;  // what the data file holds (plain or coded)
    bool coded = false;
  };

  // Puts the index and its data files together under "dir", since data paths are taken relative to
  // the index. Returns the path to open.
  std::string WriteIndex(const std::string& name, const std::vector<Part>& parts) {
    std::string xml = "<?xml version=\"1.0\"?>\r\n<fragments>\r\n";
    for (const Part& part : parts) {
      xml += "\t<fragment size=\"" + std::to_string(part.size) + "\" file=\"" + part.file + "\"" +
             (part.coded ? " encode=\"oxnel\"" : "") + "/>\r\n";
      // A part with a size but no data is listed without its data file being written; a part of
      // size 0 gets an empty file.
      if (!part.data.empty() || part.size == 0) {
        const std::string path = m_directory / ("dir/" + part.file);
        // A part's name may hold folders of its own, and ofstream does not create them.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The temporary stream closes at the end of the statement, so the data is on disk before a
        // test opens it.
        std::ofstream(path, std::ios::binary) << part.data;
      }
    }
    xml += "</fragments>\r\n";
    // Needed when no part wrote a data file, since the folder would not exist yet.
    std::filesystem::create_directories(m_directory / "dir");
    std::ofstream(m_directory / ("dir/" + name)) << xml;
    return m_directory / ("dir/" + name);
  }

  // The caller deletes the file it gets; the result is null when the index is refused.
  SFileInterface* OpenIndex(const std::string& path) {
    return m_opener.OpenFile(SString(path.c_str()), SSystem::modeRead);
  }

  // Counts how often a data file was opened on disk. A fragment served from the cache adds
  // nothing, so this tells cache hits from loads.
  size_t DataOpens(const std::string& file) const {
    return m_log.Count("disk open " + (m_directory / ("dir/" + file)));
  }

  ZorvikTest::TempDirectory m_directory;
  CallLog m_log;
  SSystem::SStandardFileOpener m_disk;
  // Declared last and so destroyed first: the recording opener inside points to m_log and m_disk.
  SFragmentFileOpener m_opener{new RecordingOpener("disk", &m_log, &m_disk)};
};

TEST_F(FragmentTest, ReadsAcrossFragmentBoundaries) {
  const std::string a = Bytes(10, 'a'), b = Bytes(20, 'A');
  SFileInterface* file = OpenIndex(WriteIndex("index.xml", {{10, "part1.bin", a}, {20, "part2.bin", b}}));
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file->GetClassName(), "SSystem::SFragmentFile");
  EXPECT_EQ(file->GetLength(), 30u);
  EXPECT_EQ(file->GetPosition(), 0u);
  EXPECT_EQ(file->Seek(5, SFileInterface::SeekBegin), 5u);
  // Five bytes are left in the first fragment from position 5, so the other ten come from the
  // second and the position ends at 20.
  EXPECT_EQ(ReadSome(file, 15), a.substr(5) + b.substr(0, 10));
  EXPECT_EQ(file->GetPosition(), 20u);

  // Reads that end exactly on a boundary go on with the next fragment.
  for (unsigned piece : {1u, 3u, 10u, 7u, 30u, 64u}) {
    // All piece sizes use the same file object, so each pass has to rewind. Pieces of 1 and 10
    // stop exactly at byte 10, 3 and 7 straddle it, 30 is the whole file and 64 asks for more than
    // there is.
    file->Seek(0, SFileInterface::SeekBegin);
    std::string all;
    for (std::string got; !(got = ReadSome(file, piece)).empty();) {
      all += got;
    }
    EXPECT_EQ(all, a + b) << "pieces of " << piece;
  }
  // The file can only be read: Write takes no bytes and SetEndOfFile returns 1.
  EXPECT_EQ(file->Write("x", 1), 0u);
  EXPECT_EQ(file->SetEndOfFile(), 1);
  EXPECT_TRUE(file->IsSeekable());
  delete file;
}

TEST_F(FragmentTest, SeekingToAndBeyondTheEnd) {
  SFileInterface* file =
      OpenIndex(WriteIndex("index.xml", {{10, "p1", Bytes(10, 'a')}, {20, "p2", Bytes(20, 'A')}}));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Seek(30, SFileInterface::SeekBegin), 30u);
  EXPECT_EQ(ReadSome(file, 10), "");
  EXPECT_EQ(file->Seek(-3, SFileInterface::SeekEnd), 27u);
  // Position 27 is byte 17 of the second fragment, which begins at 10, so only "RST" is left of
  // the ten bytes asked for.
  EXPECT_EQ(ReadSome(file, 10), Bytes(20, 'A').substr(17));
  // The read before ended at 30, so 20 back is 10, the first byte of the second fragment.
  EXPECT_EQ(file->Seek(-20, SFileInterface::SeekCurrent), 10u);
  EXPECT_EQ(ReadSome(file, 2), "AB");
  // Targets outside the file are clamped, not refused: 500 becomes the length 30, and 500 back
  // from there becomes 0.
  EXPECT_EQ(file->Seek(500, SFileInterface::SeekBegin), 30u);
  EXPECT_EQ(file->Seek(-500, SFileInterface::SeekCurrent), 0u);
  EXPECT_EQ(ReadSome(file, 1), "a");
  delete file;
}

TEST_F(FragmentTest, CacheKeepsTheMostRecentFragments) {
  std::vector<Part> parts;
  for (int i = 0; i < 5; ++i) {
    // Each fragment starts one letter later: f0 holds "abcd" and f1 holds "bcde". The letters read
    // back below thus tell which fragment they came from.
    parts.push_back({4, "f" + std::to_string(i), Bytes(4, static_cast<char>('a' + i))});
  }
  SFileInterface* file = OpenIndex(WriteIndex("index.xml", parts));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(static_cast<SFragmentFile*>(file)->GetCacheLimit(), 4);
  // All five in order, then the first again: it left the cache of four.
  EXPECT_EQ(ReadSome(file, 20).size(), 20u);
  file->Seek(0, SFileInterface::SeekBegin);
  EXPECT_EQ(ReadSome(file, 1), "a");
  EXPECT_EQ(DataOpens("f0"), 2u);
  // Loading f0 again makes no other fragment load again, so the rest stay at one open each.
  for (int i = 1; i < 5; ++i) {
    EXPECT_EQ(DataOpens("f" + std::to_string(i)), 1u);
  }
  delete file;

  // Back and forth between two fragments reads each data file once.
  m_log.calls.clear();
  file = OpenIndex(WriteIndex("index.xml", parts));
  for (int round = 0; round < 3; ++round) {
    // Positions 1 and 5 are the second bytes of f0 and f1, "b" and "c". Both fragments fit in the
    // cache, so rounds two and three open nothing.
    file->Seek(1, SFileInterface::SeekBegin);
    EXPECT_EQ(ReadSome(file, 1), "b");
    file->Seek(5, SFileInterface::SeekBegin);
    EXPECT_EQ(ReadSome(file, 1), "c");
  }
  EXPECT_EQ(DataOpens("f0"), 1u);
  EXPECT_EQ(DataOpens("f1"), 1u);
  delete file;

  // The opener's limit reaches the files it opens.
  m_log.calls.clear();
  m_opener.SetCacheLimit(1);
  file = OpenIndex(WriteIndex("index.xml", parts));
  EXPECT_EQ(static_cast<SFragmentFile*>(file)->GetCacheLimit(), 1);
  // Eight bytes cover f0 and f1. With room for one fragment, f1 pushes f0 out, and the read after
  // the rewind must open f0 again.
  ReadSome(file, 8);
  file->Seek(0, SFileInterface::SeekBegin);
  ReadSome(file, 1);
  EXPECT_EQ(DataOpens("f0"), 2u);
  delete file;
}

TEST_F(FragmentTest, DuplicatesShareTheCacheButNotThePosition) {
  SFileInterface* file =
      OpenIndex(WriteIndex("index.xml", {{10, "p1", Bytes(10, 'a')}, {20, "p2", Bytes(20, 'A')}}));
  ASSERT_NE(file, nullptr);
  file->Seek(3, SFileInterface::SeekBegin);
  // The copy starts at the original's position, 3, and from then on each moves by itself.
  SFileInterface* copy = file->Duplicate();
  ASSERT_NE(copy, nullptr);
  // Seven bytes remain in the first fragment from position 3, so 13 come from the second.
  EXPECT_EQ(ReadSome(file, 20), Bytes(10, 'a').substr(3) + Bytes(20, 'A').substr(0, 13));
  EXPECT_EQ(copy->GetPosition(), 3u);
  // The original goes; the copy reads on from the shared cache and its opener.
  delete file;
  EXPECT_EQ(ReadSome(copy, 20), Bytes(10, 'a').substr(3) + Bytes(20, 'A').substr(0, 13));
  // Both objects read both fragments, yet each data file was opened once, which only a shared
  // cache gives.
  EXPECT_EQ(DataOpens("p1"), 1u);
  EXPECT_EQ(DataOpens("p2"), 1u);
  delete copy;
}

// Duplicates on other threads share the cache: each reads the whole file
// while the others load and evict fragments around it.
TEST_F(FragmentTest, DuplicatesReadOnManyThreads) {
  std::vector<Part> parts;
  std::string expected;
  for (int i = 0; i < 6; ++i) {
    // Each fragment starts with another letter, so one delivered in another's place would make the
    // comparison with expected fail.
    parts.push_back({5000, "f" + std::to_string(i), Bytes(5000, static_cast<char>('A' + i))});
    expected += parts.back().data;
  }
  SFileInterface* file = OpenIndex(WriteIndex("index.xml", parts));
  ASSERT_NE(file, nullptr);
  // Two places for six fragments keep the threads evicting what others have just loaded. The limit
  // is set before the copies are made.
  static_cast<SFragmentFile*>(file)->SetCacheLimit(2);
  std::vector<SFileInterface*> copies;
  for (int i = 0; i < 4; ++i) {
    copies.push_back(file->Duplicate());
  }
  // Deleted before any thread starts, so the copies alone must keep the shared cache alive.
  delete file;
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    // i is captured by value because the loop changes it while the thread runs. What is captured
    // by reference outlives the threads, which are joined below.
    threads.emplace_back([&, i] {
      SFileInterface* copy = copies[i];
      bool same = true;
      for (int round = 0; round < 5; ++round) {
        copy->Seek(0, SFileInterface::SeekBegin);
        std::string all;
        // Piece sizes of 777, 877, 977 and 1077 bytes make the threads reach fragment boundaries
        // at different reads.
        for (std::string got; !(got = ReadSome(copy, 777 + 100 * i)).empty();) {
          all += got;
        }
        same = same && all == expected;
      }
      // Threads only add to the atomic count; the check waits until all have been joined.
      good += same ? 1 : 0;
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(good.load(), 4);
  for (SFileInterface* copy : copies) {
    delete copy;
  }
}

TEST_F(FragmentTest, CodedFragmentsDecodeWithTheHuffmanCoder) {
  // A long run of one byte, then varied letters, then a short end: 300 + 200 + 4 = 504 bytes.
  const std::string plain = std::string(300, '\0') + Bytes(200, 'a') + "tail";
  CodecOutput coded;
  {
    OXMIR::ZGLEncodeBitStream bits(4096);
    bits.AttachOutputStream(&coded);
    OXMIR::ZGLHuffmanEncodeContext encoder(&bits);
    encoder.PrepareToEncode(1);
    ASSERT_EQ(encoder.Write(plain.data(), static_cast<unsigned>(plain.size())), plain.size());
    // The flush has to come before coded.bytes is used, since bits may still be held back until
    // then.
    ASSERT_EQ(encoder.Flush(), 0);
  }
  SFileInterface* file = OpenIndex(WriteIndex(
      "index.xml", {{5, "plain", "12345"},
                    {static_cast<unsigned>(plain.size()), "coded", coded.bytes, true}}));
  ASSERT_NE(file, nullptr);
  // The coded fragment begins at position 5, after the plain one, and a single read crosses from
  // one kind to the other: 5 + 504 = 509 bytes.
  EXPECT_EQ(ReadSome(file, 1000), "12345" + plain);
  delete file;
}

TEST_F(FragmentTest, ShortDataFileEndsItsFragment) {
  SFileInterface* file = OpenIndex(
      WriteIndex("index.xml", {{10, "short", "abc"}, {4, "next", "WXYZ"}}));
  ASSERT_NE(file, nullptr);
  // The length is the sum of the sizes in the index, 10 + 4, although the first data file holds
  // only 3 bytes.
  EXPECT_EQ(file->GetLength(), 14u);
  // The read stops at the gap and does not go on with "WXYZ", which would put those bytes at the
  // wrong position.
  EXPECT_EQ(ReadSome(file, 14), "abc");
  EXPECT_EQ(file->GetPosition(), 3u);
  EXPECT_EQ(ReadSome(file, 14), "") << "the rest of this fragment is missing";
  // Only a seek gets past the gap, because reading at position 3 does not move on.
  EXPECT_EQ(file->Seek(10, SFileInterface::SeekBegin), 10u);
  EXPECT_EQ(ReadSome(file, 14), "WXYZ") << "the next fragment stays where the index puts it";
  delete file;
}

TEST_F(FragmentTest, BadIndexesFailToOpen) {
  const struct {
    const char* name;
    std::string xml;
  } cases[] = {
      {"not XML", "<fragments><fragment size=\"4\" file=\"p\""},
      {"other root", "<parts><fragment size=\"4\" file=\"p\"/></parts>"},
      {"no fragments", "<fragments><part size=\"4\" file=\"p\"/></fragments>"},
      {"all empty", "<fragments><fragment size=\"0\" file=\"p\"/></fragments>"},
      {"missing data", "<fragments><fragment size=\"4\" file=\"absent\"/></fragments>"},
      {"negative size", "<fragments><fragment size=\"-4\" file=\"p\"/></fragments>"},
      {"size above the cap", "<fragments><fragment size=\"268435457\" file=\"p\"/></fragments>"},
      {"tag case", "<fragments><Fragment size=\"4\" file=\"p\"/></fragments>"},
  };
  std::ofstream(m_directory / "dir/p") << "data";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(m_directory / "dir/index.xml") << c.xml;
    EXPECT_EQ(OpenIndex(m_directory / "dir/index.xml"), nullptr);
  }
  EXPECT_EQ(OpenIndex(m_directory / "dir/none.xml"), nullptr);
}

// Data paths come from the index: none may leave the index's folder.
TEST_F(FragmentTest, DataPathsStayBelowTheIndex) {
  std::ofstream(m_directory / "secret") << "secret";
  const std::string outside = m_directory / "secret";
  for (const std::string& path : {std::string("../secret"), std::string("sub/../../secret"),
                                  outside, std::string("\\..\\secret"), std::string("C:\\secret"),
                                  std::string("file:///etc/hostname"),
                                  std::string("http://host/x")}) {
    SCOPED_TRACE(path);
    // Cleared for each path, so the count below covers this one open.
    m_log.calls.clear();
    std::ofstream(m_directory / "dir/index.xml")
        << "<fragments><fragment size=\"6\" file=\"" << path << "\"/></fragments>";
    EXPECT_EQ(OpenIndex(m_directory / "dir/index.xml"), nullptr);
    ASSERT_EQ(m_log.calls.size(), 1u) << "only the index was opened";
  }
  // Below the folder is fine.
  std::filesystem::create_directories(m_directory / "dir/sub");
  // A "." step and a subfolder in the data path are both accepted, as the path still ends below
  // "dir".
  std::ofstream(m_directory / "dir/sub/ok") << "fine";
  std::ofstream(m_directory / "dir/index.xml")
      << "<fragments><fragment size=\"4\" file=\"sub/./ok\"/></fragments>";
  SFileInterface* file = OpenIndex(m_directory / "dir/index.xml");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadSome(file, 4), "fine");
  delete file;
}

TEST_F(FragmentTest, IndexIsNeverOpenedForWriting) {
  const std::string index = WriteIndex("index.xml", {{4, "p", "data"}});
  // Taken before the open, since opening the index itself with modeCreate could cut it to nothing.
  const auto before = std::filesystem::file_size(index);
  SFileInterface* file =
      m_opener.OpenFile(SString(index.c_str()), SSystem::modeCreate | SSystem::modeWrite);
  ASSERT_NE(file, nullptr);
  // Closed before the size is compared, so anything written on closing would show too.
  delete file;
  EXPECT_EQ(std::filesystem::file_size(index), before);
}

// Through the engine's "fragments://" scheme, paths are relative to the
// working folder unless they keep a root; data files lie beside the index.
TEST(FragmentSchemeTest, PathsThroughTheEngineScheme) {
  // One index lies in "dir" and one at the top, each with its own data file. The texts "inner" and
  // "top!" tell which pair was read.
  ZorvikTest::TempDirectory directory;
  std::filesystem::create_directories(directory / "dir");
  std::ofstream(directory / "dir/index.xml")
      << "<fragments><fragment size=\"5\" file=\"part1.bin\"/></fragments>";
  std::ofstream(directory / "dir/part1.bin") << "inner";
  std::ofstream(directory / "root.xml")
      << "<fragments><fragment size=\"4\" file=\"top.bin\"/></fragments>";
  std::ofstream(directory / "top.bin") << "top!";
  // Declared after directory and so destroyed before it.
  OpenerTest::ScopedWorkingDirectory cwd(directory.Path());
  ASSERT_TRUE(cwd.Changed());

  SSystem::Initialize();
  SFileInterface* inner =
      SFileInterface::OpenDefaultFile(u"fragments://dir/index.xml", SSystem::modeRead);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(ReadSome(inner, 10), "inner");
  delete inner;
  SFileInterface* top = SFileInterface::OpenDefaultFile(u"fragments://root.xml", SSystem::modeRead);
  ASSERT_NE(top, nullptr);
  // Ten bytes are asked for, but the file ends after the four its index lists.
  EXPECT_EQ(ReadSome(top, 10), "top!");
  delete top;
  // The path's own leading slash follows the scheme's two, and that third slash is what keeps the
  // root.
  const SString absolute = SString(u"fragments://") + SString((directory / "dir/index.xml").c_str());
  SFileInterface* rooted = SFileInterface::OpenDefaultFile(absolute, SSystem::modeRead);
  ASSERT_NE(rooted, nullptr);
  EXPECT_EQ(ReadSome(rooted, 10), "inner");
  delete rooted;
  EXPECT_EQ(SFileInterface::OpenDefaultFile(u"fragments://../index.xml", SSystem::modeRead),
            nullptr);
  // Comes after the opened files have been deleted, so none outlives the engine.
  SSystem::Finalize();
}

}  // namespace
