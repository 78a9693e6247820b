// ZorvikGL::S3DInstancingDrawList: what an instancing item hands each of its
// multi-renderer controllers (the request of
// S3DItemInstancingSerializer::MultiRenderer::RenderInstances) before it
// draws: the model buffer, the four draw values passed through to the
// buffer's RenderBufferTo, the instances (a 4 × 4 float matrix and a colour
// effect each; byte 3 of the multiplier, its alpha, is 254 or more for an
// opaque instance), their depth keys and opaque count when the list was
// sorted (else null and 0), and the ranges of instances the item then
// draws, with room for rangeLimit of them. A multi-renderer may repoint the
// instance arrays, change the ranges' counts and add ranges up to the
// limit; the item draws every range whose count is not 0.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"
#include "common/zorvikgl/scene/s3d_item_instancing_serializer.h"
#include "common/zorvikgl/scene/s4d_matrix.h"

namespace ZorvikGL {

class S3DVertexBufferInterface;

struct S3DInstancingDrawRange {
  uint32_t start;
  uint32_t count;
};

struct S3DInstancingDrawList {
  S3DVertexBufferInterface* buffer = nullptr;
  uint32_t excludeLow = 0;
  uint32_t excludeHigh = 0;
  int32_t first = 0;
  int32_t end = -1;
  uint32_t instanceCount = 0;
  const S4DMatrix* matrices = nullptr;
  const S3DVertexColorPair* colors = nullptr;
  const S3DItemInstancingSerializer::DepthKey* depthKeys = nullptr;
  uint32_t opaqueCount = 0;
  uint32_t rangeCount = 0;
  uint32_t rangeLimit = 0;
  S3DInstancingDrawRange* ranges = nullptr;

  // An instance whose multiplier's alpha is 254 or more is opaque.
  static bool IsOpaque(const S3DVertexColorPair& color) { return (color.rgbMul >> 24) >= 254; }
};

}  // namespace ZorvikGL
