// The recorder's converter over arbitrary device bytes, formats and read
// sizes. The first eleven bytes steer:
//   bytes 0-1: device frequency (1 + value × 8), byte 2: device channels
//   (1 to 8), byte 3: device width (8, 16, 24, 32 float or 12);
//   bytes 4-5: requested frequency (value × 8, 0 included), byte 6:
//   requested channels (0 to 8), byte 7: requested width (8, 16, 4 or 24);
//   bytes 8-9: delivery piece (1 + value), byte 10: read size (value × 17).
// The rest is the device's sound, delivered in pieces, each followed by a
// read. Every read must stay inside its buffer, consume whole device frames
// it was given, and keep produced ≤ consumed × requested / device frequency.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/zorvikgl/zgl_sound_record_converter.h"
#include "fuzz/fuzz_check.h"

namespace {

constexpr uint32_t kFuzzDeviceBits[5] = {8, 16, 24, 32, 12};
constexpr uint32_t kFuzzRequestedBits[4] = {8, 16, 4, 24};
constexpr size_t kFuzzSteerBytes = 11;
constexpr size_t kFuzzGuardBytes = 32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kFuzzSteerBytes || size > (1 << 20)) {
    return 0;
  }
  const ZorvikGL::ZGLSoundFormat device{0, 1 + (data[0] | data[1] << 8) * 8u, 1 + data[2] % 8u,
                                        kFuzzDeviceBits[data[3] % 5]};
  const ZorvikGL::ZGLSoundFormat requested{0, (data[4] | data[5] << 8) * 8u, data[6] % 9u,
                                           kFuzzRequestedBits[data[7] % 4]};
  const size_t piece = 1 + (data[8] | data[9] << 8);
  const unsigned readBytes = data[10] * 17u;
  ZorvikGL::ZGLSoundRecordConverter converter;
  converter.SetFormats(device, requested);
  std::vector<uint8_t> queue;
  std::vector<uint8_t> output(readBytes + kFuzzGuardBytes);
  for (size_t at = kFuzzSteerBytes; at < size; at += piece) {
    const size_t end = std::min(size, at + piece);
    queue.insert(queue.end(), data + at, data + end);
    const unsigned wanted = converter.GetDeviceBytesWanted(readBytes);
    const unsigned available = std::min<unsigned>(wanted, static_cast<unsigned>(queue.size()));
    const uint64_t consumedBefore = converter.GetConsumedFrames();
    const unsigned used = converter.Take(queue.data(), available, readBytes);
    FUZZ_CHECK(used <= available);
    FUZZ_CHECK(used == 0 || used % converter.GetDeviceFrameBytes() == 0);
    FUZZ_CHECK(converter.GetConsumedFrames() - consumedBefore ==
                   (used == 0 ? 0 : used / converter.GetDeviceFrameBytes()));
    queue.erase(queue.begin(), queue.begin() + used);
    std::memset(output.data(), 0xA5, output.size());
    const unsigned produced = converter.Produce(output.data());
    FUZZ_CHECK(produced <= readBytes);
    for (size_t i = readBytes; i < output.size(); ++i) {
      FUZZ_CHECK(output[i] == 0xA5);
    }
    if (converter.GetConsumedFrames() != 0) {
      const unsigned __int128 reach =
          static_cast<unsigned __int128>(converter.GetConsumedFrames()) * requested.frequency;
      FUZZ_CHECK(converter.GetProducedFrames() <= reach / device.frequency);
    }
  }
  return 0;
}
