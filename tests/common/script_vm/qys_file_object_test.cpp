// File objects from scripts: files opened by path and used through any
// file-carrying object, path operations, memory-reference files that
// translate their range at every transfer, and saved file state.
#include "common/script_vm/qys_file_object.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "common/script_vm/qys_file_natives.h"
#include "common/system/s_file.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_smart_buffer.h"
#include "qys_host_fixture.h"
#include "support/temp_directory.h"

namespace {

using QYSZorvik2::FileObject;
using QYSZorvik2::MemoryReferenceFileObject;
using ZorvikTest::TempDirectory;

// Includes reading so that a test can read back what it wrote through the same file object.
constexpr uint64_t kModeCreateWrite = SSystem::modeCreate | SSystem::modeWrite | SSystem::modeRead;
constexpr uint64_t kModeRead = SSystem::modeRead;
constexpr uint64_t kModeReadWrite = SSystem::modeRead | SSystem::modeWrite;

// Reads the file through the standard library, independently of the file objects under test. A
// missing file gives an empty string, just like an empty one.
std::string FileContents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

class FileObjects : public ZorvikTest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The number is the count of arguments forwarded to each native. For a method it includes the
    // object itself, so GetLength has 1 and Read has 3: file, buffer and count.
    for (const auto& [name, count] : std::initializer_list<std::pair<const char*, uint32_t>>{
             {"SSystem::File::NewOpen", 2},
             {"SSystem::File::Read", 3},
             {"SSystem::File::Write", 3},
             {"SSystem::File::Seek", 3},
             {"SSystem::File::GetLength", 1},
             {"SSystem::File::GetPosition", 1},
             {"SSystem::File::SetEndOfFile", 1},
             {"SSystem::File::IsSeekable", 1},
             {"SSystem::File::Duplicate", 1},
             {"SSystem::File::QueryFileState", 2},
             {"SSystem::File::RemoveFile", 1},
             {"SSystem::File::RenameFile", 2},
             {"SSystem::File::CreateDirectory", 2},
             {"SSystem::File::RemoveDirectory", 1},
             {"SSystem::File::GetFileTime", 2},
             {"SSystem::File::SetFileTime", 2},
             {"SSystem::MemoryReferenceFile::AttachMemory", 3},
             {"object_new", 1}}) {
      Forward(name, count);
    }
    // Comes last, once every forward is in place.
    Load();
  }

  uint64_t PathText(const std::string& path) {
    // The temporary string lives until the end of this statement, long enough for ScriptText to be
    // handed its characters.
    return ScriptText(SSystem::SString(path.c_str()).GetString());
  }
  uint64_t Open(const std::string& path, uint64_t flags) {
    // The result is the script address of the new file object, or 0 if the file could not be
    // opened.
    return Call("SSystem::File::NewOpen", {PathText(path), flags});
  }
  uint64_t NewObject(const char16_t* className) {
    // object_new takes the index of the class name in the machine's table, not the name itself.
    return Call("object_new", {machine->AddConstructorName(className)});
  }
  // A block holding the bytes of text.
  uint64_t Bytes(const std::string& text) {
    const uint64_t block = Block(static_cast<uint32_t>(text.size()));
    // Host turns the script address into a pointer the test can write through. No terminator is
    // stored, so callers pass the length separately.
    std::memcpy(Host(block, static_cast<uint32_t>(text.size())), text.data(), text.size());
    return block;
  }
  std::string Read(uint64_t file, uint32_t count) {
    const uint64_t buffer = Block(count);
    const uint64_t got = Call("SSystem::File::Read", {file, buffer, count});
    // Cuts the buffer to the count that the native returned, so a short read gives a short string
    // and a refused one an empty string.
    return std::string(reinterpret_cast<const char*>(Host(buffer, count)), got);
  }
  std::string LastRaised() {
    // Earlier texts stay in the list, so this is meaningful right after a call that is expected to
    // raise.
    return raised.texts.empty() ? std::string() : Utf8(raised.texts.back().c_str());
  }

  TempDirectory folder;
};

TEST_F(FileObjects, OpenWriteSeekRead) {
  const std::string path = folder / "data.bin";
  const uint64_t file = Open(path, kModeCreateWrite);
  ASSERT_NE(file, 0u);
  EXPECT_EQ(ObjectAt<FileObject>(file)->GetPath().GetMultiByte(), path);
  EXPECT_EQ(Call("SSystem::File::Write", {file, Bytes("hello, file"), 11}), 11u);
  EXPECT_EQ(Call("SSystem::File::GetLength", {file}), 11u);
  // True reaches the script as all ones, not as 1.
  EXPECT_EQ(Call("SSystem::File::IsSeekable", {file}), ~uint64_t{0});
  EXPECT_EQ(Call("SSystem::File::Seek", {file, 7, 0}), 7u);
  // Asks for 16 bytes with 4 left between 7 and the end at 11, and gets those 4 without an error.
  EXPECT_EQ(Read(file, 16), "file");
  EXPECT_EQ(Call("SSystem::File::GetPosition", {file}), 11u);
  // Origin 2 counts from the end: 11 - 6 = 5. The negative distance travels as an unsigned 64-bit
  // value.
  EXPECT_EQ(Call("SSystem::File::Seek", {file, static_cast<uint64_t>(-6), 2}), 5u);
  // Cuts the file at the current position, 5, so the seek before it decides what remains. The
  // result is visible on disk while the file is still open.
  EXPECT_EQ(Call("SSystem::File::SetEndOfFile", {file}), 0u);
  EXPECT_EQ(FileContents(path), "hello");
  EXPECT_TRUE(raised.texts.empty());
  // A failed open is reported by the 0 alone and raises nothing.
  EXPECT_EQ(Open(folder / "missing", kModeRead), 0u);
  EXPECT_EQ(Call("SSystem::File::NewOpen", {0, kModeRead}), 0u) << "an empty path opens nothing";
  EXPECT_TRUE(raised.texts.empty());
}

// A count of 0 reads nothing and checks no buffer; a buffer short of the
// count by one byte is refused; "this" must carry a file.
TEST_F(FileObjects, TransfersCheckTheirBuffer) {
  // The temporary stream closes at the end of the statement, so the ten bytes are on disk before
  // the file is opened.
  std::ofstream(folder / "ten") << "0123456789";
  const uint64_t file = Open(folder / "ten", kModeRead);
  ASSERT_NE(file, 0u);
  EXPECT_EQ(Call("SSystem::File::Read", {file, 0xDEAD00000000BEEFull, 0}), 0u);
  EXPECT_TRUE(raised.texts.empty());
  // The block ends where its memory ends, so a fifth byte cannot be reached.
  EXPECT_EQ(Call("SSystem::File::Read", {file, BlockAtEnd(4), 5}), 0u);
  EXPECT_EQ(LastRaised(), "invalid buffer pointer at File::Read");
  // The file was opened for reading, yet the complaint is about the buffer: that check comes
  // before the write is tried.
  EXPECT_EQ(Call("SSystem::File::Write", {file, BlockAtEnd(4), 5}), 0u);
  EXPECT_EQ(LastRaised(), "invalid buffer pointer at File::Write");
  // A buffer that fits exactly is accepted.
  EXPECT_EQ(Call("SSystem::File::Read", {file, BlockAtEnd(4), 4}), 4u);
  const uint64_t empty = Register(new FileObject);  // holds no file
  EXPECT_EQ(Call("SSystem::File::GetLength", {empty}), 0u);
  EXPECT_EQ(LastRaised(), "invalid this pointer at File::GetLength");
  const uint64_t record = BlockAtEnd(16);
  // The record needs 16 bytes and one byte further on just 15 are left.
  EXPECT_EQ(Call("SSystem::File::GetFileTime", {file, record + 1}), 0u);
  EXPECT_EQ(LastRaised(), "invalid pointer for time at File::GetFileTime");
  EXPECT_EQ(Call("SSystem::File::QueryFileState", {PathText(folder / "ten"), 0}), 0u);
  EXPECT_EQ(LastRaised(), "invalid pointer for state at File::QueryFileState");
}

TEST_F(FileObjects, PathOperations) {
  std::ofstream(folder / "a") << "abc";
  const uint64_t state = Block(64);
  // The path functions return 0 for success and 1 for failure, unlike NewOpen, where 0 is the
  // failure.
  ASSERT_EQ(Call("SSystem::File::QueryFileState", {PathText(folder / "a"), state}), 0u);
  SSystem::FILE_STATE read;
  std::memcpy(&read, Host(state, 64), 64);
  EXPECT_EQ(read.size, 3u);
  EXPECT_EQ(read.attributes & SSystem::FILE_STATE::ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(Call("SSystem::File::QueryFileState", {PathText(folder / "none"), state}), 1u);

  EXPECT_EQ(Call("SSystem::File::RenameFile", {PathText(folder / "a"), PathText(folder / "b")}),
            0u);
  EXPECT_FALSE(std::ifstream(folder / "a").good());
  EXPECT_EQ(FileContents(folder / "b"), "abc");
  EXPECT_EQ(
      Call("SSystem::File::RenameFile", {PathText("assets-nowhere://x"), PathText(folder / "c")}),
      1u);
  // The directory is checked with stat, so the test does not rely on the natives to confirm their
  // own work.
  EXPECT_EQ(Call("SSystem::File::CreateDirectory", {PathText(folder / "d"), 0}), 0u);
  struct stat info;
  EXPECT_EQ(stat((folder / "d").c_str(), &info), 0);
  EXPECT_EQ(Call("SSystem::File::RemoveDirectory", {PathText(folder / "d")}), 0u);
  EXPECT_NE(stat((folder / "d").c_str(), &info), 0);
  EXPECT_EQ(Call("SSystem::File::RemoveFile", {PathText(folder / "b")}), 0u);
  // Removing the file a second time fails with 1 but raises nothing.
  EXPECT_EQ(Call("SSystem::File::RemoveFile", {PathText(folder / "b")}), 1u);
  EXPECT_TRUE(raised.texts.empty());
}

TEST_F(FileObjects, FileTimesOnlyForDiskFiles) {
  std::ofstream(folder / "t") << "t";
  // Opened for writing too, as the test sets the time through this file.
  const uint64_t file = Open(folder / "t", kModeReadWrite);
  const uint64_t record = Block(16);
  const uint16_t when[8] = {2001, 9, 9, 0, 1, 46, 40, 0};
  std::memcpy(Host(record, 16), when, 16);
  ASSERT_EQ(Call("SSystem::File::SetFileTime", {file, record}), 0u);
  // Clears the record, so the values compared below must have come from the file.
  std::memset(Host(record, 16), 0, 16);
  ASSERT_EQ(Call("SSystem::File::GetFileTime", {file, record}), 0u);
  uint16_t back[8];
  std::memcpy(back, Host(record, 16), 16);
  // Year, month, day and minute are compared; the other fields, the hour among them, are not.
  EXPECT_EQ(back[0], 2001);
  EXPECT_EQ(back[1], 9);
  EXPECT_EQ(back[2], 9);
  EXPECT_EQ(back[5], 46);
  const uint64_t memory = NewObject(u"SSystem::MemoryReferenceFile");
  // The fill pattern would show a record that was written to in spite of the failure.
  std::memset(Host(record, 16), 0x77, 16);
  EXPECT_EQ(Call("SSystem::File::GetFileTime", {memory, record}), 1u);
  EXPECT_EQ(Host(record, 16)[0], 0x77) << "the record stays untouched";
}

// The trap translates its range at every transfer: memory freed after the
// attach moves nothing though the length stays; a shorter range keeps the
// position; a duplicate starts at 0.
TEST_F(FileObjects, MemoryReferenceFilesFollowTheirRange) {
  const uint64_t memory = NewObject(u"SSystem::MemoryReferenceFile");
  ASSERT_NE(memory, 0u);
  const uint64_t block = Bytes(std::string(5000, 'm'));
  Call("SSystem::MemoryReferenceFile::AttachMemory", {memory, block, 5000});
  EXPECT_EQ(Call("SSystem::File::GetLength", {memory}), 5000u);
  // The read moves the position from 4000 to 4003, where the write then lands, and leaves it at
  // 4005. The write goes straight into the script's block.
  EXPECT_EQ(Call("SSystem::File::Seek", {memory, 4000, 0}), 4000u);
  EXPECT_EQ(Read(memory, 3), "mmm");
  EXPECT_EQ(Call("SSystem::File::Write", {memory, Bytes("XY"), 2}), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Host(block + 4003, 2)), 2), "XY");

  const uint64_t copy = Call("SSystem::File::Duplicate", {memory});
  ASSERT_NE(copy, 0u);
  // The duplicate has its own position: the original stays at 4005 while this one starts at the
  // beginning.
  EXPECT_EQ(Call("SSystem::File::GetPosition", {copy}), 0u);
  EXPECT_EQ(Read(copy, 2), "mm");

  Call("SSystem::MemoryReferenceFile::AttachMemory", {memory, block, 100});
  // Attaching again changes the range but leaves the position at 4005, now beyond the 100 bytes.
  EXPECT_EQ(Call("SSystem::File::GetPosition", {memory}), 4005u);
  EXPECT_EQ(Read(memory, 4), "") << "the position lies past the shorter range";
  EXPECT_EQ(Call("SSystem::File::Seek", {memory, 98, 0}), 98u);
  // From 98 there are 2 bytes left of the 100, so a request for 4 is shortened.
  EXPECT_EQ(Read(memory, 4), "mm");

  Call("SSystem::MemoryReferenceFile::AttachMemory", {memory, block, 5000});
  // Back to the start, so that the empty read below is due to the freed block and not to the
  // position.
  Call("SSystem::File::Seek", {memory, 0, 0});
  machine->Free(block, machine->main_thread);
  // The range no longer translates, so transfers move 0 bytes. They raise nothing, and the stored
  // length of 5000 stays.
  EXPECT_EQ(Read(memory, 4), "");
  EXPECT_EQ(Call("SSystem::File::Write", {memory, Bytes("zz"), 2}), 0u);
  EXPECT_EQ(Call("SSystem::File::GetLength", {memory}), 5000u);
  EXPECT_EQ(Read(copy, 2), "") << "the duplicate translates again too";

  EXPECT_EQ(Call("SSystem::File::Duplicate", {0}), 0u);
  EXPECT_TRUE(raised.texts.empty()) << "Duplicate raises nothing";
  std::ofstream(folder / "plain") << "p";
  const uint64_t plain = Open(folder / "plain", kModeRead);
  // A file opened from disk does carry a file, but this method needs a memory reference file as
  // its object.
  EXPECT_EQ(Call("SSystem::MemoryReferenceFile::AttachMemory", {plain, block, 1}), 0u);
  EXPECT_EQ(LastRaised(), "invalid this pointer at MemoryReferenceFile::AttachMemory");
}

// A file saved at position 100 opens again and seeks back there; a file
// opened to be created is not emptied by opening it again; a memory
// reference file is attached again to its range at position 0.
TEST_F(FileObjects, StateIsSavedAndLoaded) {
  const std::string path = folder / "state.bin";
  const uint64_t file = Open(path, kModeCreateWrite);
  ASSERT_NE(file, 0u);
  Call("SSystem::File::Write", {file, Bytes(std::string(150, 's')), 150});
  Call("SSystem::File::Seek", {file, 100, 0});
  SSystem::SSmartBuffer saved;
  ASSERT_EQ(ObjectAt<FileObject>(file)->SaveObject(&saved, machine.get(), nullptr), 0);
  // The record is a 4-byte length, the path at 2 bytes a character, and 12 bytes for the flags and
  // the position. Counting path.size() characters assumes a path in ASCII.
  EXPECT_EQ(saved.GetLength(), 4u + 2 * path.size() + 4 + 8);

  const uint64_t range = Bytes("range of memory");
  const uint64_t memory = NewObject(u"SSystem::MemoryReferenceFile");
  Call("SSystem::MemoryReferenceFile::AttachMemory", {memory, range, 15});
  // Moves away from 0, so that the position found after loading shows that this one is not
  // restored.
  Call("SSystem::File::Seek", {memory, 6, 0});
  // Written behind the first record in the same stream. Loading must follow the same order, and
  // each load has to consume exactly its own record.
  ASSERT_EQ(ObjectAt<MemoryReferenceFileObject>(memory)->SaveObject(&saved, machine.get(), nullptr),
            0);

  saved.Seek(0, SSystem::SFileInterface::SeekBegin);
  FileObject fileBack;
  ASSERT_EQ(fileBack.LoadObject(&saved, machine.get(), nullptr), 0);
  ASSERT_NE(fileBack.GetFile(), nullptr);
  EXPECT_EQ(fileBack.GetFile()->GetPosition(), 100u);
  // The creating flag is still kept in the object, although it was not applied when the file was
  // opened again.
  EXPECT_EQ(fileBack.GetFlags(), kModeCreateWrite);
  EXPECT_EQ(fileBack.GetFile()->GetLength(), 150u) << "opening again did not empty the file";
  MemoryReferenceFileObject memoryBack;
  ASSERT_EQ(memoryBack.LoadObject(&saved, machine.get(), nullptr), 0);
  ASSERT_NE(memoryBack.GetTrap(), nullptr);
  // What is saved is the script address, which the trap translates again when it is read below.
  EXPECT_EQ(memoryBack.GetTrap()->GetAddress(), range);
  EXPECT_EQ(memoryBack.GetTrap()->GetLength(), 15u);
  EXPECT_EQ(memoryBack.GetTrap()->GetPosition(), 0u);
  char bytes[5] = {};
  EXPECT_EQ(memoryBack.GetTrap()->Read(bytes, 5), 5u);
  EXPECT_EQ(std::string(bytes, 5), "range");

  // A path that no longer opens leaves the object without a file; a cut
  // record fails.
  ASSERT_EQ(unlink(path.c_str()), 0);
  saved.Seek(0, SSystem::SFileInterface::SeekBegin);
  FileObject gone;
  // The missing file is not a load error: the record was read in full, so the result is 0.
  EXPECT_EQ(gone.LoadObject(&saved, machine.get(), nullptr), 0);
  EXPECT_EQ(gone.GetFile(), nullptr);
  EXPECT_FALSE(std::ifstream(path).good()) << "loading made no file";
  SSystem::SSmartBuffer cut;
  // The length promises 5 characters, 10 bytes, and a single byte follows. The literal is split
  // because "\x00a" would be read as one hexadecimal escape.
  cut.Write(
      "\x05\x00\x00\x00"
      "a",
      5);
  cut.Seek(0, SSystem::SFileInterface::SeekBegin);
  EXPECT_EQ(gone.LoadObject(&cut, machine.get(), nullptr), 1);
  SSystem::SSmartBuffer none;
  none.Write("\xFF\xFF\xFF\xFF", 4);
  none.Seek(0, SSystem::SFileInterface::SeekBegin);
  // The 4 bytes are the whole stream, so after this length the loader must not expect flags or a
  // position.
  EXPECT_EQ(gone.LoadObject(&none, machine.get(), nullptr), 0)
      << "a length of all ones is an empty path";
}

}  // namespace
