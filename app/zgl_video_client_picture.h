// ZorvikGL::ZGLVideoClientPicture: the server's copy of the picture one
// client rebuilt from the blocks it was sent, in the coder's own 4:2:0 form
// (384 bytes a block: see ZGLMediaStreamingServer::Instance::kPlaneBytes),
// so that a block sent as a difference is the difference to what the client
// shows, not to the picture captured before: the quantiser's error of one
// difference is taken back by the next instead of adding up until a block
// goes intra.
//
// A block coded intra is not rebuilt at once: the client then shows the
// intra coding, at the frame's shift, of the captured pixels coded, which
// stay the ones the frame coder compares the block with until the block
// changes. The copy notes that much, and the block's planes are made only
// when they are needed, from those pixels (Materialise): when the block is
// coded as a difference, or skipped though its pixels changed. Blocks that
// are only ever coded intra (a scrolled or moved area, a still screen's
// refreshes) are never rebuilt, and their planes take no memory: the planes
// lie in pages of their own that are touched only where a block is made.
//
// The intra tables of the noted blocks are the copy's; a frame with other
// intra tables first makes every noted block (the frame coder's part).
//
// Threads: a block's entries are used by the one thread that codes it;
// Reset, the tables and MaterialiseNoted run while nothing codes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZorvikGL {

class ZGLVideoClientPicture {
 public:
  static constexpr unsigned kPlaneBytes = 384;
  static constexpr int kTableEntries = 64;

  ZGLVideoClientPicture() = default;
  ~ZGLVideoClientPicture();
  ZGLVideoClientPicture(const ZGLVideoClientPicture&) = delete;
  ZGLVideoClientPicture& operator=(const ZGLVideoClientPicture&) = delete;

  // count blocks, each showing the intra coding at shift 0 of the pixels
  // compared with next (a full frame follows). False without memory.
  bool Reset(unsigned count);
  // Gives the memory back (the client goes).
  void Free();
  unsigned GetBlockCount() const { return m_nCount; }

  // Whether the client shows the intra coding of the pixels compared with
  // last, and at which shift.
  bool IsNoted(unsigned block) const { return m_pState[block] != kPlanesMade; }
  int GetNotedShift(unsigned block) const { return m_pState[block] - 1; }
  // block was coded intra at shift.
  void NoteIntra(unsigned block, int shift) { m_pState[block] = static_cast<uint8_t>(shift + 1); }
  // The block's planes (made, or about to be made: MarkMade).
  uint8_t* Planes(unsigned block) { return m_pPlanes + size_t{block} * kPlaneBytes; }
  const uint8_t* Planes(unsigned block) const { return m_pPlanes + size_t{block} * kPlaneBytes; }
  void MarkMade(unsigned block) { m_pState[block] = kPlanesMade; }
  // Blocks whose planes are made (tests, measurements).
  unsigned GetMadeCount() const;

  // The intra tables (luma, chroma) the noted blocks were coded with.
  const int16_t* GetIntraTable(int chroma) const { return m_intraTables[chroma]; }
  bool HasIntraTables(const int16_t* luma, const int16_t* chroma) const;
  void SetIntraTables(const int16_t* luma, const int16_t* chroma);

 private:
  static constexpr uint8_t kPlanesMade = 0;

  unsigned m_nCount = 0;
  size_t m_nPlaneBytes = 0;
  uint8_t* m_pPlanes = nullptr;
  // Per block: kPlanesMade, or the shift of the intra coding shown plus 1.
  uint8_t* m_pState = nullptr;
  int16_t m_intraTables[2][kTableEntries] = {};
};

}  // namespace ZorvikGL
