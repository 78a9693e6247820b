// ZorvikGL::S3DModelGLTFImporter: bone rest vectors and skin binding.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_gltf_document.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"

namespace ZorvikGL {

namespace {

using Matrix4 = S3DModelGLTFImporter::Matrix4;

// The inverse bind matrices of skin, one per joint (transposed from the
// file's column order): 0, 3 when there are fewer than joints, -1 for an
// accessor that is not a readable float MAT4.
int ReadInverseBindMatrices(const tinygltf::Model& document, const tinygltf::Skin& skin, size_t joints,
                            std::vector<Matrix4>& out) {
  if (skin.inverseBindMatrices < 0) {
    out.assign(joints, Matrix4::Identity());
    return 0;
  }
  gltf::AccessorView view;
  if (size_t(skin.inverseBindMatrices) >= document.accessors.size() ||
      document.accessors[size_t(skin.inverseBindMatrices)].type != TINYGLTF_TYPE_MAT4 ||
      !gltf::ResolveAccessor(document, skin.inverseBindMatrices, false, SSystem::kMaxPoseJoints, view) ||
      view.componentType != gltf::kFloat) {
    return -1;
  }
  if (view.count < joints) {
    return 3;
  }
  out.resize(joints);
  for (size_t i = 0; i < joints; ++i) {
    float values[16];
    std::memcpy(values, view.Element(i), sizeof values);
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        out[i].At(r, c) = values[c * 4 + r];
      }
    }
  }
  return 0;
}

// The influences of one mesh's vertices grouped by joint: for joint i, the
// vertex and weight of every slot naming it, in vertex order, at
// first[i] .. first[i + 1]. Slots naming no joint of the skin are left out.
struct JointInfluences {
  std::vector<size_t> first;
  std::vector<uint32_t> vertex;
  std::vector<float> weight;

  JointInfluences(const std::vector<int32_t>& joints, const std::vector<float>& weights, size_t vertices,
                  size_t jointCount)
      : first(jointCount + 1, 0) {
    for (size_t slot = 0; slot < 4 * vertices; ++slot) {
      if (joints[slot] >= 0 && size_t(joints[slot]) < jointCount) {
        ++first[size_t(joints[slot]) + 1];
      }
    }
    for (size_t i = 0; i < jointCount; ++i) {
      first[i + 1] += first[i];
    }
    vertex.resize(first[jointCount]);
    weight.resize(first[jointCount]);
    std::vector<size_t> next(first.begin(), first.end() - 1);
    for (size_t slot = 0; slot < 4 * vertices; ++slot) {
      if (joints[slot] >= 0 && size_t(joints[slot]) < jointCount) {
        const size_t at = next[size_t(joints[slot])]++;
        vertex[at] = uint32_t(slot / 4);
        weight[at] = weights[slot];
      }
    }
  }

  // Joint i's weights of every vertex from its first influenced vertex to
  // its last (slots naming it added up; the vertices outside hold none),
  // with that first vertex: false when none reaches 1e-8 in size.
  bool Fill(size_t i, std::vector<float>& out, uint32_t& from) const {
    if (first[i] == first[i + 1]) {
      return false;
    }
    from = vertex[first[i]];
    out.assign(vertex[first[i + 1] - 1] - from + 1, 0.0f);
    for (size_t k = first[i]; k < first[i + 1]; ++k) {
      out[vertex[k] - from] += weight[k];
    }
    bool any = false;
    for (size_t k = first[i]; k < first[i + 1] && !any; ++k) {
      any = std::fabs(out[vertex[k] - from]) >= 1e-8f;
    }
    return any;
  }
};

// Stores joint weights over a mesh's count vertices from first on, all
// but the run from first + from on (values) zero. A map that holds no
// weights yet takes the run alone: the zeros around it would store
// nothing. One that holds some (a joint named twice) has the zeros
// written too, clearing what was there.
void StoreJointWeights(S3DBoneWeightMap& map, uint32_t first, uint32_t count, uint32_t from,
                       const std::vector<float>& values, std::vector<float>& whole) {
  const bool empty = map.GetStoredPageCount() == 0;
  if (map.SetRange(first, count) != 0) {
    return;
  }
  if (empty) {
    map.Write(first + from, values.data(), uint32_t(values.size()));
    return;
  }
  whole.assign(count, 0.0f);
  std::copy(values.begin(), values.end(), whole.begin() + from);
  map.Write(first, whole.data(), count);
}

}  // namespace

int S3DModelGLTFImporter::FindNodeOfBone(const S3DModelBoneSpace* bone) const {
  const auto found = m_mapBoneNode.find(bone);
  return found != m_mapBoneNode.end() ? found->second : -1;
}

int S3DModelGLTFImporter::FinishBone(S3DModelBoneSpace* bone, unsigned depth) {
  if (m_mapBoneNode.empty()) {
    for (size_t i = m_arrayNode.size(); i-- > 0;) {
      if (m_arrayNode[i] != nullptr && m_arrayNode[i]->pBone != nullptr) {
        m_mapBoneNode[m_arrayNode[i]->pBone] = int(i);
      }
    }
  }
  const int nodeIndex = FindNodeOfBone(bone);
  if (nodeIndex < 0 || depth > SSystem::kMaxGLTFNodeDepth + 1) {
    return 1;
  }
  S3DVector sum{0.0, 0.0, 0.0};
  unsigned children = 0;
  for (unsigned i = 0; i < bone->GetChildSpaceCount(); ++i) {
    if (auto* child = vkl_cast<S3DModelBoneSpace>(bone->GetChildSpace(i))) {
      sum.x += child->m_transform.vPosition.x;
      sum.y += child->m_transform.vPosition.y;
      sum.z += child->m_transform.vPosition.z;
      ++children;
    }
  }
  if (children > 0) {
    bone->m_vRestVector = S3DVector{sum.x / children, sum.y / children, sum.z / children};
  } else if (auto* parent = vkl_cast<S3DModelBoneSpace>(bone->GetParentSpace())) {
    bone->m_vRestVector = S3DVector{parent->m_vRestVector.x * 0.5, parent->m_vRestVector.y * 0.5,
                                    parent->m_vRestVector.z * 0.5};
  }
  NodeRecord& record = *m_arrayNode[size_t(nodeIndex)];
  int result = 0;
  if (record.pNode->skin >= 0) {
    result = BindSkin(record, nodeIndex);
  }
  for (unsigned i = 0; i < bone->GetChildSpaceCount(); ++i) {
    if (auto* child = vkl_cast<S3DModelBoneSpace>(bone->GetChildSpace(i))) {
      const int childResult = FinishBone(child, depth + 1);
      if (result == 0) {
        result = childResult;
      }
    }
  }
  return result;
}

int S3DModelGLTFImporter::BindSkin(NodeRecord& record, int nodeIndex) {
  const tinygltf::Model& document = *m_document;
  if (record.pNode->skin < 0 || size_t(record.pNode->skin) >= document.skins.size()) {
    return 1;
  }
  const tinygltf::Skin& skin = document.skins[size_t(record.pNode->skin)];
  std::vector<Matrix4> inverseBind;
  const int read = ReadInverseBindMatrices(document, skin, skin.joints.size(), inverseBind);
  if (read != 0) {
    return read;
  }
  // The meshes of the node that carry a weight and a joint for each slot of
  // each vertex, with their influences by joint.
  std::vector<std::pair<unsigned, JointInfluences>> meshes;
  for (size_t j = 0; j < m_arrayMeshNodeIndex.size(); ++j) {
    const S3DModelBuffer::MeshEntry* entry =
        m_arrayMeshNodeIndex[j] == nodeIndex ? m_pModel->GetMeshEntry(unsigned(j)) : nullptr;
    const SkinVertices* vertices = j < m_arraySkinVertices.size() ? m_arraySkinVertices[j].get() : nullptr;
    if (entry == nullptr || vertices == nullptr || entry->iFirstVertex < 0) {
      continue;
    }
    const size_t n = entry->countVertex;
    if (vertices->arrayWeight.size() >= 4 * n && vertices->arrayJoint.size() >= 4 * n) {
      meshes.emplace_back(unsigned(j),
                          JointInfluences(vertices->arrayJoint, vertices->arrayWeight, n, skin.joints.size()));
    }
  }
  float convert[16];
  float convertInverse[16];
  std::memcpy(convert, m_matConvert4, sizeof convert);
  std::memcpy(convertInverse, m_matConvert4Inv, sizeof convertInverse);
  float nodeInverse[16];
  gltf::ToFloats(gltf::Inverse(record.matGlobal), nodeInverse);
  float relative[16];
  gltf::MultiplyFloats(convert, nodeInverse, relative);
  gltf::MultiplyFloats(relative, convertInverse, relative);
  std::vector<float> weights;
  std::vector<float> whole;
  for (size_t i = 0; i < skin.joints.size(); ++i) {
    NodeRecord* joint = GetNodeRecord(skin.joints[i]);  // joints outside the node list are not followed
    if (joint == nullptr || joint->pBone == nullptr) {
      continue;
    }
    const S3DVector p = gltf::LastColumn(joint->matGlobal);
    Matrix4 move = Matrix4::Identity();
    move.At(0, 3) = -(m_matConvert.m11 * p.x + m_matConvert.m12 * p.y + m_matConvert.m13 * p.z);
    move.At(1, 3) = -(m_matConvert.m21 * p.x + m_matConvert.m22 * p.y + m_matConvert.m23 * p.z);
    move.At(2, 3) = -(m_matConvert.m31 * p.x + m_matConvert.m32 * p.y + m_matConvert.m33 * p.z);
    float product[16];
    float factor[16];
    gltf::ToFloats(move, product);
    gltf::MultiplyFloats(product, convert, product);
    gltf::ToFloats(joint->matGlobal, factor);
    gltf::MultiplyFloats(product, factor, product);
    gltf::ToFloats(inverseBind[i], factor);
    gltf::MultiplyFloats(product, factor, product);
    gltf::MultiplyFloats(product, convertInverse, product);
    for (const auto& [j, influences] : meshes) {
      const S3DModelBuffer::MeshEntry* entry = m_pModel->GetMeshEntry(j);
      uint32_t from = 0;
      if (!influences.Fill(i, weights, from)) {
        continue;
      }
      joint->pBone->SetMeshMatrices(int32_t(j), product, relative);
      StoreJointWeights(joint->pBone->m_mapWeight, uint32_t(entry->iFirstVertex), entry->countVertex, from, weights,
                        whole);
    }
  }
  return 0;
}

}  // namespace ZorvikGL
