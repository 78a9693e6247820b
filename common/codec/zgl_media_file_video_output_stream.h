// ZorvikGL::ZGLMediaFileVideoOutputStream: a video output stream that writes
// the engine's movie container: frames of the prepared size as 32-bit RGB,
// coded without loss (every frame a key frame or an exact difference), with
// the duration as the movie's total time. The container is finished when
// the stream is closed or deleted.
#pragma once

#include "common/codec/zgl_media_file_output.h"
#include "common/zorvikgl/zgl_video_output_stream.h"

namespace ZorvikGL {

class ZGLSmartImage;

class ZORVIK_API ZGLMediaFileVideoOutputStream : public ZGLVideoOutputStream {
  VKL_DECLARE_RUNTIME_CLASS(ZGLMediaFileVideoOutputStream, ZGLVideoOutputStream)

 public:
  // Frames larger than this on either side are refused.
  static constexpr int32_t kMaxFrameSide = 8192;

  // Writes into file (deleted with the stream when owned).
  ZGLMediaFileVideoOutputStream(SSystem::SFileInterface* file, bool owned) : m_output(file, owned) {}
  ~ZGLMediaFileVideoOutputStream() override;

  // 1 for a width or height outside 1 .. kMaxFrameSide.
  int PrepareVideo(const ZGLImageInfo* info, int64_t frames, int64_t duration,
                   const ZGLMediaOptionalInfo* optionalInfo) override;
  // 1 for palette pixels (below 16 bits per pixel).
  int WriteFrame(const ZGLImageInfo* info, const void* pixels) override;
  // Finishes the container; later frames are refused.
  // 0 when it was written whole (see ZGLMediaFileOutput::Close).
  int Close();

 private:
  ZGLMediaFileOutput m_output;
  ZGLSmartImage* m_pFrame = nullptr;  // the frame being written, in the container's format
  uint32_t m_nDuration = 0;
};

}  // namespace ZorvikGL
