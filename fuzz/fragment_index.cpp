// Fragment indexes over arbitrary bytes. The input is split by its first two
// bytes into the index text and three data files "a", "b" and "c" held in
// memory; a file that opens is read to the end in pieces, sought at
// positions taken from the input, and read again through a duplicate.
// Every read must stay within its request and the file's length.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/system/s_fragment_file.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_string.h"
#include "fuzz/fuzz_check.h"

namespace {

class MemoryOpener : public SSystem::SFileOpener {
 public:
  std::vector<std::string> names;
  std::vector<std::vector<uint8_t>> contents;

  SSystem::SFileInterface* OpenFile(const char16_t* path, unsigned) override {
    const std::string name = SSystem::SString(path).GetMultiByte();
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) {
        return new SSystem::SMemoryReferenceFile(contents[i].data(),
                                                 static_cast<unsigned>(contents[i].size()));
      }
    }
    return nullptr;
  }
  bool IsExistingFile(const char16_t*) override { return false; }
  int QueryFileState(const char16_t*, SSystem::FILE_STATE*) override { return 1; }
  void ListFiles(SSystem::SObjectArray<SSystem::SString>&, const char16_t*) override {}
  void ListDirectories(SSystem::SObjectArray<SSystem::SString>&, const char16_t*) override {}
};

void ReadToTheEnd(SSystem::SFileInterface* file, unsigned piece) {
  std::vector<uint8_t> buffer(piece + 16, 0xEE);
  for (int guard = 0; guard < 1 << 16; ++guard) {
    const uint64_t before = file->GetPosition();
    const unsigned got = file->Read(buffer.data(), piece);
    FUZZ_CHECK(got <= piece);
    FUZZ_CHECK(buffer[piece] == 0xEE);
    FUZZ_CHECK(file->GetPosition() <= file->GetLength() || got == 0);
    if (got == 0) {
      return;
    }
    FUZZ_CHECK(file->GetPosition() == before + got);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) {
    return 0;
  }
  const size_t indexLength = std::min<size_t>(size - 4, data[0] * 8u + data[1]);
  const uint8_t* rest = data + 4 + indexLength;
  const size_t restLength = size - 4 - indexLength;
  MemoryOpener opener;
  opener.names = {"a", "b", "c"};
  const size_t third = restLength / 3;
  for (int i = 0; i < 3; ++i) {
    const size_t length = i < 2 ? third : restLength - 2 * third;
    opener.contents.emplace_back(rest + i * third, rest + i * third + length);
  }
  std::vector<uint8_t> indexBytes(data + 4, data + 4 + indexLength);
  SSystem::SMemoryReferenceFile index(indexBytes.data(), static_cast<unsigned>(indexLength));

  SSystem::SFragmentFile file;
  if (file.Open(&index, &opener) != 0) {
    return 0;
  }
  file.SetCacheLimit(1 + data[2] % 4);
  const unsigned piece = 1 + data[3] % 97;
  ReadToTheEnd(&file, piece);
  SSystem::SFileInterface* copy = file.Duplicate();
  for (size_t i = 0; i + 1 < indexLength && i < 16; i += 2) {
    const uint64_t target = (uint64_t{indexBytes[i]} << 8 | indexBytes[i + 1]) % (file.GetLength() + 2);
    const uint64_t position = file.Seek(static_cast<int64_t>(target), SSystem::SFileInterface::SeekBegin);
    FUZZ_CHECK(position <= file.GetLength());
    uint8_t byte;
    file.Read(&byte, 1);
  }
  ReadToTheEnd(copy, piece + 3);
  delete copy;
  return 0;
}
