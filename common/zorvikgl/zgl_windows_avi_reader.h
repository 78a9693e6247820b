// ZorvikGL::ZGLWindowsAVIReader: an AVI file's first video stream as frames
// and its first audio stream as PCM samples. The headers are read and
// checked here; libavformat finds the chunks (AVIX segments included), each
// stream through its own demuxer so that pictures and sound are read apart;
// uncompressed frames are converted here, compressed ones decoded by
// libavcodec; sound is passed on, converted here (32-bit float or integer
// extensible PCM) or decoded to 16-bit PCM.
#pragma once

#include <cstdint>

#include "common/zorvikgl/zgl_audio_input_stream.h"
#include "common/zorvikgl/zgl_video_input_stream.h"

namespace SSystem {
class SFileInterface;
}  // namespace SSystem

namespace ZorvikGL {

struct ZGLAVIHeaders;

class ZORVIK_API ZGLWindowsAVIReader : public ZGLAudioInputStream, public ZGLVideoInputStream {
  VKL_DECLARE_RUNTIME_CLASS(ZGLWindowsAVIReader, ZGLAudioInputStream, ZGLVideoInputStream)

 public:
  // How long a seek may decode forward from a key frame, in milliseconds of
  // the engine's stopwatch.
  static constexpr int64_t kKeyFrameSeekBudgetMs = 500;

  ZGLWindowsAVIReader();
  ~ZGLWindowsAVIReader() override;
  ZGLWindowsAVIReader(const ZGLWindowsAVIReader&) = delete;
  ZGLWindowsAVIReader& operator=(const ZGLWindowsAVIReader&) = delete;

  // Reads the file from its position; owns: the reader deletes the file
  // (also when opening fails). 0, or 1 for a file that is not an AVI file,
  // or whose kept streams give a rate, scale, sample rate, channel count or
  // block alignment of 0 where they are divided by.
  int Open(SSystem::SFileInterface* file, bool owns);
  // Opens the path for reading as the engine opens files; 1 when nothing
  // opens.
  int Open(const char16_t* path);
  void Close();

  // The headers read by Open (all zero before).
  const ZGLAVIHeaders& GetHeaders() const;

  // PCM of the source's bits for PCM sources, else 16-bit PCM.
  int GetAudioFormat(ZGLSoundFormat* format) override;
  int GetAudioOptinalInfo(ZGLMediaOptionalInfo* info) override;
  // Sample frames of the whole stream (from its header).
  uint64_t GetAudioLength() override;
  unsigned ReadAudio(void* buffer, unsigned frames) override;
  // The next read starts at the sample frame.
  int SeekAudio(int64_t frame) override;

  // 24-bit RGB, or 32-bit RGB (alpha 255) for 32-bit uncompressed sources;
  // rows of the width rounded to 4 bytes.
  int GetImageFormat(ZGLImageInfo* info) override;
  int GetVideoOptinalInfo(ZGLMediaOptionalInfo* info) override;
  // The video stream's length, else the main header's total frames.
  uint64_t GetVideoLength() override;
  uint64_t GetVideoDuration() override;
  // Decodes the next frame into the pixels that info describes (converted
  // to its format, at (0, 0)); the frame number advances also when the
  // frame fails. 0, or 1 (the pixels keep what they held where nothing was
  // decoded).
  int ReadFrame(const ZGLImageInfo* info, void* pixels) override;
  // The next ReadFrame gives frame. A frame after a key frame is reached by
  // decoding forward from the key frame for at most kKeyFrameSeekBudgetMs
  // (the frame reached then is where reading goes on). 0, or 1.
  int SeekFrame(int64_t frame) override;

 private:
  struct VideoState;
  struct AudioState;

  int OpenVideo();
  int OpenAudio();
  // Reads and decodes the next frame into the frame buffer; 0, 1 or -1 (a
  // bit count that has no conversion).
  int DecodeNextFrame();
  // An uncompressed chunk's rows into the frame buffer.
  int DecodeVideoFrame(const uint8_t* chunk, unsigned bytes);
  // Packets into the decoder until it gives a picture.
  int DecodeCompressedFrame();
  // Whether the last compressed picture converts straight into the pixels
  // that info describes, as it would through the frame buffer.
  bool IsDirectTarget(const ZGLImageInfo& info, const void* pixels) const;
  // The last compressed picture into rows of pitch bytes at target in the
  // libav pixel format (null target: into the frame buffer).
  int ConvertDecodedPicture(uint8_t* target, int pitch, int pixelFormat);
  // Decodes audio chunks until bytes are queued or the stream ends.
  bool DecodeAudioChunk();

  SSystem::SFileInterface* m_pFile = nullptr;
  bool m_bOwnsFile = false;
  ZGLAVIHeaders* m_pHeaders;
  VideoState* m_pVideo = nullptr;
  AudioState* m_pAudio = nullptr;
  uint64_t m_nCurrentFrame = 0;
};

}  // namespace ZorvikGL
