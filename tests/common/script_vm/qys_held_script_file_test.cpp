// The file an engine object reads for a script: kept files are independent
// of the script's file (reopened, or copied when the file's duplicate is
// not faithful) and start where it stood; followed files vanish with it.
#include "common/script_vm/qys_held_script_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "common/system/s_byte_buffer.h"
#include "common/system/s_file.h"
#include "common/system/s_initialize.h"
#include "support/temp_directory.h"

namespace {

using QYSZorvik2::HeldScriptFile;
using SSystem::SFileInterface;

std::string HeldFileBytes(size_t count) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) {
    // Neighbouring bytes differ and the pattern repeats only after 256, so a read starting at the
    // wrong position gives other bytes.
    bytes[i] = static_cast<char>(i * 7 + 3);
  }
  return bytes;
}

// A stream whose duplicate starts empty, as network streams duplicate.
class EmptyDuplicatingBuffer : public SSystem::SByteBuffer {
 public:
  explicit EmptyDuplicatingBuffer(const std::string& bytes) {
    SetLength(static_cast<unsigned>(bytes.size()));
    Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    // Writing leaves the position at the end, so it is put back to the front.
    Seek(0, SeekBegin);
  }
  SFileInterface* Duplicate() override { return new SSystem::SByteBuffer; }
};

std::string ReadRest(SFileInterface* file) {
  // The buffer is sized for the whole file but the read starts at the current position, so the
  // text is cut to what arrived: 900 bytes for a file of 1000 standing at 100.
  std::string bytes(static_cast<size_t>(file->GetLength()), '\0');
  bytes.resize(file->Read(bytes.data(), static_cast<unsigned>(bytes.size())));
  return bytes;
}

class HeldScriptFiles : public testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override { SSystem::Finalize(); }
};

TEST_F(HeldScriptFiles, AKeptFileOutlivesTheScriptsFileFromItsPosition) {
  const std::string bytes = HeldFileBytes(1000);
  ZorvikTest::TempDirectory folder;
  const std::string path = folder / "data.bin";
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // file is opened.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Widening char by char holds only for ASCII paths.
  const std::u16string wide(path.begin(), path.end());
  std::unique_ptr<SFileInterface> disk(SSystem::SFile::NewOpenFile(wide.c_str(), SSystem::modeRead));
  ASSERT_NE(disk, nullptr);
  auto copied = std::make_unique<EmptyDuplicatingBuffer>(bytes);
  struct {
    const char* name;
    std::unique_ptr<SFileInterface> file;
    uint64_t position;
    std::string expected;  // what the kept file reads from where it stands
  } cases[] = {
      {"reopened", std::move(disk), 100, bytes.substr(100)},
      {"copied", std::move(copied), 10, bytes.substr(10)},
  };
  for (auto& c : cases) {
    c.file->Seek(static_cast<int64_t>(c.position), SFileInterface::SeekBegin);
    HeldScriptFile held;
    ASSERT_TRUE(held.Keep(c.file.get())) << c.name;
    EXPECT_NE(held.Get(), c.file.get()) << c.name;
    EXPECT_EQ(c.file->GetPosition(), c.position) << c.name << ": the script's file stays where it was";
    // The script's file is destroyed before the kept one is read, so a kept file that still leaned
    // on it would fail here.
    c.file.reset();
    EXPECT_EQ(ReadRest(held.Get()), c.expected) << c.name;
    EXPECT_FALSE(held.IsGone()) << c.name;
  }
}

TEST_F(HeldScriptFiles, NothingIsKeptOfAnEmptyRestOrNoFile) {
  // All 16 bytes lie before the position, so no rest is left to keep, and Get stays null.
  EmptyDuplicatingBuffer atEnd(HeldFileBytes(16));
  atEnd.Seek(16, SFileInterface::SeekBegin);
  HeldScriptFile held;
  EXPECT_FALSE(held.Keep(&atEnd));
  EXPECT_EQ(held.Get(), nullptr);
  EXPECT_FALSE(held.Keep(nullptr));
}

TEST_F(HeldScriptFiles, AFollowedFileVanishesWithTheScriptsFile) {
  auto* file = new SSystem::SByteBuffer;
  HeldScriptFile held;
  held.Follow(file);
  EXPECT_EQ(held.Get(), file);
  EXPECT_FALSE(held.IsGone());
  delete file;
  // After the delete Get has to answer null, not the old address. IsGone tells a followed file
  // that vanished from holding nothing, and Release clears it.
  EXPECT_EQ(held.Get(), nullptr);
  EXPECT_TRUE(held.IsGone());
  held.Release();
  EXPECT_FALSE(held.IsGone());
}

}  // namespace
