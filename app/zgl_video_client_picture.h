// ZorvikGL::ZGLVideoClientPicture: the server's copy of the picture a client
// rebuilt from the blocks it was sent, so that a block sent as a difference
// is the difference to what the client shows, not to the picture captured
// before: the quantiser's error of one difference is taken back by the next
// instead of adding up until a block goes intra.
//
// Most blocks the client shows are exactly the captured pixels the frame
// coder compared with last (flat areas come through the coder unchanged,
// and a block left alone stays so), so only the blocks where the client's
// pixels differ from those are held, as 768 samples of one byte in the
// block coder's layout. Threads: a block's entry is used by the one thread
// that codes it; Reset runs while nothing codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ZorvikGL {

class ZGLVideoClientPicture {
 public:
  static constexpr unsigned kBlockSamples = 768;

  // count blocks, each showing the captured pixels coded last (a full
  // frame, a new size).
  void Reset(unsigned count);
  unsigned GetBlockCount() const { return static_cast<unsigned>(m_blocks.size()); }
  // Whether the client's samples of block differ from the captured ones
  // coded last; Read then gives them.
  bool Holds(unsigned block) const { return block < m_blocks.size() && m_blocks[block] != nullptr; }
  void Read(unsigned block, int16_t* samples) const;
  // The client now shows shown (768 samples) in block, whose captured
  // samples are captured: held only where the two differ.
  void Set(unsigned block, const int16_t* shown, const int16_t* captured);
  // Blocks held and their bytes (tests, measurements).
  unsigned GetHeldCount() const;
  size_t GetHeldBytes() const { return size_t{GetHeldCount()} * kBlockSamples; }

 private:
  std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
};

}  // namespace ZorvikGL
