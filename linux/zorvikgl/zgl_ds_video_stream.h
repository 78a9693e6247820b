// ZorvikGL::ZGLDSVideoStream: the pictures of a media file, demultiplexed
// and decoded by libav one frame at a time. Frames the decoder gives in one
// of the frame sink's layouts (B, G, R bytes of 24 or 32 bits, B, G, R, A,
// and packed 4:2:2 Y U Y V, Y V Y U or U Y V Y) come as they are; a stream
// that begins in any other layout is converted by libswscale to 32-bit
// pixels of bytes B, G, R, A (alpha 255), the engine's working pixel.
//
// Times that leap (a damaged file, streams joined end to end) do not hold
// the pictures back: a frame that starts more than maxTimeLeapMs after the
// end of the one before follows it at once, and a frame longer than that
// lasts the nominal frame duration.
//
// The layout of a stream's first frame is its layout. A later frame of a
// stream that came in one of the sink's layouts may change to another of
// them; a change to any other layout is refused: the stream ends there
// with its error flag set, and stays ended until a seek.
//
// Times are milliseconds from the start of the stream. A seek goes to the
// key frame before the time asked for and decodes on from there; frames
// before that time are left out, so the first frame read is the one shown
// at it. Damaged packets are skipped; a run of failures ends the stream
// there as its end does (ZGLDSDemuxedStream).
// One thread at a time uses a stream.
#pragma once

#include <cstdint>
#include <vector>

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

class ZGLDSFileSource;
struct ZGLImageBuffer;

class ZORVIK_API ZGLDSVideoStream {
 public:
  // Frames larger than this on a side are refused.
  static constexpr int maxFrameSide = 16384;
  static constexpr int64_t maxTimeLeapMs = 10000;

  struct Frame {
    // height lines of pitch bytes, top line first, then a little padding
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    int pitch = 0;
    // The layout: an image format code (ZGLImageInfo) and bits per pixel.
    uint32_t format = 0;
    uint32_t depth = 0;
    int64_t startMs = 0;
    int64_t durationMs = 0;

    // The frame as an image buffer record over its pixels, for conversion.
    void Describe(ZGLImageBuffer& buffer) const;
  };

  ZGLDSVideoStream();
  ~ZGLDSVideoStream();
  ZGLDSVideoStream(const ZGLDSVideoStream&) = delete;
  ZGLDSVideoStream& operator=(const ZGLDSVideoStream&) = delete;

  // Opens the main picture stream of source and takes the source over (0);
  // 1 when there is none or it cannot be decoded, the source left to the
  // caller.
  int Open(ZGLDSFileSource* source);
  void Close();
  bool IsOpen() const;
  // The length in milliseconds, 0 when the file does not tell.
  int64_t GetDurationMs() const;
  // The duration of one frame at the stream's nominal rate (40 when unknown).
  int64_t GetFrameDurationMs() const;

  // The next frame into frame (its pixel vector reused); false once the
  // stream has ended.
  bool ReadFrame(Frame& frame);
  // The stream ended on a frame in a layout it refuses.
  bool HasLayoutError() const;
  void Seek(int64_t ms);
  // Whether the decoder leaves out the pictures that no other picture
  // needs (to catch up while frames come late).
  void SetSkipNonReference(bool skip);

 private:
  struct State;
  State* m_pState;
};

}  // namespace ZorvikGL
