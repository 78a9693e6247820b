// ZorvikGL::ZGLCaptureLayer: one picture of a capture target that several
// clients code from (the captured picture, or its half-size reduction), with
// what each client needs to compare a new frame with the one it coded last.
//
// The layer holds the current picture, the picture of the generation before
// it, and for each 16 × 16 block the generation in which its pixels last
// changed. A client (a Viewer) remembers the generation it coded last: a
// block that has not changed since is unchanged for it, exactly as a
// comparison of its pixels would find. Before a block of the previous picture
// is overwritten, every viewer that has not coded the generation it holds
// gets those pixels saved, so each viewer compares with the picture it coded
// last, as if it had kept a copy of its own; viewers that keep up hold
// nothing.
//
// What every viewer's frame coder would work out alike of a block that
// changed is worked out once, as the generation is made (EndUpdate): how
// much its pixels moved from the previous picture's, and its pixels in the
// coder's 4:2:0 form. And while two viewers or more watch the layer, the
// intra coding of a block at a shift is kept for all of them until the
// block changes: the first viewer that codes it shares it (a full refresh of
// one viewer, or the changed blocks of a round, are coded once for all).
//
// An update (BeginUpdate, the writer's pixels, MarkWritten, EndUpdate) makes
// the next generation. Threads: updates, and attaching or detaching viewers,
// run under the owner's lock held exclusively; reading the pictures, the
// facts and a viewer's saved blocks while coding, under it held shared. The
// shared intra codings are looked up and added under the shared lock too,
// each under a lock of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "common/zorvikgl/zgl_image_info.h"

namespace ZorvikGL {

struct ZGLImageBuffer;

class ZGLCaptureLayer {
 public:
  static constexpr int kBlockSide = 16;

  static constexpr unsigned kPlaneBytes = 384;
  // Intra codings are shared at the shifts 0 to kSharedShifts - 1.
  static constexpr int kSharedShifts = 3;

  // A block changed in the current generation: the sum and the largest of
  // the squared differences of its 768 samples from the previous picture's,
  // and its current pixels in planes (ZGLMediaStreamingServer::Instance::
  // kPlaneBytes).
  struct BlockFacts {
    uint32_t sum;
    uint32_t peak;
    uint8_t planes[kPlaneBytes];
  };

  // Where a block's earlier pixels are for a viewer: null when the block has
  // not changed since the viewer coded it (pitch then means nothing). The
  // block covers as much of the picture as it does in the current one.
  // facts, when not null, compare the current pixels with these.
  struct BlockPixels {
    const uint8_t* pixels;
    int64_t pitch;
    const BlockFacts* facts;
  };

  // A shared intra coding: its gamma-coded values, most significant bit
  // first, readable in whole 32-bit words.
  struct IntraBits {
    const uint8_t* bytes;
    uint32_t bits;
  };

  class Viewer {
   public:
    // The owner detaches the viewer (under the layer owner's lock) before it
    // goes.
    Viewer() = default;
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    ZGLCaptureLayer* GetLayer() const { return m_pLayer; }
    // The size of the picture the viewer coded last (0 × 0 before the first).
    int GetCodedWidth() const { return m_nCodedWidth; }
    int GetCodedHeight() const { return m_nCodedHeight; }
    // Bytes held for blocks saved for this viewer.
    size_t GetSavedBytes() const { return m_saved.size(); }

   private:
    friend class ZGLCaptureLayer;
    // The pixels of block (16 × 16 words, 64 bytes a row) saved for it, or
    // null.
    const uint8_t* Saved(unsigned block) const;
    uint8_t* Save(unsigned block);
    void DropSaved();

    ZGLCaptureLayer* m_pLayer = nullptr;
    // The generation coded last; -1 for none on this layer, every block
    // then changed (and compared with the saved blocks when complete).
    int64_t m_nCoded = -1;
    bool m_bComplete = false;
    int m_nCodedWidth = 0;
    int m_nCodedHeight = 0;
    // Per block the slot of its saved pixels plus one (0: none), and the slots.
    std::vector<uint32_t> m_slotOf;
    std::vector<uint8_t> m_saved;
  };

  ZGLCaptureLayer() = default;
  ~ZGLCaptureLayer();
  ZGLCaptureLayer(const ZGLCaptureLayer&) = delete;
  ZGLCaptureLayer& operator=(const ZGLCaptureLayer&) = delete;

  // Makes both pictures width × height of 32-bit pixels (the current one in
  // shared image memory when shared is set), black, unless they are that
  // already; every viewer then starts over with a full frame (unless it
  // holds a picture saved whole). False without memory (the layer is then
  // empty).
  bool Resize(int width, int height, bool shared);
  int GetWidth() const { return m_nWidth; }
  int GetHeight() const { return m_nHeight; }
  unsigned GetBlocksAcross() const { return m_nAcross; }
  unsigned GetBlockCount() const { return m_nAcross * m_nDown; }
  // The current picture (null while the layer is empty), and the generation
  // it belongs to (0 before the first update).
  ZGLImageBuffer* GetPicture() const { return m_pCurrent; }
  int64_t GetGeneration() const { return m_nGeneration; }
  // Blocks that changed in the current generation; the generation in which
  // block last changed (0: not since the last resize).
  unsigned GetChangedCount() const { return static_cast<unsigned>(m_changedLast.size()); }
  int64_t GetChangedAt(unsigned block) const { return m_changedAt[block]; }
  // Resizes so far: a layer made from this one starts over when it changes.
  uint64_t GetResizeCount() const { return m_nResizes; }

  // Starts the next generation: the previous picture becomes the current
  // one (the blocks that changed last are copied, after being saved for the
  // viewers that have not coded them). The writer then puts new pixels in
  // the current picture and marks where.
  void BeginUpdate();
  // The writer has put new pixels in rect of the current picture: each block
  // it touches that now differs from the previous picture changed in this
  // generation.
  void MarkWritten(const ZGLImageRect& rect);
  // The writer is done: the facts of the blocks changed in this generation
  // are worked out, and their shared intra codings let go.
  void EndUpdate();
  // The facts of block when it changed in the current generation, else null.
  const BlockFacts* FindFacts(unsigned block) const;

  // Shared intra codings: kept while two viewers or more are attached, for
  // the intra tables (luma, chroma; 64 entries each) of the first viewer
  // that shares (AdoptIntraTables, under the exclusive lock, takes them when
  // nothing is kept). SharesIntra: whether a viewer with these tables uses
  // them.
  void AdoptIntraTables(const int16_t* luma, const int16_t* chroma);
  bool SharesIntra(const int16_t* luma, const int16_t* chroma) const;
  // The kept coding of block at shift; false when none is kept.
  bool FindIntra(unsigned block, int shift, IntraBits& intra) const;
  // Keeps a coding of block at shift (bits from bytes) unless one is kept.
  void ShareIntra(unsigned block, int shift, const uint8_t* bytes, uint32_t bits);
  // Bytes held by shared codings (tests, measurements).
  size_t GetSharedIntraBytes() const;

  // Viewers: a viewer watches one layer at a time. Attach starts it with no
  // generation coded; when it held a picture of another layer of the same
  // size, that picture is saved whole first (from is the layer it leaves,
  // whose owner's lock the caller holds shared), so its next frame compares
  // with what it coded last.
  void Attach(Viewer& viewer);
  // Saves it only when the viewer's next picture has its size (width ×
  // height); otherwise its next frame is full anyway.
  static void SaveWhole(Viewer& viewer, const ZGLCaptureLayer& from, int width, int height);
  void Detach(Viewer& viewer);
  // What viewer compares the current picture with, block by block (into
  // blocks, one entry a block): the count of blocks changed for it.
  unsigned GetPreviousBlocks(const Viewer& viewer, BlockPixels* blocks) const;
  // The viewer has coded the current generation.
  void SetCoded(Viewer& viewer) const;

 private:
  void Free();
  // Block k's pixels in the previous picture, and their extent.
  uint8_t* PreviousBlock(unsigned block) const;
  int BlockColumns(unsigned block) const;
  int BlockRows(unsigned block) const;
  // What viewer holds for block: its saved pixels, or the previous or
  // current picture's (an unchanged block).
  BlockPixels HeldBlock(const Viewer& viewer, unsigned block) const;
  // Whether shared codings are kept (two viewers or more); drops them when
  // not.
  bool KeepsIntra() const { return m_viewers.size() >= 2; }
  void DropSharedIntra();

  // A shared coding: the generation in which the block's pixels it codes
  // were made (-1: none), and its bytes.
  struct SharedIntra {
    int64_t generation = -1;
    uint32_t bits = 0;
    std::unique_ptr<uint8_t[]> bytes;
  };
  static constexpr unsigned kIntraLocks = 64;

  ZGLImageBuffer* m_pCurrent = nullptr;
  ZGLImageBuffer* m_pPrevious = nullptr;
  int m_nWidth = 0;
  int m_nHeight = 0;
  unsigned m_nAcross = 0;
  unsigned m_nDown = 0;
  int64_t m_nGeneration = 0;
  uint64_t m_nResizes = 0;
  std::vector<int64_t> m_changedAt;
  std::vector<unsigned> m_changedLast;
  std::vector<Viewer*> m_viewers;
  // The facts of the blocks changed in the current generation, and per
  // block the index of its facts plus 1 (0: none).
  std::vector<BlockFacts> m_facts;
  std::vector<uint32_t> m_factsOf;
  // kSharedShifts codings a block, once two viewers watch; their tables.
  std::vector<SharedIntra> m_sharedIntra;
  int16_t m_intraTables[2][64] = {};
  mutable std::mutex m_intraLocks[kIntraLocks];
};

}  // namespace ZorvikGL
