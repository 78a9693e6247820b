// ZorvikGL::S3DRenderMesh: one recorded primitive list of a render buffer
// (S3DRenderBuffer::PrimitiveList) as the devices, the replays and the
// geometry services read it: its sort keys, primitive kind and flags, the
// transformation and render state it was recorded under, its counts and
// bounds, material, index lists and vertex streams, a reference's source
// and instances, its bones and morph targets, and the streams the engine
// deformed on the CPU. Pointers are null for what the list lacks; the
// render buffer owns everything they point at until it is cleared.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"
#include "common/zorvikgl/zgl_pixel_pair.h"

namespace ZorvikGL {

// Where a list sits in its buffer: a rotation (rows) and a translation,
// an effect colour and a transparency (0 opaque to 256). The first part of
// the buffer's transformation snapshot.
struct S3DMeshTransform {
  double rotation[9];
  double translation[3];
  ZGLPixelPair effect;
  int32_t transparency;
};

struct S3DRenderMeshStateSnapshot;

struct S3DRenderMesh {
  static constexpr int kExtraIndexLists = 4;
  // The level-of-detail setting (sort parameter) that asks for the
  // automatic level: any negative value or this one.
  static constexpr int32_t kAutomaticDetail = 0x7FFFFFFF;

  uint32_t depthKey = 0;  // sort word 0
  uint32_t stateKey = 0;  // sort word 1
  int32_t kind = primitiveTriangle;  // or primitiveVertexBufferReference
  uint32_t renderFlags = 0;
  // Null when recorded with an empty transformation stack.
  S3DMeshTransform* transform = nullptr;
  S3DRenderMeshStateSnapshot* state = nullptr;
  // References only: meshes [firstMesh, endMesh) of source.
  S3DVertexBufferInterface* source = nullptr;
  int32_t firstMesh = 0;
  int32_t endMesh = 0;
  bool visible = true;  // enabled to render
  uint32_t primitiveCount = 0;
  S3DMaterial* material = nullptr;
  int32_t indexed = 0;
  // Indices in use (the vertex count for a list drawn in vertex order) and
  // the most an update may put there.
  uint32_t indexCount = 0;
  uint32_t indexCapacity = 0;
  uint32_t* indices = nullptr;
  // The four sub index lists; each shares the main list until it is set.
  uint32_t* extraIndices[kExtraIndexLists] = {};
  uint32_t extraIndexCounts[kExtraIndexLists] = {};
  float boxMaximum[3] = {};
  float boxMinimum[3] = {};
  float center[3] = {};
  float radius = 0.0f;
  S3DVertexPosition* positions = nullptr;
  S3DVertexPosition* normals = nullptr;
  S2DVector* textureCoordinates = nullptr;
  S3DVertexColorPair* colors = nullptr;
  S3DVertexPosition* axisX = nullptr;  // tangents
  S3DVertexPosition* axisY = nullptr;  // binormals
  int32_t detail = -1;        // sort parameter
  float detailScale = 4.0f;   // sub-mesh density
  // References only: instances as 4 × 4 matrices (row-major, translation in
  // the fourth column) and colour pairs.
  uint32_t instanceCount = 0;
  float* instanceMatrices = nullptr;
  S3DVertexColorPair* instanceColors = nullptr;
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
