// ZorvikGL::ZGLVideoInputStream: a decoded movie read frame by frame.
#pragma once

#include <cstdint>

#include "common/system/s_object.h"

namespace ZorvikGL {

class ZGLMediaOptionalInfo;
struct ZGLImageInfo;

class ZORVIK_API ZGLVideoInputStream : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLVideoInputStream, SSystem::SObject)

 public:
  // 0, or 1 when nothing is open.
  virtual int GetImageFormat(ZGLImageInfo* info) = 0;
  virtual int GetVideoOptinalInfo(ZGLMediaOptionalInfo* info) = 0;
  // Frames.
  virtual uint64_t GetVideoLength() = 0;
  // Milliseconds.
  virtual uint64_t GetVideoDuration() = 0;
  // The next frame into the pixels that info describes: 0, or 1.
  virtual int ReadFrame(const ZGLImageInfo* info, void* pixels) = 0;
  virtual int SeekFrame(int64_t frame) = 0;
};

}  // namespace ZorvikGL
