// The memory behind one primitive list of S3DRenderBuffer: the record the
// devices read and the arrays it points at. Private to the render buffer's
// own sources.
#pragma once

#include "common/system/s_hook_allocator.h"
#include "common/system/s_limits.h"

#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/render3d/s3d_vertex_streams.h"

namespace ZorvikGL {

template <class V>
auto* RenderBufferData(V& v) {
  return v.empty() ? nullptr : v.data();
}

// Room for count elements in v, grown in steps of 256 elements: a list
// whose size wanders a little from frame to frame settles on arrays that
// hold it, and a cleared buffer filled again allocates nothing.
template <class V>
void RenderBufferRoom(V& v, size_t count) {
  if (v.capacity() < count) {
    v.reserve((count + 255) / 256 * 256);
  }
}

template <class V, class T>
void RenderBufferCopy(V& to, const T* from, size_t count) {
  if (from == nullptr) {
    to.clear();
    return;
  }
  RenderBufferRoom(to, count);
  to.assign(from, from + count);
}

// A stream of count elements: the given one copied, else (when the list
// makes it) sized to be filled, else none.
template <class V, class T>
void SizeStream(V& to, const T* from, size_t count, bool made) {
  if (from != nullptr) {
    RenderBufferCopy(to, from, count);
  } else if (made) {
    RenderBufferRoom(to, count);
    to.resize(count);
  }
}

// Indices per primitive of types 0 to 5.
inline constexpr uint32_t kRenderBufferIndicesPerPrimitive[6] = {1, 1, 2, 2, 3, 3};

// Primitives of a list of type with count indices (indexed) or vertices.
inline uint32_t RenderBufferPrimitiveCount(int32_t type, uint32_t count, bool indexed) {
  if (indexed) {
    return count / kRenderBufferIndicesPerPrimitive[type];
  }
  switch (type) {
    case primitiveLine:
      return count / 2;
    case primitiveLineStrip:
      return count > 0 ? count - 1 : 0;
    case primitiveTriangle:
      return count / 3;
    case primitiveTriangleStrip:
      return count > 1 ? count - 2 : 0;
    default:
      return count;
  }
}

// Whether every index lies below vertexCount (one pass).
inline bool RenderBufferIndicesFit(const uint32_t* indices, uint64_t count, uint32_t vertexCount) {
  return count <= UINT32_MAX && S3DIndicesInRange(indices, unsigned(count), vertexCount);
}

// Whether count maps or targets of vertexCount values each stay inside the
// caps of the limits header.
inline bool RenderBufferDeformFits(uint32_t count, uint32_t vertexCount) {
  return count <= SSystem::kMaxDeformMapsPerList &&
         uint64_t{count} * vertexCount <= SSystem::kMaxDeformValuesPerList;
}

// The record is the base, so a list's storage is the list itself. Its
// arrays, and the record itself, come from the memory hooks: a frame's
// lists are engine memory, counted and given back with the rest.
struct S3DRenderBuffer::Storage : PrimitiveList {
  static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
  static void operator delete(void* block) { vkl_stub_free(block); }

  SSystem::SHookVector<uint32_t> indices;
  SSystem::SHookVector<uint32_t> extra[PrimitiveList::kExtraIndexLists];
  SSystem::SHookVector<S3DVertexPosition> positions, normals, axisX, axisY;
  SSystem::SHookVector<S2DVector> textureCoordinates;
  SSystem::SHookVector<S3DVertexColorPair> colors;
  SSystem::SHookVector<float> extended;
  SSystem::SHookVector<float> instanceMatrices;
  SSystem::SHookVector<S3DVertexColorPair> instanceColors;
  SSystem::SHookVector<uint32_t> boneIndices;
  SSystem::SHookVector<float> weights;
  SSystem::SHookVector<float> boneMatrices;
  SSystem::SHookVector<float> boneTranslations;
  SSystem::SHookVector<float> morphWeights;
  SSystem::SHookVector<S3DVertexPosition> morphPositions, morphNormals, morphAxisX, morphAxisY;
  SSystem::SHookVector<S2DVector> morphTextureCoordinates;
  SSystem::SHookVector<S3DVertexColorPair> morphColors;
  SSystem::SHookVector<int32_t> activeTargets;
  SSystem::SHookVector<float> activeWeights;
  SSystem::SHookVector<S3DVertexPosition> deformedPositions, deformedNormals;
  SSystem::SHookVector<S2DVector> deformedTextureCoordinates;
  SSystem::SHookVector<S3DVertexColorPair> deformedColors;
  // The morph result that skinning starts from.
  SSystem::SHookVector<S3DVertexPosition> blendPositions, blendNormals;
  bool boneMatricesSet = false;
  // What its arrays held when it was last counted (CountBytes): a kept
  // list's arrays stay as they are until a cycle takes it again.
  size_t heldBytes = 0;

  // Counts the bytes its arrays hold (heldBytes) and answers the bytes
  // they use, in one walk.
  size_t CountBytes() {
    size_t used = 0;
    size_t held = 0;
    ForEachArray([&used, &held](const auto& v) {
      used += v.size() * sizeof(v[0]);
      held += v.capacity() * sizeof(v[0]);
    });
    heldBytes = held;
    return used;
  }

  // Back to a new list's state, its arrays emptied but kept, so that a
  // buffer filled again after ClearBuffer allocates nothing.
  void Reset() {
    static_cast<PrimitiveList&>(*this) = PrimitiveList{};
    ForEachArray([](auto& v) { v.clear(); });
    boneMatricesSet = false;
  }

  template <class F>
  void ForEachArray(F f) {
    ForEachArrayOf(*this, f);
  }
  template <class F>
  void ForEachArray(F f) const {
    ForEachArrayOf(*this, f);
  }
  template <class S, class F>
  static void ForEachArrayOf(S& s, F f) {
    f(s.indices);
    for (auto& e : s.extra) {
      f(e);
    }
    f(s.positions), f(s.normals), f(s.axisX), f(s.axisY), f(s.textureCoordinates), f(s.colors), f(s.extended);
    f(s.instanceMatrices), f(s.instanceColors), f(s.boneIndices), f(s.weights), f(s.boneMatrices);
    f(s.boneTranslations), f(s.morphWeights), f(s.morphPositions), f(s.morphNormals), f(s.morphAxisX);
    f(s.morphAxisY), f(s.morphTextureCoordinates), f(s.morphColors), f(s.activeTargets), f(s.activeWeights);
    f(s.deformedPositions), f(s.deformedNormals), f(s.deformedTextureCoordinates), f(s.deformedColors);
    f(s.blendPositions), f(s.blendNormals);
  }

  // Points the record at the arrays. A sub index list that shares the main
  // one keeps sharing it.
  void Point() {
    PrimitiveList& m = *this;
    m.indices = RenderBufferData(indices);
    for (int i = 0; i < PrimitiveList::kExtraIndexLists; ++i) {
      m.extraIndices[i] = extra[i].empty() ? (m.extraIndexCounts[i] != 0 ? m.indices : nullptr) : extra[i].data();
    }
    m.positions = RenderBufferData(positions);
    m.normals = RenderBufferData(normals);
    m.textureCoordinates = RenderBufferData(textureCoordinates);
    m.colors = RenderBufferData(colors);
    m.axisX = RenderBufferData(axisX);
    m.axisY = RenderBufferData(axisY);
    m.extended = RenderBufferData(extended);
    m.instanceMatrices = RenderBufferData(instanceMatrices);
    m.instanceColors = RenderBufferData(instanceColors);
    m.boneIndices = RenderBufferData(boneIndices);
    m.weights = RenderBufferData(weights);
    m.boneMatrices = reinterpret_cast<float(*)[12]>(RenderBufferData(boneMatrices));
    m.boneTranslations = reinterpret_cast<float(*)[3]>(RenderBufferData(boneTranslations));
    m.morphWeights = RenderBufferData(morphWeights);
    m.morphPositions = RenderBufferData(morphPositions);
    m.morphNormals = RenderBufferData(morphNormals);
    m.morphTextureCoordinates = RenderBufferData(morphTextureCoordinates);
    m.morphColors = RenderBufferData(morphColors);
    m.morphAxisX = RenderBufferData(morphAxisX);
    m.morphAxisY = RenderBufferData(morphAxisY);
    m.activeTargets = RenderBufferData(activeTargets);
    m.activeWeights = RenderBufferData(activeWeights);
    m.deformedPositions = RenderBufferData(deformedPositions);
    m.deformedNormals = RenderBufferData(deformedNormals);
    m.deformedTextureCoordinates = RenderBufferData(deformedTextureCoordinates);
    m.deformedColors = RenderBufferData(deformedColors);
  }
};

}  // namespace ZorvikGL
