// The worker record of ZorvikGL::ZGLPaintBuffer: a worker's line buffers
// and the band of lines it was handed. Shared by the paint buffer's files only.
#pragma once

#include "common/zorvikgl/zgl_paint_buffer.h"
#include "common/zorvikgl/zgl_paint_pipeline.h"

namespace ZorvikGL {

inline constexpr unsigned kMaxPaintWorkers = 4;

struct ZGLPaintBuffer::Worker {
  SSystem::SArray<uint32_t> arrayLines;  // four lines of the clip's width
  ZGLPaintLineBuffers buffers{};
  // The job: a band of nLines span lines from nLine, or of a rectangle's
  // lines from the three pointers.
  int32_t nLine = 0;
  int32_t nLines = 0;
  const uint8_t* pSource = nullptr;
  uint8_t* pDestination = nullptr;
  uint8_t* pZ = nullptr;

  void Reserve(int32_t width) {
    const unsigned w = static_cast<unsigned>(width);
    uint32_t* base = arrayLines.Expand(4 * w);
    buffers = {base, base + w, base + 2 * w, base + 3 * w};
  }
};

}  // namespace ZorvikGL
