// ZorvikGL::S3DRenderMesh: one mesh of a render buffer as the devices read
// it: its primitive kind, placement, material, index lists and vertex
// streams, its bones and morph targets, and the streams the engine deformed
// on the CPU. Pointers are null for what the mesh lacks; the render buffer
// owns everything they point at.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"
#include "common/zorvikgl/zgl_pixel_pair.h"

namespace ZorvikGL {

// Where a mesh sits in its buffer: a rotation (rows) and a translation,
// an effect colour and a transparency (0 opaque to 256).
struct S3DMeshTransform {
  double rotation[9];
  double translation[3];
  ZGLPixelPair effect;
  int32_t transparency;
};

struct S3DRenderMesh {
  static constexpr int kExtraIndexLists = 4;
  // The level-of-detail setting that asks for the automatic level.
  static constexpr int32_t kAutomaticDetail = 0x7FFFFFFF;

  int32_t kind = primitiveTriangle;
  S3DMeshTransform* transform = nullptr;
  bool visible = true;
  S3DMaterial* material = nullptr;
  int32_t indexed = 0;
  uint32_t indexCount = 0;
  uint32_t* indices = nullptr;
  uint32_t* extraIndices[kExtraIndexLists] = {};
  uint32_t extraIndexCounts[kExtraIndexLists] = {};
  S3DVertexPosition* positions = nullptr;
  S3DVertexPosition* normals = nullptr;
  S2DVector* textureCoordinates = nullptr;
  S3DVertexColorPair* colors = nullptr;
  S3DVertexPosition* axisX = nullptr;
  S3DVertexPosition* axisY = nullptr;
  int32_t detail = kAutomaticDetail;
  float detailScale = 1.0f;
  uint32_t vertexCount = 0;
  // E floats per vertex.
  uint32_t extendedCount = 0;
  float* extended = nullptr;
  uint32_t boneCount = 0;
  uint32_t weightMapCount = 0;
  // Channels of the bone index arrays (0: none; weight map i is bone i).
  uint32_t weightChannelCount = 0;
  uint32_t* boneIndices = nullptr;  // channel after channel, V each
  float* weights = nullptr;         // weight map after weight map, V each
  bool bonesChanged = false;
  uint32_t fullWeightBoneCount = 0;
  int32_t engineBoneData = 0;
  float (*boneMatrices)[12] = nullptr;  // 3 × 4, rows of four
  float (*boneTranslations)[3] = nullptr;
  uint32_t morphTargetCount = 0;
  bool morphChanged = false;
  bool morphWeightsPresent = false;
  float* morphWeights = nullptr;  // T × V
  S3DVertexPosition* morphPositions = nullptr;  // T × V each
  S3DVertexPosition* morphNormals = nullptr;
  S2DVector* morphTextureCoordinates = nullptr;
  S3DVertexColorPair* morphColors = nullptr;
  S3DVertexPosition* morphAxisX = nullptr;
  S3DVertexPosition* morphAxisY = nullptr;
  int32_t* activeTargets = nullptr;  // -1: the mesh's own streams
  float* activeWeights = nullptr;
  uint32_t activeCount = 0;
  S3DVertexPosition* deformedPositions = nullptr;
  S3DVertexPosition* deformedNormals = nullptr;
  S2DVector* deformedTextureCoordinates = nullptr;
  S3DVertexColorPair* deformedColors = nullptr;

  // Weight channels as the device reads them: the index arrays' channels,
  // else one per weight map.
  uint32_t WeightChannels() const { return boneIndices != nullptr ? weightChannelCount : weightMapCount; }
};

}  // namespace ZorvikGL
