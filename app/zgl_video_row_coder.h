// ZorvikGL::ZGLVideoRowCoder: the blocks of one video frame chosen and coded
// row by row, rows on several threads at once, each block's coded values
// into bits of its own row (or taken from the layer's shared intra codings).
// The frame coder then strings the blocks together in order and cuts them
// into datagrams, so the bits are the same however many threads coded them.
//
// A block is coded intra on a full frame, after kForceIntraAfter difference
// codings in a row, and when the client asked for it; otherwise a block
// unchanged since the client's previous frame is skipped, and a changed one
// compared with its previous pixels (by the facts the layer worked out for
// every viewer, where they apply): skipped while its summed squared
// difference stays within 12 × the difference limit, intra when the peak
// squared difference passes the threshold or the sum reaches 12 × the intra
// limit, else coded as its difference to what the client shows.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <vector>

#include "app/zgl_capture_layer.h"
#include "app/zgl_media_streaming_instance.h"
#include "app/zgl_video_client_picture.h"
#include "app/zgl_video_intra_cache.h"

namespace OXMIR {
class ZGLGammaEncodeContext;
}

namespace ZorvikGL {

class ZGLVideoBitWriter;

class ZGLVideoRowCoder {
 public:
  // The modes as their 2-bit codes.
  enum BlockMode { blockIntra = 0, blockDifference = 1, blockSkip = 2 };
  // Difference codings after which a block is coded intra.
  static constexpr uint8_t kForceIntraAfter = 10;

  // The client's limits ("lim_diff_block", "lim_i_block",
  // "threshold_i_block").
  struct Limits {
    uint32_t difference;
    uint32_t intra;
    uint32_t peak;
  };

  // What one frame is coded from. counters (one a block, difference codings
  // since the last intra) and the first requestCount entries of requests
  // (nonzero: code intra) are updated; previous (one entry a block: where
  // its pixels of the client's previous frame are, null when unchanged
  // since) chooses the modes where the frame is not full. client is what
  // the client shows (its intra tables are the quantiser's tables 0 and 1):
  // differences are taken against it, and it follows each block coded.
  // layer, when given, holds the facts of the blocks changed in current's
  // generation (current is its picture), and with shareIntra its shared
  // intra codings are taken and added.
  struct Frame {
    const ZGLImageBuffer* current;
    const ZGLCaptureLayer::BlockPixels* previous;
    ZGLCaptureLayer* layer;
    bool shareIntra;
    bool full;
    int shift;
    const ZGLMediaStreamingServer::Instance::QuantizerTables* quantizer;
    Limits limits;
    uint8_t* counters;
    uint8_t* requests;
    unsigned requestCount;
    ZGLVideoClientPicture* client;
  };

  // The sum and the largest of the squared differences of 768 samples of 0
  // to 255.
  static void SquaredDifferences(const int16_t* cur, const int16_t* prev, uint32_t& sum, uint32_t& peak);
  // The same of the samples of two whole blocks of 16 × 16 32-bit pixels,
  // pitch bytes a row.
  static void PixelDifferences(const uint8_t* cur, int64_t curPitch, const uint8_t* prev, int64_t prevPitch,
                               uint32_t& sum, uint32_t& peak);
  // The mode of a changed block from those.
  static BlockMode ChooseMode(uint32_t sum, uint32_t peak, const Limits& limits);
  // Chooses the mode of a block from its samples and the previous
  // picture's (both 768); difference gets cur - prev.
  static BlockMode CompareBlock(int16_t* difference, const int16_t* cur, const int16_t* prev, const Limits& limits);

  // Makes the client's planes of block from the intra coding it was sent at
  // its noted shift of the pixels at pixels (pitch bytes a row, columns ×
  // rows of the picture; the quantiser's tables 0 and 1).
  static void MakePlanes(ZGLVideoClientPicture& client, unsigned block, const uint8_t* pixels, int64_t pitch,
                         int columns, int rows, const ZGLMediaStreamingServer::Instance::QuantizerTables& quantizer);

  // Codes every block of the frame, on up to threads threads (the caller's
  // among them; 0 takes what the engine can give).
  void Code(const Frame& frame, unsigned threads = 0);
  unsigned GetBlocksAcross() const { return m_nAcross; }
  unsigned GetBlockCount() const { return m_nAcross * static_cast<unsigned>(m_rows.size()); }
  // The mode block got in the last Code.
  BlockMode GetMode(unsigned block) const;
  // The intra blocks of the last Code whose bits came from the cache of
  // intra codings.
  unsigned GetCachedIntraCount() const;
  // Bytes the coder holds beyond a frame's bits: the kept codings.
  size_t GetKeptBytes() const;
  // Appends the bits of block (its mode and its coded values) to bits.
  void AppendBlock(ZGLVideoBitWriter& bits, unsigned block) const;
  // Keeps the intra codings the last Code made, for the same planes in a
  // later frame (after the blocks are appended, before Trim, while the
  // layer still holds the facts and the picture that frame was coded from).
  // A round that missed more blocks than the cache holds keeps none.
  void RememberIntra();
  // Gives back the rows' bits when they hold much (after a full frame).
  void Trim();

 private:
  class Procedure;
  // One block as coded: its mode, and its coded values' bits, in the row's
  // own bytes from a word on, or shared.
  // hash: the intra cache's hash of a block looked up in the cache and
  // coded into the row, 0 for any other; planes: the layer's planes it was
  // coded from (they stay while the caller holds the layer's lock shared),
  // or null when they were made from the pixels.
  struct Entry {
    uint8_t mode;
    uint32_t word;
    uint32_t bits;
    const uint8_t* shared;
    uint64_t hash;
    const uint8_t* planes;
  };
  // The row's intra blocks looked up in the cache: found, and coded.
  struct Row {
    SSystem::SArray<unsigned char> bytes;
    std::vector<Entry> entries;
    unsigned cacheHits = 0;
    unsigned cacheMisses = 0;
  };
  // The coding of one row's block: work space and where its bits go.
  struct BlockWork;

  // The sum of the lanes of total, and the square of the largest lane of
  // largest.
  static void FinishDifferences(__m128i total, __m128i largest, uint32_t& sum, uint32_t& peak);
  void CodeRow(const Frame& frame, unsigned row);
  // The values of the current pixels of block (384).
  static void CurrentValues(const Frame& frame, unsigned block, int x, int y, int16_t* values);
  // The planes of the current pixels of block: the layer's, or made in
  // planes (384 bytes).
  static const uint8_t* CurrentPlanes(const Frame& frame, unsigned block, int x, int y, uint8_t* planes);
  // Codes block intra, shared, from the cache or into the row.
  void CodeIntra(const Frame& frame, BlockWork& work, unsigned block, int x, int y, Row& out, Entry& entry) const;
  // Codes block as its difference to what the client shows, and moves that.
  static void CodeDifference(const Frame& frame, BlockWork& work, unsigned block, int x, int y, int columns, int rows);

  unsigned m_nAcross = 0;
  std::vector<Row> m_rows;
  ZGLVideoIntraCache m_intraCache;
  // Whether this round looks up and keeps intra codings: never on a full
  // frame (the first, a refresh: mostly blocks kept long ago or never, and
  // a frame's worth of planes to hold), otherwise while they are found (a
  // scroll, a moved window, repeated glyphs) or were a few rounds ago, and
  // every kCacheProbeRounds-th round once kCacheProbeRounds rounds in a row
  // found little (noise and video find nothing and would pay for each
  // block).
  bool m_bCacheOn = true;
  unsigned m_nUselessRounds = 0;
  unsigned m_nCacheRounds = 0;
  // The shift and the picture of the last Code.
  int m_nShift = 0;
  const ZGLImageBuffer* m_pPicture = nullptr;
};

}  // namespace ZorvikGL
