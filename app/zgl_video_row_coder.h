// ZorvikGL::ZGLVideoRowCoder: the blocks of one video frame chosen and coded
// row by row, rows on several threads at once, each row into a bit string
// of its own that remembers where each block's bits end. The frame coder
// then strings the blocks together in order and cuts them into datagrams,
// so the bits are the same however many threads coded them.
//
// A block is coded intra on a full frame, after kForceIntraAfter difference
// codings in a row, and when the client asked for it; otherwise a block
// unchanged since the client's previous frame is skipped, and a changed one
// compared with its previous pixels: skipped while its summed squared
// difference stays within 12 × the difference limit, intra when the peak
// squared difference passes the threshold or the sum reaches 12 × the intra
// limit, else coded as its difference (to what the client shows, where the
// frame has the client's picture).
#pragma once

#include <cstdint>
#include <vector>

#include "app/zgl_capture_layer.h"
#include "app/zgl_media_streaming_instance.h"
#include "app/zgl_video_client_picture.h"

namespace OXMIR {
class ZGLEncodeBitStream;
class ZGLGammaEncodeContext;
}

namespace ZorvikGL {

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
  // since) chooses the modes where the frame is not full. client, when
  // given, is what the client shows: differences are taken against it, and
  // it follows each block coded (the modes are chosen from the captured
  // pixels all the same); a block unchanged since the client's previous
  // frame that the client shows coded intra at the frame's shift is coded
  // intra again but not rebuilt.
  struct Frame {
    const ZGLImageBuffer* current;
    const ZGLCaptureLayer::BlockPixels* previous;
    bool full;
    int shift;
    const ZGLMediaStreamingServer::Instance::QuantizerTables* quantizer;
    Limits limits;
    uint8_t* counters;
    uint8_t* requests;
    unsigned requestCount;
    ZGLVideoClientPicture* client;
  };

  // Chooses the mode of a block from its samples and the previous
  // picture's (both 768); difference gets cur - prev.
  static BlockMode CompareBlock(int16_t* difference, const int16_t* cur, const int16_t* prev, const Limits& limits);

  // Codes every block of the frame, on up to threads threads (the caller's
  // among them; 0 takes what the engine can give).
  void Code(const Frame& frame, unsigned threads = 0);
  unsigned GetBlocksAcross() const { return m_nAcross; }
  unsigned GetBlockCount() const { return m_nAcross * static_cast<unsigned>(m_rows.size()); }
  // The mode block got in the last Code.
  BlockMode GetMode(unsigned block) const;
  // Appends the bits of block (its mode and its coded values) to bits.
  int AppendBlock(OXMIR::ZGLEncodeBitStream& bits, unsigned block) const;

  // One row's bits: the bytes (whole words, then zeros to read past them)
  // and each block's end in bits, with its mode.
  struct Row {
    SSystem::SArray<unsigned char> bytes;
    std::vector<uint64_t> ends;
    std::vector<uint8_t> modes;
  };

 private:
  class Procedure;
  void CodeRow(const Frame& frame, unsigned row);
  // Codes an intra or difference block (cur its samples; difference, for a
  // difference, cur less prev, the captured samples compared with) and,
  // with rebuild, brings the client's picture up to it; prev and values are
  // work space.
  static void CodeBlock(const Frame& frame, OXMIR::ZGLGammaEncodeContext& gamma, unsigned block, BlockMode mode,
                        const int16_t* cur, int16_t* prev, int16_t* difference, int16_t* values, int columns,
                        int rows, bool rebuild);

  unsigned m_nAcross = 0;
  std::vector<Row> m_rows;
};

}  // namespace ZorvikGL
