// ZorvikGL::S3DModelBuffer: carrying the record into the device render
// buffer: the rebuild, morph targets, bone weights (dense or in joint
// layers) and the skinning matrices.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/scene/s4d_matrix.h"

namespace ZorvikGL {

namespace {

// Up to this many bones a mesh takes one dense weight array per bone.
constexpr uint32_t kDenseBoneLimit = 16;
// Weights of this magnitude or less are left out of joint layers.
constexpr float kLayerMinWeight = 1e-6f;

template <class T>
const T* DataOrNull(const SSystem::SArray<T>& array) {
  return array.GetLength() > 0 ? array.GetData() : nullptr;
}

// The array when it holds count records, else null: a morph target whose
// stream is short gives none of it rather than a read past its end.
template <class T>
const T* RunOrNull(const SSystem::SArray<T>& array, uint32_t count) {
  return array.GetLength() >= count && array.GetLength() > 0 ? array.GetData() : nullptr;
}

// Joint layers built bone by bone: each vertex's next weight goes into its
// next free layer, so for one vertex the bones come in ascending order.
// Each bone's weights are read from the pages its map stores; a missing
// page is 128 zeros and is passed over whole, and within a page the zeros
// are passed over sixteen at a time (the comparison is the scalar one, NaN
// included).
struct JointLayers {
  explicit JointLayers(uint32_t vertexCount) : placed(vertexCount, 0), count(vertexCount) {}

  void Place(uint32_t bone, uint32_t vertex, float w) {
    const uint32_t layer = placed[vertex]++;
    if (layer == weights.size()) {
      weights.emplace_back(count, 0.0f);
      joints.emplace_back(count, 0u);
    }
    weights[layer][vertex] = w;
    joints[layer][vertex] = bone;
  }

  // Vertices are taken in blocks small enough that their counters and
  // layer entries stay in the cache while every bone's part of the block is
  // scanned. offsets[k] is the position in map k of the mesh's first
  // vertex; every map covers the whole mesh.
  void AddMaps(const S3DBoneWeightMap* const* maps, const uint32_t* offsets, uint32_t boneCount) {
    for (uint32_t first = 0; first < count; first += kBlockVertices) {
      const uint32_t end = std::min(count, first + kBlockVertices);
      for (uint32_t k = 0; k < boneCount; ++k) {
        AddMapRun(k, *maps[k], offsets[k], first, end);
      }
    }
  }

  void AddMapRun(uint32_t bone, const S3DBoneWeightMap& map, uint32_t offset, uint32_t first, uint32_t end) {
    constexpr uint32_t kPage = S3DBoneWeightMap::kPageWeights;
    for (uint32_t v = first; v < end;) {
      const uint32_t local = offset + v;
      const uint32_t run = std::min(kPage - local % kPage, end - v);
      if (const float* page = map.GetPageWeights(local / kPage)) {
        AddRun(bone, page + local % kPage, v, run);
      }
      v += run;
    }
  }

  // The n weights w are those of the vertices base, base + 1, ...
  void AddRun(uint32_t bone, const float* w, uint32_t base, uint32_t n) {
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 threshold = _mm_set1_ps(kLayerMinWeight);
    auto mask = [&](uint32_t j) {
      return _mm_movemask_ps(_mm_cmpgt_ps(_mm_and_ps(_mm_loadu_ps(w + j), magnitude), threshold));
    };
    uint32_t j = 0;
    for (; j + 16 <= n; j += 16) {
      const int bits = mask(j) | mask(j + 4) << 4 | mask(j + 8) << 8 | mask(j + 12) << 12;
      for (int rest = bits; rest != 0; rest &= rest - 1) {
        const uint32_t i = j + uint32_t(__builtin_ctz(unsigned(rest)));
        Place(bone, base + i, w[i]);
      }
    }
    for (; j < n; ++j) {
      if (std::fabs(w[j]) > kLayerMinWeight) {
        Place(bone, base + j, w[j]);
      }
    }
  }

  static constexpr uint32_t kBlockVertices = 2048;
  std::vector<uint32_t> placed;
  uint32_t count;
  std::vector<std::vector<float>> weights;
  std::vector<std::vector<uint32_t>> joints;
};

S4DMatrix MatrixOf(const float (&m)[16]) {
  S4DMatrix out;
  std::copy_n(m, 16, &out.m11);
  return out;
}

}  // namespace

void S3DModelBuffer::RebuildRenderBuffer() {
  S3DVertexBufferInterface* device = GetInnerBuffer();
  if (device == nullptr || m_pMaster != nullptr) {
    return;
  }
  S3DVertexBuffer::ClearBuffer();
  for (unsigned i = 0; i < m_arrayMesh.GetLength(); ++i) {
    const MeshEntry* e = m_arrayMesh[i];
    if (e == nullptr) {
      continue;
    }
    const S3DVertexPosition* vertices = GetVertexAt(e->iFirstVertex);
    const S3DVertexPosition* normals = GetNormalAt(e->iFirstNormal);
    const S2DVector* uv = DataOrNull(e->arrayUV);
    const S3DVertexColorPair* colors = DataOrNull(e->arrayColor);
    const uint32_t* indices = DataOrNull(e->arrayIndex);
    // A list of type 4 or 5 added as a primitive list (its vertex count
    // free, its indices maybe absent) goes back the way it came: as a
    // strip or triangle list the device would read past its vertices.
    const bool triangleList = e->typePrimitive == uint32_t(primitiveTriangle) && indices != nullptr &&
                              e->arrayIndex.GetLength() == uint64_t{e->countPrimitive} * 3;
    const bool strip = e->typePrimitive == uint32_t(primitiveTriangleStrip) && indices == nullptr &&
                       uint64_t{e->countVertex} == uint64_t{e->countPrimitive} + 2;
    if (triangleList) {
      device->AddIndexedTriangleList(e->material, 0, e->countPrimitive, e->countVertex, vertices, normals, uv,
                                     colors, indices);
    } else if (strip) {
      device->AddTriangleStrip(e->material, 0, e->countPrimitive, vertices, normals, uv, colors);
    } else {
      const uint32_t indexCount = indices != nullptr ? e->arrayIndex.GetLength()
                                                     : VerticesPerPrimitive(e->typePrimitive) * e->countPrimitive;
      device->AddIndexedPrimitiveList(e->material, 0, int32_t(e->typePrimitive), indexCount, e->countVertex,
                                      vertices, normals, uv, colors, indices);
    }
    if (e->countExtendAttr >= 1) {
      device->SetExtendVertexAttribute(i, e->countExtendAttr, e->countVertex, DataOrNull(e->arrayExtendAttr));
    }
    device->SetSubMeshDensity(i, e->fSubMeshDensity, e->nSubMeshParam);
    for (unsigned j = 0; j < 4; ++j) {
      if (e->countSubIndex[j] > 0 && e->arraySubIndex[j].GetLength() > 0) {
        device->UpdateSubIndexedTriangleList(i, j, 0, e->countSubIndex[j], e->arraySubIndex[j].GetData());
      }
    }
  }
  ApplyMorphTargets();
  ApplyBoneWeights();
}

void S3DModelBuffer::ApplyMorphTargets() {
  for (unsigned i = 0; i < m_arrayMesh.GetLength(); ++i) {
    const MeshEntry* e = m_arrayMesh[i];
    const unsigned n = e != nullptr ? e->arrayMorphTarget.GetLength() : 0;
    if (n == 0) {
      continue;
    }
    AllocateMorphing(i, n);
    for (unsigned j = 0; j < n; ++j) {
      const SSystem::SString* name = e->arrayMorphTarget[j];
      const int found = name != nullptr ? m_mapMorphMesh.Find(name->GetString()) : -1;
      const MeshVertices* target = found >= 0 ? m_mapMorphMesh.GetValueAt(unsigned(found)) : nullptr;
      if (target == nullptr) {
        continue;
      }
      const uint32_t n = target->countVertex;
      SetMorphingTargetMesh(i, j, n, RunOrNull(target->arrayVertex, n), RunOrNull(target->arrayNormal, n),
                            RunOrNull(target->arrayUV, n), RunOrNull(target->arrayColor, n));
      if (target->arrayWeight.GetLength() >= n) {
        SetMorphingTargetWeight(i, j, n, DataOrNull(target->arrayWeight));
      }
    }
    SetMorphingApplication(i, nullptr, nullptr, 0);
  }
}

void S3DModelBuffer::ApplyBoneWeights() {
  m_fPhysicsBone = false;
  for (MeshEntry* e : m_arrayMesh) {
    if (e != nullptr) {
      e->arrayBone.RemoveAll();
    }
  }
  CollectBoneEntries(&m_spaceBoneRoot);
  for (unsigned i = 0; i < m_arrayMesh.GetLength(); ++i) {
    const MeshEntry* e = m_arrayMesh[i];
    if (e == nullptr || e->arrayBone.GetLength() == 0) {
      continue;
    }
    if (e->arrayBone.GetLength() <= kDenseBoneLimit && !g_fFloatTextureSkinning) {
      SetMeshDenseWeights(i, *e);
    } else {
      SetMeshJointLayers(i, *e);
    }
  }
  UpdateBoneMatrices();
}

void S3DModelBuffer::CollectBoneEntries(S3DModelBoneSpace* bone) {
  for (const BoneEntry& record : bone->m_arrayMeshMatrix) {
    MeshEntry* e = record.mesh >= 0 ? GetMeshEntry(unsigned(record.mesh)) : nullptr;
    if (e == nullptr || e->iFirstVertex < 0) {
      continue;
    }
    const uint64_t first = uint64_t(e->iFirstVertex);
    const uint64_t mapFirst = bone->m_mapWeight.GetFirst();
    if (first < mapFirst || first + e->countVertex > mapFirst + bone->m_mapWeight.GetCount()) {
      continue;
    }
    BoneEntry entry = record;
    entry.bone = bone;
    e->arrayBone.Add(entry);
  }
  if ((bone->m_nFlags & boneFlagPhysics) != 0) {
    m_fPhysicsBone = true;
  }
  for (unsigned c = 0; c < bone->GetChildSpaceCount(); ++c) {
    if (auto* child = vkl_cast<S3DModelBoneSpace>(bone->GetChildSpace(c))) {
      CollectBoneEntries(child);
    }
  }
}

// Each bone's weights over the mesh, copied out whole: the device takes
// one dense array a bone.
void S3DModelBuffer::SetMeshDenseWeights(unsigned mesh, const MeshEntry& e) {
  std::vector<const float*> runs;
  for (const BoneEntry& bone : e.arrayBone) {
    uint32_t first = uint32_t(e.iFirstVertex), count = e.countVertex;
    runs.push_back(bone.bone->m_mapWeight.Lock(first, count));
  }
  if (std::find(runs.begin(), runs.end(), nullptr) == runs.end()) {
    SetBoneWeightMap(mesh, uint32_t(runs.size()), runs.data());
  }
  for (const BoneEntry& bone : e.arrayBone) {
    bone.bone->m_mapWeight.Unlock(false);
  }
}

// The layers are read from the bones' stored pages; a mesh with no
// vertices, or one a map does not wholly cover, gets none (as the dense
// copy would hand out no run).
void S3DModelBuffer::SetMeshJointLayers(unsigned mesh, const MeshEntry& e) {
  const uint32_t boneCount = e.arrayBone.GetLength();
  std::vector<const S3DBoneWeightMap*> maps;
  std::vector<uint32_t> offsets;
  for (const BoneEntry& bone : e.arrayBone) {
    const S3DBoneWeightMap& map = bone.bone->m_mapWeight;
    uint32_t first = uint32_t(e.iFirstVertex), count = e.countVertex;
    if (count == 0 || !map.ClipRange(first, count) || count != e.countVertex) {
      return;
    }
    maps.push_back(&map);
    offsets.push_back(first - map.GetFirst());
  }
  JointLayers layers(e.countVertex);
  layers.AddMaps(maps.data(), offsets.data(), boneCount);
  std::vector<const float*> weightPointers;
  std::vector<const uint32_t*> jointPointers;
  for (size_t l = 0; l < layers.weights.size(); ++l) {
    weightPointers.push_back(layers.weights[l].data());
    jointPointers.push_back(layers.joints[l].data());
  }
  const uint32_t count = uint32_t(layers.weights.size());
  SetBoneJointMap(mesh, boneCount, count, jointPointers.data());
  SetBoneWeightMap(mesh, count, weightPointers.data());
}

void S3DModelBuffer::UpdateBoneMatrices() {
  std::vector<S3DFloatMatrix> matrices;
  std::vector<S3DFloatVector> translations;
  for (unsigned i = 0; i < m_arrayMesh.GetLength(); ++i) {
    const MeshEntry* e = m_arrayMesh[i];
    if (e == nullptr || e->arrayBone.GetLength() == 0) {
      continue;
    }
    matrices.assign(e->arrayBone.GetLength(), S3DFloatMatrix{});
    translations.assign(e->arrayBone.GetLength(), S3DFloatVector{});
    for (unsigned k = 0; k < e->arrayBone.GetLength(); ++k) {
      const BoneEntry& bone = e->arrayBone[k];
      S3DMatrix m;
      S3DVector t;
      bone.bone->GetGlobalTransform(m, t);
      const S4DMatrix global{float(m.m11), float(m.m12), float(m.m13), float(t.x),
                             float(m.m21), float(m.m22), float(m.m23), float(t.y),
                             float(m.m31), float(m.m32), float(m.m33), float(t.z),
                             0.0f,         0.0f,         0.0f,         1.0f};
      const S4DMatrix p = MatrixOf(bone.matRelative) * global * MatrixOf(bone.matInverse);
      // A homogeneous element of 0 would make every element infinite: the
      // matrix is then taken as it stands.
      const float s = p.m44 != 0.0f ? 1.0f / p.m44 : 1.0f;
      S3DFloatMatrix& out = matrices[k];
      out = {p.m11 * s, p.m12 * s, p.m13 * s, 0.0f, p.m21 * s, p.m22 * s,
             p.m23 * s, 0.0f,      p.m31 * s, p.m32 * s, p.m33 * s, 0.0f};
      translations[k] = {p.m14 * s, p.m24 * s, p.m34 * s};
    }
    SetBoneMatrix(i, e->arrayBone.GetLength(), matrices.data(), translations.data());
  }
  m_fDirtyBoneMatrix = false;
}

}  // namespace ZorvikGL
