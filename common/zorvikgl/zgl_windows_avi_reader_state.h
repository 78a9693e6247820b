// What the AVI reader keeps of its video and its audio stream; shared by
// the reader's two source files only.
#pragma once

#include <cstdint>
#include <vector>

#include "common/zorvikgl/zgl_avi_demuxer.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "common/zorvikgl/zgl_wave_acm_decode_stream.h"
#include "common/zorvikgl/zgl_windows_avi_reader.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace ZorvikGL {

struct ZGLWindowsAVIReader::VideoState {
  VideoState();
  ~VideoState();
  VideoState(const VideoState&) = delete;
  VideoState& operator=(const VideoState&) = delete;

  ZGLAVIDemuxer demuxer;
  bool hasFormat = false;   // the stream has a bitmap format
  bool compressed = false;  // decoded by libavcodec
  uint32_t sourceBits = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool bottomUp = true;  // rows stored from the bottom (positive height)
  uint32_t palette[256] = {};
  ZGLImageInfo output{};     // what callers are told: rows of 4-byte multiples
  ZGLImageInfo frameInfo{};  // the frame buffer: top-down, rows of 64-byte multiples
  // The last uncompressed frame, or the last compressed picture converted
  // for pixels the scaler does not write straight (64-byte aligned rows, as
  // its fast paths want), made when first wanted: a header alone asks for
  // no picture's memory.
  uint8_t* frame = nullptr;
  // The frame buffer, made when first wanted; false when it cannot be.
  bool HasFrameBuffer();
  int32_t validTop = 0;      // rows of the frame buffer the last frame filled
  int32_t validRows = 0;
  bool decoded = false;  // the frame buffer holds a picture
  bool flushed = false;  // the decoder was told the stream ended
  AVCodecContext* codec = nullptr;
  SwsContext* scaler = nullptr;  // for pictures of this size and format into this target:
  int scaledWidth = 0;
  int scaledHeight = 0;
  int scaledFormat = -1;
  int scaledTarget = -1;
  AVFrame* received = nullptr;  // what the decoder hands out
  // The last compressed picture as decoded, converted only when a frame is
  // read into pixels (a seek's frames never are).
  AVFrame* picture = nullptr;
  AVPacket* packet = nullptr;
};

struct ZGLWindowsAVIReader::AudioState {
  AudioState();
  ~AudioState();
  AudioState(const AudioState&) = delete;
  AudioState& operator=(const AudioState&) = delete;

  // How chunks become samples: unchanged (PCM), converted here from 32-bit
  // float or integer samples, decoded by a codec, or not at all.
  enum class Mode { passThrough, ownFloat, ownInt32, codec, none };

  ZGLAVIDemuxer demuxer;
  Mode mode = Mode::none;
  ZGLWaveACMDecodeStream codec;
  ZGLSoundFormat reported{};
  uint32_t sourceBits = 0;
  uint32_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t blockAlign = 0;       // of the source
  uint32_t framesPerBlock = 1;   // sample frames one source block holds
  uint32_t sampleSize = 0;       // the header's: bytes per timestamp unit, 0 for one chunk per unit
  std::vector<uint8_t> decoded;  // bytes before decodedRead are delivered
  size_t decodedRead = 0;
  int64_t seekTarget = -1;  // the sample frame a seek asked for, until a chunk shows where it landed
  uint64_t dropBytes = 0;   // decoded bytes still to pass over after a seek
  AVPacket* packet = nullptr;
  std::vector<int16_t> converted;
  uint32_t OutputBlockAlign() const { return reported.channels * (reported.bitsPerSample / 8); }
  // The demuxer's timestamps and sample frames, one to the other.
  int64_t FrameOfTimestamp(int64_t timestamp) const;
  int64_t TimestampOfFrame(int64_t frame) const;
};

}  // namespace ZorvikGL
