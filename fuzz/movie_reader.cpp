// Plays arbitrary bytes as a QVD movie: the first byte steers a walk of
// seeks and steps (forward, back, past the end), the rest is the file.
// With sound, the reader takes it and everything it pushes is checked to be
// whole sample frames. The walk must end, never read outside the input and
// keep a picture to show.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/codec/oxmir_media_file.h"
#include "common/codec/oxmir_movie_file_player.h"
#include "common/system/s_memory_reference_file.h"
#include "common/zorvikgl/zgl_smart_image.h"
#include "fuzz/fuzz_check.h"

namespace {

class FuzzMoviePlayer : public OXMIR::ZGLMovieFilePlayer {
 public:
  ~FuzzMoviePlayer() override { Close(); }
  int OpenSoundStream(unsigned nChannels, unsigned, unsigned nBits) override {
    m_nFrameBytes = nChannels * nBits / 8;
    return 1;
  }
  void PushSoundData(const void* pBytes, unsigned nBytes) override {
    FUZZ_CHECK(pBytes != nullptr && m_nFrameBytes != 0 && nBytes % m_nFrameBytes == 0);
    m_nPushed += nBytes;
  }
  unsigned m_nFrameBytes = 0;
  uint64_t m_nPushed = 0;
};

// Frames of this many pixels at most: the reader keeps four images of the
// size, and larger ones only slow the search down.
constexpr uint64_t kFuzzMoviePixels = 1u << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize < 2 || nSize > 1 << 20) {
    return 0;
  }
  const uint8_t nSteer = pData[0];
  std::vector<uint8_t> bytes(pData + 1, pData + nSize);
  SSystem::SMemoryReferenceFile input(bytes.data(), static_cast<unsigned>(bytes.size()));
  {
    OXMIR::ZGLMediaFile peek;
    if (peek.Open(&input, false) != 0) {
      return 0;
    }
    const OXMIR::IMAGE_INFORMATION& info = peek.GetImageInfo();
    const uint64_t nHeight = info.nHeight < 0 ? -int64_t{info.nHeight} : info.nHeight;
    if (uint64_t{info.nWidth} * nHeight > kFuzzMoviePixels) {
      return 0;
    }
  }
  input.Seek(0, SSystem::SFileInterface::SeekBegin);
  FuzzMoviePlayer player;
  if (player.Open(&input, false) != 0) {
    return 0;
  }
  const int64_t nCount = player.GetFrameCount();
  // A header may claim fewer frames than the stream holds: the frames past
  // it are still shown, so only the lower bound holds for every file.
  auto checkFrame = [&player] {
    FUZZ_CHECK(player.GetCurrentFrame() >= 0);
    FUZZ_CHECK(player.GetCurrentFrameImage() != nullptr);
  };
  checkFrame();
  if ((nSteer & 1) != 0) {
    player.BeginSoundPlayback();
  }
  const int64_t targets[] = {nCount / 2, 1, nCount + 5, nCount / 3, 0, nCount - 1};
  for (unsigned i = 0; i < 6; ++i) {
    if ((nSteer >> (i % 8) & 2) != 0) {
      player.SeekFrame(targets[i]);
    } else {
      player.ProceedFrames(i);
    }
    checkFrame();
  }
  for (int i = 0; i < 8; ++i) {
    player.ProceedFrames(0);
    checkFrame();
  }
  player.EndSoundPlayback();
  player.Close();
  return 0;
}
