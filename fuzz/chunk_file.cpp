// Walks arbitrary bytes as a chunk file: every chunk at every depth is
// entered, read to its end and left, by id and by position; the walk must
// end, never read outside the input, and every view must stay inside its
// parent.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/system/s_chunk_file.h"
#include "common/system/s_memory_reference_file.h"
#include "fuzz/fuzz_check.h"

namespace {

constexpr unsigned kMaxDepth = 12;
constexpr unsigned kMaxChunks = 4096;

void Walk(SSystem::SChunkFile& chunk, SSystem::SMemoryReferenceFile& input, unsigned depth,
          unsigned& chunks) {
  const uint64_t parentStart = chunk.GetStart();
  const uint64_t parentEnd = parentStart + chunk.GetLength();
  while (chunks < kMaxChunks && chunk.DescendChunk(nullptr) == 0) {
    ++chunks;
    FUZZ_CHECK(chunk.GetStart() >= parentStart && chunk.GetStart() + chunk.GetLength() <= parentEnd);
    if (depth < kMaxDepth) {
      Walk(chunk, input, depth + 1, chunks);
    }
    chunk.Seek(0, SSystem::SFileInterface::SeekBegin);
    unsigned char buffer[256];
    uint64_t total = 0;
    while (unsigned got = chunk.Read(buffer, sizeof(buffer))) {
      total += got;
    }
    FUZZ_CHECK(total == chunk.GetLength());
    FUZZ_CHECK(input.GetPosition() <= input.GetLength());
    FUZZ_CHECK(chunk.AscendChunk() == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) {
    return 0;
  }
  std::vector<unsigned char> bytes(data, data + size);
  SSystem::SMemoryReferenceFile input(bytes.data(), static_cast<unsigned>(bytes.size()));
  SSystem::SChunkFile chunk;
  if (chunk.Open(&input, false, SSystem::modeRead, nullptr) != 0) {
    return 0;
  }
  unsigned chunks = 0;
  Walk(chunk, input, 0, chunks);
  // Searches by id from the start, the way formats look for their chunks.
  for (const char* id : {"Header", "Stream", "DirEntry", "filedata"}) {
    chunk.Seek(0, SSystem::SFileInterface::SeekBegin);
    if (chunk.DescendChunk(id) == 0) {
      FUZZ_CHECK(chunk.IsChunkID(id));
      SSystem::SFileInterface* copy = chunk.Duplicate();
      FUZZ_CHECK(copy != nullptr && copy->GetLength() == chunk.GetLength());
      delete copy;
      chunk.AscendChunk();
    }
  }
  return 0;
}
