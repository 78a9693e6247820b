// The program-binary cache file over arbitrary bytes, read from a file that
// knows its length and from one that does not (the first byte chooses):
// the load must end, read nothing outside the input, and what it kept must
// save to a file that loads back to the same save.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "opengl/zorvikgl/s3d_shader_binary_library.h"
#include "fuzz/fuzz_check.h"

namespace {

// A memory file that cannot seek, as a pipe or a network file.
class StreamOnlyFile : public SSystem::SMemoryReferenceFile {
 public:
  using SSystem::SMemoryReferenceFile::SMemoryReferenceFile;
  bool IsSeekable() override { return false; }
  uint64_t GetLength() override { return 0; }
};

std::vector<uint8_t> SaveCache(ZorvikGL::S3DShaderBinaryLibrary& library, uint32_t version) {
  SSystem::SSmartBuffer buffer;
  FUZZ_CHECK(library.Save(buffer.GetOutputStream(), version) == 0);
  std::vector<uint8_t> bytes(static_cast<size_t>(buffer.GetLength()));
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  FUZZ_CHECK(buffer.Read(bytes.data(), static_cast<unsigned>(bytes.size())) == bytes.size());
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize < 1 || nSize > ZorvikGL::S3DShaderBinaryLibrary::kMaxFileBytes) {
    return 0;
  }
  const bool bSeekable = (pData[0] & 1) != 0;
  // The input is copied so that the sanitizer sees a read past its end.
  std::vector<uint8_t> input(pData + 1, pData + nSize);
  uint32_t version = 0;
  if (input.size() >= 4) {
    std::memcpy(&version, input.data(), 4);
  }
  ZorvikGL::S3DShaderBinaryLibrary library;
  if (bSeekable) {
    SSystem::SMemoryReferenceFile file(input.data(), static_cast<unsigned>(input.size()));
    library.Load(&file, version);
    FUZZ_CHECK(file.GetPosition() <= input.size());
  } else {
    StreamOnlyFile file(input.data(), static_cast<unsigned>(input.size()));
    library.Load(&file, version);
  }
  // A second device alignment must keep the cache consistent too.
  if ((pData[0] & 2) != 0) {
    library.AlignDevice(u"vendor", u"renderer", u"version");
  }
  const std::vector<uint8_t> saved = SaveCache(library, version);
  ZorvikGL::S3DShaderBinaryLibrary again;
  std::vector<uint8_t> copy = saved;
  SSystem::SMemoryReferenceFile file(copy.data(), static_cast<unsigned>(copy.size()));
  FUZZ_CHECK(again.Load(&file, version) == 0);
  FUZZ_CHECK(again.GetBinaryCount() == library.GetBinaryCount());
  FUZZ_CHECK(SaveCache(again, version) == saved);
  return 0;
}
