// Arbitrary bytes as an enciphered file: read whole, then by seeks and reads
// in pieces that the input's first bytes choose. Reads never pass the
// stated plain length or the body, and the same position always gives the
// same bytes, whatever was read before it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/codec/oxmir_cipher32_file.h"
#include "common/system/s_memory_reference_file.h"
#include "fuzz/fuzz_check.h"

namespace {

using SSystem::SFileInterface;

// Names the broken expectation before aborting.
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1 << 20)) {
    return 0;
  }
  uint32_t state = uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 |
                   uint32_t{data[3]} << 24;
  std::vector<uint8_t> bytes(data + 4, data + size);
  OXMIR::ZGLDecrypt32File reader;
  if (reader.Open(new SSystem::SMemoryReferenceFile(bytes.data(),
                                                    static_cast<unsigned>(bytes.size())),
                  true, u"fuzz") != 0) {
    FUZZ_CHECK(bytes.size() < OXMIR::ENCRYPT32_FILE_HEADER::kSize || bytes[0] != 's' ||
          bytes[1] != 'c' || bytes[2] != 'p' || bytes[3] != 'd');
    return 0;
  }
  const uint64_t length = reader.GetLength();
  const uint64_t body = bytes.size() - OXMIR::ENCRYPT32_FILE_HEADER::kSize;
  // Whole: as far as the body holds whole blocks (or the last, short one).
  std::vector<uint8_t> whole;
  uint8_t piece[1000];
  while (unsigned got = reader.Read(piece, sizeof(piece))) {
    whole.insert(whole.end(), piece, piece + got);
  }
  FUZZ_CHECK(whole.size() <= length && whole.size() <= body);
  FUZZ_CHECK(whole.size() + 32 > std::min<uint64_t>(length, body));
  FUZZ_CHECK(reader.GetPosition() == whole.size());

  // In pieces, anywhere.
  std::unique_ptr<SFileInterface> copy(reader.Duplicate());
  FUZZ_CHECK(copy != nullptr && copy->GetPosition() == 0);
  for (int i = 0; i < 64; ++i) {
    state = state * 1103515245 + 12345;
    const uint64_t target = (state >> 8) % (whole.size() + 100);
    const unsigned want = (state >> 20) % 9000;
    SFileInterface& file = (i & 1) != 0 ? *copy : static_cast<SFileInterface&>(reader);
    const uint64_t position = file.Seek(static_cast<int64_t>(target), SFileInterface::SeekBegin);
    FUZZ_CHECK(position == std::min<uint64_t>(target, length));
    std::vector<uint8_t> buffer(want);
    const unsigned got = file.Read(buffer.data(), want);
    FUZZ_CHECK(position + got <= whole.size() || got == 0);
    for (unsigned j = 0; j < got; ++j) {
      FUZZ_CHECK(buffer[j] == whole[position + j]);
    }
  }
  return 0;
}
