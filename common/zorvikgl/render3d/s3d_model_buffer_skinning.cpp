// ZorvikGL::S3DModelBuffer: carrying the record into the device render
// buffer: the rebuild, morph targets, bone weights (dense or in joint
// layers) and the skinning matrices.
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

S4DMatrix MatrixOf(const float (&m)[16]) {
  S4DMatrix out;
  std::copy_n(m, 16, &out.m11);
  return out;
}

}  // namespace

void S3DModelBuffer::RebuildRenderBuffer() {
  S3DVertexBufferInterface* device = GetInnerBuffer();
  if (device == nullptr) {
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
    if (e->typePrimitive == uint32_t(primitiveTriangle)) {
      device->AddIndexedTriangleList(e->material, 0, e->countPrimitive, e->countVertex, vertices, normals, uv,
                                     colors, indices);
    } else if (e->typePrimitive == uint32_t(primitiveTriangleStrip)) {
      device->AddTriangleStrip(e->material, 0, e->countPrimitive, vertices, normals, uv, colors);
    } else {
      device->AddIndexedPrimitiveList(e->material, 0, int32_t(e->typePrimitive),
                                      VerticesPerPrimitive(e->typePrimitive) * e->countPrimitive, e->countVertex,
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
      SetMorphingTargetMesh(i, j, target->countVertex, DataOrNull(target->arrayVertex),
                            DataOrNull(target->arrayNormal), DataOrNull(target->arrayUV),
                            DataOrNull(target->arrayColor));
      if (target->arrayWeight.GetLength() >= target->countVertex) {
        SetMorphingTargetWeight(i, j, target->countVertex, DataOrNull(target->arrayWeight));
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
  std::vector<const float*> runs;
  for (unsigned i = 0; i < m_arrayMesh.GetLength(); ++i) {
    const MeshEntry* e = m_arrayMesh[i];
    if (e == nullptr || e->arrayBone.GetLength() == 0) {
      continue;
    }
    runs.clear();
    for (const BoneEntry& bone : e->arrayBone) {
      uint32_t first = uint32_t(e->iFirstVertex), count = e->countVertex;
      runs.push_back(bone.bone->m_mapWeight.Lock(first, count));
    }
    if (std::find(runs.begin(), runs.end(), nullptr) == runs.end()) {
      SetMeshBoneWeights(i, runs.data(), uint32_t(runs.size()), e->countVertex);
    }
    for (const BoneEntry& bone : e->arrayBone) {
      bone.bone->m_mapWeight.Unlock(false);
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

void S3DModelBuffer::SetMeshBoneWeights(unsigned mesh, const float* const* weights, uint32_t boneCount,
                                        uint32_t vertexCount) {
  if (boneCount <= kDenseBoneLimit && !g_fFloatTextureSkinning) {
    SetBoneWeightMap(mesh, boneCount, weights);
    return;
  }
  // Bone by bone, each vertex's next weight goes into its next free layer;
  // for one vertex the bones still come in ascending order.
  std::vector<uint32_t> placed(vertexCount, 0);
  std::vector<std::vector<float>> weightLayers;
  std::vector<std::vector<uint32_t>> jointLayers;
  for (uint32_t k = 0; k < boneCount; ++k) {
    const float* bone = weights[k];
    for (uint32_t j = 0; j < vertexCount; ++j) {
      const float w = bone[j];
      if (!(std::fabs(w) > kLayerMinWeight)) {
        continue;
      }
      const uint32_t layer = placed[j]++;
      if (layer == weightLayers.size()) {
        weightLayers.emplace_back(vertexCount, 0.0f);
        jointLayers.emplace_back(vertexCount, 0u);
      }
      weightLayers[layer][j] = w;
      jointLayers[layer][j] = k;
    }
  }
  std::vector<const float*> weightPointers;
  std::vector<const uint32_t*> jointPointers;
  for (size_t l = 0; l < weightLayers.size(); ++l) {
    weightPointers.push_back(weightLayers[l].data());
    jointPointers.push_back(jointLayers[l].data());
  }
  const uint32_t layers = uint32_t(weightLayers.size());
  SetBoneJointMap(mesh, boneCount, layers, jointPointers.data());
  SetBoneWeightMap(mesh, layers, weightPointers.data());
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
