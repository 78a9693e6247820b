// ZorvikGL::S3DRenderBuffer: the per-mesh variant state of its own lists
// (bone matrices, the morph application, visibility and material) and the
// interface forms of the weight, joint and morph-target setters.
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_storage.h"
#include "common/zorvikgl/render3d/s3d_vertex_device_buffer_interface.h"

namespace ZorvikGL {

// Changes the bones, morph application, visibility and material of single meshes inside the render
// buffer, and fills the streams that skinning and morphing read. Each method takes m_lockBuffer,
// looks its list up by mesh number and returns 1 (or false or null) when there is none. The
// setters write into the Storage arrays, raise bonesChanged or morphChanged where they track a
// change, and call Point wherever an array may have moved. Some methods call another locking
// overload while they hold the lock, so it must be re-entrant. SetMorphingTargetWeight settles
// morphWeightsPresent, which the next SetMorphingApplication reads.
int S3DRenderBuffer::SetBoneMatrix(unsigned mesh, uint32_t count, const S3DFloatMatrix* matrices,
                                   const S3DFloatVector* translations) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = StorageAt(mesh);
  if (s == nullptr || s->boneCount == 0 || count != s->boneCount || matrices == nullptr ||
      translations == nullptr) {
    return 1;
  }
  for (uint32_t b = 0; b < count; ++b) {
    // The storage is one flat float array with 12 values a bone and 3 a translation: bone 2 starts
    // at 24 and at 6. The arrays keep their size, so the record's pointers stay good without
    // Point.
    std::copy_n(&matrices[b].m11, 12, &s->boneMatrices[size_t(b) * 12]);
    std::copy_n(&translations[b].x, 3, &s->boneTranslations[size_t(b) * 3]);
  }
  s->boneMatricesSet = true;
  s->bonesChanged = true;
  return 0;
}

// Compares each slot with what is stored before overwriting it, so that repeating an application
// need not raise morphChanged. Without per-vertex weights it also settles the base mesh's share,
// so activeCount can end one above count.
int S3DRenderBuffer::SetMorphingApplication(unsigned mesh, const int32_t* targets, const float* weights,
                                            uint32_t count) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = StorageAt(mesh);
  if (s == nullptr || s->morphTargetCount == 0 || count > s->morphTargetCount + 1 ||
      (count > 0 && (targets == nullptr || weights == nullptr))) {
    return 1;
  }
  // One slot for each target and one for the base mesh. The resize fills only added slots, with -1
  // (the base) and weight 0.
  const uint32_t slots = s->morphTargetCount + 1;
  s->activeTargets.resize(slots, -1);
  s->activeWeights.resize(slots, 0.0f);
  bool changed = count != s->activeCount;
  int base = -1;
  float sum = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    if (targets[i] >= int32_t(s->morphTargetCount)) {
      // The resizes above may have moved both arrays, so the record is pointed at them again even
      // on failure. The slots before the bad target are already written, while activeCount keeps
      // its old value.
      s->Point();
      return 1;
    }
    changed = changed || s->activeTargets[i] != targets[i] || s->activeWeights[i] != weights[i];
    s->activeTargets[i] = targets[i];
    s->activeWeights[i] = weights[i];
    // A negative target is the base mesh. Its given weight stays out of the sum, since it may be
    // replaced below by what the targets leave.
    if (targets[i] < 0) {
      base = int(i);
    } else {
      sum += weights[i];
    }
  }
  uint32_t used = count;
  // Without per-vertex weights the base mesh takes what the targets leave.
  if (!s->morphWeightsPresent) {
    // With 3 targets and the input {0, 2} at weights {0.25, 0.5}, the sum is 0.75, so slot 2
    // becomes the base at 0.25 and used is 3. The bound on count keeps the added slot inside the
    // array.
    if (base < 0 && count <= s->morphTargetCount) {
      s->activeTargets[used] = -1;
      s->activeWeights[used] = 1.0f - sum;
      ++used;
    } else if (base >= 0) {
      s->activeWeights[base] = 1.0f - sum;
    }
  }
  s->activeCount = used;
  // An added base slot counts as a change by itself, because its weight is not compared with the
  // old one.
  if (changed || used != count) {
    s->morphChanged = true;
  }
  s->Point();
  return 0;
}

// A negative end means up to the last mesh. A negative first starts at mesh 0 and the range is
// still set, but the result is 1: first -2 with end 3 sets meshes 0, 1 and 2.
int S3DRenderBuffer::EnableToRenderMesh(int first, int end, bool enable) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  const unsigned meshes = GetMeshCount();
  const int64_t last = end < 0 ? int64_t{meshes} : int64_t{end};
  for (int64_t i = std::max(first, 0); i < last; ++i) {
    PrimitiveList* list = ListAt(unsigned(i));
    if (list == nullptr) {
      // The meshes before the missing one keep their new flag.
      return 1;
    }
    list->visible = enable;
  }
  return first < 0 ? 1 : 0;
}

bool S3DRenderBuffer::IsEnabledToRenderMesh(unsigned mesh) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  const PrimitiveList* list = ListAt(mesh);
  return list != nullptr && list->visible;
}

int S3DRenderBuffer::SetMaterialToRenderMesh(unsigned mesh, S3DMaterial* material) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  PrimitiveList* list = ListAt(mesh);
  if (list == nullptr) {
    return 1;
  }
  // Only the pointer is stored. Nothing here takes a reference or deletes the material set before.
  list->material = material;
  return 0;
}

S3DMaterial* S3DRenderBuffer::GetMaterialToRenderMesh(unsigned mesh) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  const PrimitiveList* list = ListAt(mesh);
  return list != nullptr ? list->material : nullptr;
}

// Joins the separate maps into one array, map after map, so that the value of vertex i in map k
// sits at k * vertexCount + i, and hands it to the overload that takes flat arrays.
int S3DRenderBuffer::SetBoneWeightMap(unsigned mesh, uint32_t count, const float* const* maps) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = StorageAt(mesh);
  // Once the list has weight maps, their number is fixed. The size check comes before the
  // allocation below and bounds count * vertexCount.
  if (s == nullptr || maps == nullptr || count == 0 || (s->weightMapCount != 0 && count != s->weightMapCount) ||
      !RenderBufferDeformFits(count, s->vertexCount)) {
    return 1;
  }
  const size_t v = s->vertexCount;
  std::vector<float> weights(count * v);
  for (uint32_t k = 0; k < count; ++k) {
    if (maps[k] == nullptr) {
      return 1;
    }
    std::copy_n(maps[k], v, weights.begin() + k * v);
  }
  if (!s->boneIndices.empty()) {
    // The weights of the joint slots set before.
    const auto joints = s->boneIndices;
    // The joints are passed as a copy, because the call works on the same storage they come from.
    // The matrices, translations and their flag are kept aside so that new weights do not cost the
    // list the bones already set.
    const bool set = s->boneMatricesSet;
    auto matrices = s->boneMatrices;
    auto translations = s->boneTranslations;
    const int result = SetBoneWeightMap(mesh, s->boneCount, count, weights.data(), count, joints.data());
    s->boneMatrices.swap(matrices);
    s->boneTranslations.swap(translations);
    s->boneMatricesSet = set;
    // The swaps exchange the arrays' memory, so the record has to be pointed at the restored ones.
    s->Point();
    return result;
  }
  // Without a joint map, a list that has no bones yet gets one for each weight map: 4 maps make 4
  // bones.
  const uint32_t bones = s->boneCount != 0 ? s->boneCount : count;
  return SetBoneWeightMap(mesh, bones, count, weights.data());
}

// Joints come before weights: this passes zeros for the weights, so ones set earlier do not
// survive, and a later SetBoneWeightMap keeps the joints and replaces the zeros. A list that
// already has joints is refused.
int S3DRenderBuffer::SetBoneJointMap(unsigned mesh, uint32_t boneCount, uint32_t jointCount,
                                     const uint32_t* const* maps) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = StorageAt(mesh);
  if (s == nullptr || maps == nullptr || jointCount == 0 || boneCount == 0 ||
      (s->boneCount != 0 && !s->boneIndices.empty()) || !RenderBufferDeformFits(jointCount, s->vertexCount)) {
    return 1;
  }
  const size_t v = s->vertexCount;
  std::vector<uint32_t> joints(jointCount * v);
  for (uint32_t k = 0; k < jointCount; ++k) {
    if (maps[k] == nullptr) {
      return 1;
    }
    std::copy_n(maps[k], v, joints.begin() + k * v);
  }
  // The weights follow through SetBoneWeightMap; until then they are 0.
  const std::vector<float> weights(jointCount * v, 0.0f);
  s->weightMapCount = 0;
  return SetBoneWeightMap(mesh, boneCount, jointCount, weights.data(), jointCount, joints.data());
}

int S3DRenderBuffer::SetMorphingTargetMesh(unsigned mesh, uint32_t target, uint32_t vertexCount,
                                           const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                           const S2DVector* textureCoordinates, const S3DVertexColorPair* colors) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = StorageAt(mesh);
  if (s == nullptr || target >= s->morphTargetCount) {
    return 1;
  }
  const size_t v = s->vertexCount;
  // Vertices past the list's own count are dropped, and those past the caller's keep their old
  // values. With 100 vertices in the list and 60 given, target 2 writes elements 200 to 259.
  const size_t n = std::min<size_t>(vertexCount, v);
  auto write = [&](auto& to, const auto* from) {
    // A stream is written only where the list was made with it; others are skipped without an
    // error.
    if (from != nullptr && !to.empty()) {
      std::copy_n(from, n, to.begin() + target * v);
    }
  };
  write(s->morphPositions, positions);
  write(s->morphNormals, normals);
  write(s->morphTextureCoordinates, textureCoordinates);
  write(s->morphColors, colors);
  if (!s->morphWeights.empty()) {
    // New target data starts at full weight on each vertex, so weights for it have to be set after
    // the mesh.
    std::fill_n(s->morphWeights.begin() + target * v, v, 1.0f);
  }
  if (m_pDeviceBuffer != nullptr) {
    // The device buffer gets the clamped count and the caller's own pointers, which may be null
    // for streams not given.
    m_pDeviceBuffer->NotifyMorphingTargetMesh(this, mesh, target, uint32_t(n), positions, normals,
                                              textureCoordinates, colors);
  }
  return 0;
}

int S3DRenderBuffer::SetMorphingTargetMesh(unsigned mesh, uint32_t target, const S3DVertexPosition* positions,
                                           const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                           const S3DVertexColorPair* colors) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = StorageAt(mesh);
  if (s == nullptr) {
    return 1;
  }
  const int result = SetMorphingTargetMesh(mesh, target, s->vertexCount, positions, normals, textureCoordinates,
                                           colors);
  // The overload with a vertex count leaves morphChanged alone, so it is raised here on success. A
  // failure keeps a flag raised earlier.
  s->morphChanged = result == 0 || s->morphChanged;
  return result;
}

int S3DRenderBuffer::SetMorphingTargetWeight(unsigned mesh, uint32_t target, uint32_t vertexCount,
                                             const float* weights) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = StorageAt(mesh);
  if (s == nullptr || target >= s->morphTargetCount) {
    return 1;
  }
  const size_t v = s->vertexCount;
  if (s->morphWeights.empty()) {
    // The array is made at the first call, for all targets at once, with 1 as the neutral weight,
    // so targets without weights of their own are unaffected.
    s->morphWeights.assign(s->morphTargetCount * v, 1.0f);
  }
  const size_t n = weights != nullptr ? std::min<size_t>(vertexCount, v) : 0;
  // Filling first gives vertices past the caller's count the weight 1. Null weights therefore
  // reset the target.
  std::fill_n(s->morphWeights.begin() + target * v, v, 1.0f);
  if (n > 0) {
    std::copy_n(weights, n, s->morphWeights.begin() + target * v);
  }
  // Looks at the weights of all targets, since resetting one must not hide another that still
  // differs from 1. An array of nothing but ones counts as absent, and SetMorphingApplication then
  // works out the base weight again.
  s->morphWeightsPresent = std::any_of(s->morphWeights.begin(), s->morphWeights.end(),
                                       [](float w) { return std::fabs(w - 1.0f) >= 1e-8f; });
  s->Point();
  return 0;
}

}  // namespace ZorvikGL
