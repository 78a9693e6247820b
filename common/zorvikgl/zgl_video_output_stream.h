// ZorvikGL::ZGLVideoOutputStream: a movie written frame by frame into an
// encoder: prepared once with its frame format, then written.
#pragma once

#include <cstdint>

#include "common/system/s_object.h"

namespace ZorvikGL {

class ZGLMediaOptionalInfo;
struct ZGLImageInfo;

class ZORVIK_API ZGLVideoOutputStream : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLVideoOutputStream, SSystem::SObject)

 public:
  // The size of the frames to come (from the image information record),
  // their count, the movie's duration in milliseconds and the auxiliary
  // information (null: none). 0, or 1 for a size the encoder cannot take or
  // a stream prepared before.
  virtual int PrepareVideo(const ZGLImageInfo* info, int64_t frames, int64_t duration,
                           const ZGLMediaOptionalInfo* optionalInfo) = 0;
  // The next frame from the pixels that info describes (any format the
  // image converters read, drawn at (0, 0) of the prepared size): 0, or 1.
  virtual int WriteFrame(const ZGLImageInfo* info, const void* pixels) = 0;
};

}  // namespace ZorvikGL
