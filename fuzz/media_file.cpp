// Opens arbitrary bytes as a media container and reads it as the players
// do: the header records, the description as tag text, then every record
// of the stream entered, read whole and left. Nothing may read outside the
// input or allocate beyond what it holds.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/codec/oxmir_media_file.h"
#include "common/codec/oxmir_media_tag_info.h"
#include "common/system/s_memory_reference_file.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize > 1 << 20) {
    return 0;
  }
  std::vector<uint8_t> bytes(pData, pData + nSize);
  SSystem::SMemoryReferenceFile input(bytes.data(), static_cast<unsigned>(bytes.size()));
  OXMIR::ZGLMediaFile media;
  if (media.Open(&input, false) != 0) {
    FUZZ_CHECK(media.GetCurrentChunk() == nullptr);
    return 0;
  }
  FUZZ_CHECK(media.GetSequence().GetLength() * uint64_t{8} <= nSize);
  FUZZ_CHECK(media.GetDescription().GetLength() <= nSize);
  OXMIR::ZGLMediaFile::TagInfo tags;
  tags.CreateTagInfo(media.GetDescription().GetString());
  (void)tags.GetEndLoopPoint();
  unsigned nRecords = 0;
  while (media.DescendChunk(nullptr) == 0) {
    FUZZ_CHECK(++nRecords <= nSize / 16);
    const uint64_t nLength = media.GetCurrentChunk()->length;
    FUZZ_CHECK(nLength <= nSize);
    std::vector<uint8_t> record(static_cast<size_t>(nLength));
    FUZZ_CHECK(record.empty() || media.Read(record.data(), static_cast<unsigned>(nLength)) == nLength);
    FUZZ_CHECK(media.AscendChunk() == 0);
  }
  return 0;
}
