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
// block coder's layout.
//
// It also notes, block by block, whether the client shows the intra coding
// of the captured pixels compared with last, and at which shift: coding
// those pixels intra again (a full refresh of a screen that stood still)
// leaves the client's block as it is, so it need not be rebuilt. The note
// holds for the intra quantiser tables in use; other tables forget it.
//
// Threads: a block's entries are used by the one thread that codes it;
// Reset and UseIntraTables run while nothing codes.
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
  // Whether the client's block shows the intra coding at shift of the
  // captured pixels compared with last.
  bool ShowsIntra(unsigned block, int shift) const {
    return block < m_intra.size() && m_intra[block] == static_cast<uint8_t>(shift + 1);
  }
  // block was coded intra at shift, and the client's block set to its
  // rebuilt pixels.
  void NoteIntra(unsigned block, int shift);
  // block now shows something else (a difference, or pixels that moved on
  // without it).
  void ForgetIntra(unsigned block);
  // The intra quantiser tables (luma, chroma; 64 entries each) of the frame
  // about to be coded: when they differ from the last ones, no block's note
  // holds.
  void UseIntraTables(const int16_t* luma, const int16_t* chroma);
  // Blocks held and their bytes (tests, measurements).
  unsigned GetHeldCount() const;
  size_t GetHeldBytes() const { return size_t{GetHeldCount()} * kBlockSamples; }

 private:
  static constexpr unsigned kTableEntries = 64;

  std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
  // Per block: 0, or the shift of the intra coding it shows plus 1.
  std::vector<uint8_t> m_intra;
  int16_t m_intraTables[2][kTableEntries] = {};
};

}  // namespace ZorvikGL
