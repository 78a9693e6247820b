// ZorvikGL::S3DModelGLTFImporter: the node walk into bones, and mesh
// primitives into meshes with their morph targets.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_gltf_document.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/s2d_vector.h"

namespace ZorvikGL {

namespace gltf {

// Walks a glTF node tree into bones and turns each mesh primitive into a model mesh with its morph
// targets. ImportNode drives it: it fills a node's record, hangs a bone under the parent's,
// imports the node's mesh and then recurses into the children with the record's global matrix.
// ImportMesh bakes that global matrix and the model's conversion into the vertices, and
// ImportMorphTargets adds displacements to those baked vertices, so it has to run after the mesh
// has been added. Tables shared through the importer are keyed by node index or by mesh index.
// Failures are reported and turned into a non-zero result while the remaining primitives and nodes
// go on.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 out{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) {
        sum += a.At(r, k) * b.At(k, c);
      }
      out.At(r, c) = sum;
    }
  }
  return out;
}

// The 3×3 part, divided by the bottom right element so that a matrix scaled as a whole gives the
// same block: with 2 in that corner, an element of 6 comes out as 3. LastColumn divides the same
// way, so the two stay consistent.
S3DMatrix UpperBlock(const Matrix4& m) {
  const double w = m.At(3, 3);
  S3DMatrix out;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      out.At(r, c) = m.At(r, c) / w;
    }
  }
  return out;
}

S3DVector LastColumn(const Matrix4& m) {
  const double w = m.At(3, 3);
  return S3DVector{m.At(0, 3) / w, m.At(1, 3) / w, m.At(2, 3) / w};
}

// Element order is kept and only the precision drops, so the result can go straight into
// MultiplyFloats, which reads index r * 4 + c.
void ToFloats(const Matrix4& m, float (&out)[16]) {
  for (int i = 0; i < 16; ++i) {
    out[i] = float(m.m[i]);
  }
}

void MultiplyFloats(const float (&a)[16], const float (&b)[16], float (&out)[16]) {
  // The product is built apart from out, so out may be the same array as a or b. Writing into out
  // directly would overwrite elements that later sums still read.
  float product[16];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) {
        sum += a[r * 4 + k] * b[k * 4 + c];
      }
      product[r * 4 + c] = sum;
    }
  }
  std::memcpy(out, product, sizeof product);
}

// The left half of a starts as source and the right half as the identity. The row steps that turn
// the left half into the identity turn the right half into the inverse. A singular source raises
// no error: the caller gets a value-initialised matrix.
Matrix4 Inverse(const Matrix4& source) {
  // Gauss-Jordan elimination with partial pivoting.
  double a[4][8];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      a[r][c] = source.At(r, c);
      a[r][c + 4] = r == c ? 1.0 : 0.0;
    }
  }
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r) {
      // The largest element left in the column becomes the pivot, since dividing by a tiny one
      // would magnify rounding errors. With 0 in row 0 and 2 in row 1, the rows are swapped and
      // the division is by 2.
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) {
        pivot = r;
      }
    }
    // Written as a negated comparison so that a pivot that is not a number ends here too, along
    // with one that is zero or nearly so.
    if (!(std::fabs(a[pivot][c]) > 1e-300)) {
      return Matrix4{};
    }
    for (int k = 0; k < 8; ++k) {
      std::swap(a[c][k], a[pivot][k]);
    }
    const double scale = 1.0 / a[c][c];
    for (int k = 0; k < 8; ++k) {
      a[c][k] *= scale;
    }
    for (int r = 0; r < 4; ++r) {
      if (r != c && a[r][c] != 0.0) {
        // Copied before the loop, because the first subtraction that reaches column c changes
        // a[r][c] itself.
        const double factor = a[r][c];
        for (int k = 0; k < 8; ++k) {
          a[r][k] -= factor * a[c][k];
        }
      }
    }
  }
  Matrix4 out{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      out.At(r, c) = a[r][c + 4];
    }
  }
  return out;
}

// Splits the local matrix into the rotation, scale and translation that the frame sampler reads
// and overwrites, so a call after sampling puts the record back to its rest pose. The morph
// weights keep their number and become zero.
void SetRestTransform(S3DModelGLTFImporter::NodeRecord& record) {
  S3DModelBoneSpace::Orientation orientation;
  orientation.SetMatrix(UpperBlock(record.matLocal));
  record.qRotation = orientation.rotation;
  record.vScale = orientation.zoom;
  record.vTranslation = LastColumn(record.matLocal);
  std::fill(record.arrayMorphWeight.begin(), record.arrayMorphWeight.end(), 0.0f);
}

}  // namespace gltf

namespace {

const char16_t kVertexFormat[] = u"：頂点座標形式が不正です";
const char16_t kNormalFormat[] = u"：法線形式が不正です";
const char16_t kIndexFormat[] = u"：インデックス形式が不正です";

S3DVector Transform(const S3DMatrix& m, double x, double y, double z) {
  return S3DVector{m.m11 * x + m.m12 * y + m.m13 * z, m.m21 * x + m.m22 * y + m.m23 * z,
                   m.m31 * x + m.m32 * y + m.m33 * z};
}

// Each sum is formed in double and rounded to float once, after the offset is added. The fourth
// component is set to 0 whatever it was.
void TransformPositions(std::vector<S3DVertexPosition>& vectors, const S3DMatrix& m, const S3DVector& offset) {
  for (S3DVertexPosition& v : vectors) {
    const S3DVector t = Transform(m, v.x, v.y, v.z);
    v = S3DVertexPosition{float(t.x + offset.x), float(t.y + offset.y), float(t.z + offset.z), 0.0f};
  }
}

// A vector of length zero is left as it is, which avoids a division by zero. (3, 4, 0) has length
// 5 and becomes (0.6, 0.8, 0).
void Normalize(S3DVertexPosition& v) {
  const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
  if (length > 0.0) {
    v.x = float(v.x / length);
    v.y = float(v.y / length);
    v.z = float(v.z / length);
  }
}

void TransformNormals(std::vector<S3DVertexPosition>& vectors, const S3DMatrix& m) {
  // Normals are directions, so they take no offset. The matrix may carry a scale, hence the return
  // to unit length afterwards.
  TransformPositions(vectors, m, S3DVector{0.0, 0.0, 0.0});
  for (S3DVertexPosition& v : vectors) {
    Normalize(v);
  }
}

// The index list of accessor: false for a list the importer does not take
// or an index at or past vertexCount.
bool ReadIndices(const tinygltf::Model& document, int accessor, uint32_t vertexCount, std::vector<uint32_t>& out) {
  gltf::AccessorView view;
  // Floating-point components cannot serve as indices and are turned down before any element is
  // read.
  if (!gltf::ResolveAccessor(document, accessor, true, SSystem::kMaxPrimitiveIndices, view) ||
      view.componentType == gltf::kFloat || view.componentType == gltf::kDouble) {
    return false;
  }
  out.clear();
  out.reserve(size_t(view.count));
  for (uint64_t k = 0; k < view.count; ++k) {
    const uint8_t* element = view.Element(k);
    uint32_t value = 0;
    if (view.elementBytes == 1) {
      value = element[0];
    } else if (view.elementBytes == 2) {
      uint16_t half;
      // Copied bytewise, since an element's address in the buffer need not be aligned for its
      // type.
      std::memcpy(&half, element, 2);
      value = half;
    } else {
      std::memcpy(&value, element, 4);
    }
    // With 24 vertices, 23 is the last index accepted. On a refusal, out still holds the indices
    // read so far, so callers must not use it after false.
    if (value >= vertexCount) {
      return false;
    }
    out.push_back(value);
  }
  return true;
}

// Translates glTF's primitive modes into the model's kinds. Line loops (2), line strips (3) and
// triangle fans (6) have no counterpart here and give -1, which ImportMesh reports.
int PrimitiveKind(int mode) {
  switch (mode) {
    case 0: return primitivePoint;
    case 1: return primitiveLine;
    case 4: return primitiveTriangle;
    case 5: return primitiveTriangleStrip;
    default: return -1;
  }
}

}  // namespace

// A full matrix of 16 elements takes precedence over the separate properties. Otherwise the result
// is translation × rotation × scale, where a property without the expected number of elements
// counts as the identity.
S3DModelGLTFImporter::Matrix4 S3DModelGLTFImporter::GetNodeLocalMatrix(const tinygltf::Node& node) {
  Matrix4 out = Matrix4::Identity();
  if (node.matrix.size() == 16) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        // glTF stores matrices column after column, while At takes the row first. The x
        // translation, at index 12, thus lands in row 0, column 3.
        out.At(r, c) = node.matrix[size_t(c * 4 + r)];
      }
    }
    return out;
  }
  S3DQuaternion q{1.0, 0.0, 0.0, 0.0};
  if (node.rotation.size() == 4) {
    // glTF orders a quaternion x, y, z, w; S3DQuaternion takes w first.
    q = S3DQuaternion{node.rotation[3], node.rotation[0], node.rotation[1], node.rotation[2]};
  }
  S3DVector s{1.0, 1.0, 1.0};
  if (node.scale.size() == 3) {
    s = S3DVector{node.scale[0], node.scale[1], node.scale[2]};
  }
  const S3DMatrix rs = gltf::RotationScale(q, s);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      out.At(r, c) = rs.At(r, c);
    }
  }
  if (node.translation.size() == 3) {
    out.At(0, 3) = node.translation[0];
    out.At(1, 3) = node.translation[1];
    out.At(2, 3) = node.translation[2];
  }
  return out;
}

// Returns 0, or the first non-zero result met in the node's mesh and then its children in order. A
// failing mesh or child does not stop its siblings. m_arrayNode must already have a slot for every
// node of the document.
int S3DModelGLTFImporter::ImportNode(int nodeIndex, const Matrix4& parentGlobal, S3DModelBoneSpace* parentBone,
                                     unsigned depth) {
  const tinygltf::Model& document = *m_document;
  if (nodeIndex < 0 || size_t(nodeIndex) >= document.nodes.size()) {
    SSystem::SString message;
    ReportWarning(message.Format(u"ノード %d が見つかりません", nodeIndex));
    return 3;
  }
  const tinygltf::Node& node = document.nodes[size_t(nodeIndex)];
  // Each node is walked once: a cycle, a node named by two parents or a
  // chain deeper than the cap is not followed any further.
  if (m_arrayNode[size_t(nodeIndex)] != nullptr || depth > SSystem::kMaxGLTFNodeDepth) {
    ReportWarning(DecodeName(node.name) + u"：ノードの循環または深すぎる階層のため読み込みません");
    return 3;
  }
  // The slot is filled before the children are walked, which is how a cycle back to this node gets
  // noticed. The record lives on the heap, so the references to it and its matGlobal stay valid
  // through the recursion.
  m_arrayNode[size_t(nodeIndex)] = std::make_unique<NodeRecord>();
  NodeRecord& record = *m_arrayNode[size_t(nodeIndex)];
  record.pNode = &node;
  record.matLocal = GetNodeLocalMatrix(node);
  record.matGlobal = gltf::Multiply(parentGlobal, record.matLocal);
  gltf::SetRestTransform(record);

  SSystem::SString name;
  // The skin's name is preferred, then the node's own, then a fixed word, so the bone has a name
  // before it is made unique.
  if (node.skin >= 0 && size_t(node.skin) < document.skins.size()) {
    name = DecodeName(document.skins[size_t(node.skin)].name);
  }
  if (name.IsEmpty()) {
    name = DecodeName(node.name);
  }
  if (name.IsEmpty()) {
    name = u"bone";
  }
  name = UniqueName(name, [&](const SSystem::SString& id) { return m_pModel->m_mapBone.Find(id) >= 0; });
  auto* bone = new S3DModelBoneSpace;
  // A non-zero result means the parent did not take the bone, so it is still owned here and must
  // be deleted. The node's record stays in its slot, and neither its mesh nor its children are
  // imported.
  if (parentBone == nullptr || parentBone->AddChildSpace(bone) != 0) {
    delete bone;
    ReportWarning(DecodeName(node.name) + u"：ノードの循環または深すぎる階層のため読み込みません");
    return 3;
  }
  bone->m_pModel = m_pModel;
  bone->m_nFlags |= boneFlagOriginalMatrix;
  // This matrix stays in the document's coordinates, whereas the bone's position below goes
  // through m_matConvert.
  gltf::ToFloats(record.matGlobal, bone->m_matOriginal);
  const S3DVector p = gltf::LastColumn(record.matGlobal);
  const S3DVector pp = gltf::LastColumn(parentGlobal);
  // The offset from the parent's origin, along global axes rather than the parent's rotated ones.
  // A parent at (1, 0, 0) and a node at (1, 2, 0) give (0, 2, 0) before conversion.
  bone->m_transform.vPosition = Transform(m_matConvert, p.x - pp.x, p.y - pp.y, p.z - pp.z);
  m_pModel->m_mapBone.Insert(name.GetString(), bone);
  record.pBone = bone;
  record.strBoneName = name;

  int result = 0;
  if (node.mesh >= 0) {
    record.iFirstMesh = int(m_pModel->GetMeshEntryCount());
    result = ImportMesh(nodeIndex, node, record.matGlobal);
    // Taken from the growth of the mesh count, since skipped or failed primitives add no mesh. A
    // count going from 5 to 7 gives first mesh 5 and two meshes.
    record.nMeshCount = m_pModel->GetMeshEntryCount() - unsigned(record.iFirstMesh);
    if (size_t(node.mesh) < m_arrayMeshNode.size()) {
      // When several nodes use one mesh, the node walked last is the one kept.
      m_arrayMeshNode[size_t(node.mesh)] = &record;
    }
  }
  for (int child : node.children) {
    const int childResult = ImportNode(child, record.matGlobal, bone, depth + 1);
    if (result == 0) {
      result = childResult;
    }
  }
  return result;
}

// The node's record must exist already. Each primitive stands alone: one that fails is reported,
// sets the result to 3 and leaves the others to be imported.
int S3DModelGLTFImporter::ImportMesh(int nodeIndex, const tinygltf::Node& node, const Matrix4& global) {
  const tinygltf::Model& document = *m_document;
  if (node.mesh < 0 || size_t(node.mesh) >= document.meshes.size()) {
    ReportError(DecodeName(node.name) + u"：メッシュ指標が不正です");
    return 3;
  }
  // The multiplication runs on a copy, so m_matConvert itself keeps its value for the other nodes.
  const S3DMatrix M = S3DMatrix(m_matConvert).MultiplyMatrix(gltf::UpperBlock(global));
  const S3DVector column = gltf::LastColumn(global);
  const S3DVector o = Transform(m_matConvert, column.x, column.y, column.z);
  const tinygltf::Mesh& mesh = document.meshes[size_t(node.mesh)];
  SSystem::SString name = DecodeName(mesh.name);
  if (name.IsEmpty()) {
    name = u"mesh";
  }
  NodeRecord& record = *m_arrayNode[size_t(nodeIndex)];
  S3DModelBuffer* root = m_pModel->GetRootModel();
  int result = 0;
  for (const tinygltf::Primitive& primitive : mesh.primitives) {
    // A primitive without an index list is passed over silently and does not count as a failure.
    if (primitive.indices < 0) {
      continue;
    }
    if (primitive.material < 0 || size_t(primitive.material) >= m_arrayMaterial.size() ||
        m_arrayMaterial[size_t(primitive.material)].pMaterial == nullptr) {
      ReportError(name + u"：マテリアル情報が見つかりません");
      result = 3;
      continue;
    }
    const MaterialEntry& material = m_arrayMaterial[size_t(primitive.material)];
    // The index the mesh will get if it is added. The skin data is filed under it beforehand, and
    // the check after AddIndexedPrimitiveList confirms that the guess held.
    const unsigned meshIndex = m_pModel->GetMeshEntryCount();
    if (meshIndex >= m_arraySkinVertices.size()) {
      m_arraySkinVertices.resize(size_t(meshIndex) + 1);
    }
    // A primitive that failed earlier may have left its data at this same index, as it added no
    // mesh. A fresh object keeps its weights and joints from reaching this mesh.
    m_arraySkinVertices[meshIndex] = std::make_unique<SkinVertices>();
    SkinVertices& skin = *m_arraySkinVertices[meshIndex];
    std::vector<S3DVertexPosition> positions;
    std::vector<S3DVertexPosition> normals;
    std::vector<S2DVector> uvs;
    bool failed = false;
    // Marks the failure without leaving the loop, so every unreadable attribute is reported before
    // the primitive is dropped.
    auto fail = [&](const char16_t* text) {
      ReportError(name + text);
      failed = true;
    };
    for (const auto& [attribute, accessor] : primitive.attributes) {
      if (attribute == "POSITION") {
        if (ReadVectors(positions, accessor)) {
          TransformPositions(positions, M, o);
        } else {
          fail(kVertexFormat);
        }
      } else if (attribute == "NORMAL") {
        if (ReadVectors(normals, accessor)) {
          TransformNormals(normals, M);
        } else {
          fail(kNormalFormat);
        }
      } else if (attribute == "TEXCOORD_0") {
        gltf::AccessorView view;
        if (gltf::ResolveAccessor(document, accessor, false, SSystem::kMaxPrimitiveVertices, view) &&
            view.componentType == gltf::kFloat && document.accessors[size_t(accessor)].type == TINYGLTF_TYPE_VEC2) {
          uvs.resize(size_t(view.count));
          for (uint64_t k = 0; k < view.count; ++k) {
            float uv[2];
            std::memcpy(uv, view.Element(k), sizeof uv);
            uvs[size_t(k)] = S2DVector{uv[0] * material.uScale, uv[1] * material.vScale};
          }
        } else {
          fail(u"：UV座標形式が不正です");
        }
      } else if (attribute == "WEIGHTS_0") {
        gltf::AccessorView view;
        if (gltf::ResolveAccessor(document, accessor, false, SSystem::kMaxPrimitiveVertices, view) &&
            view.componentType == gltf::kFloat && document.accessors[size_t(accessor)].type == TINYGLTF_TYPE_VEC4) {
          skin.arrayWeight.resize(size_t(view.count) * 4);
          for (uint64_t k = 0; k < view.count; ++k) {
            // Four floats, 16 bytes, for each vertex: vertex 3 has its weights at 12 to 15.
            std::memcpy(skin.arrayWeight.data() + k * 4, view.Element(k), 16);
          }
        } else {
          fail(u"：ウェイトマップ形式が不正です");
        }
      } else if (attribute == "JOINTS_0") {
        if (!ReadJoints(skin.arrayJoint, accessor)) {
          fail(u"：ジョイントマップ形式が不正です");
        }
      }
    }
    if (failed) {
      result = 3;
      continue;
    }
    std::vector<uint32_t> indices;
    // Without a POSITION attribute this is 0, and ReadIndices then refuses any index.
    const uint32_t vertexCount = uint32_t(positions.size());
    if (!ReadIndices(document, primitive.indices, vertexCount, indices)) {
      ReportError(name + kIndexFormat);
      result = 3;
      continue;
    }
    const int kind = PrimitiveKind(primitive.mode);
    if (kind < 0) {
      ReportError(name + u"：未対応のプリミティブモードです");
      result = 3;
      continue;
    }
    // A list shorter than the positions is left out altogether, so that it is not read past its
    // end: 20 normals for 24 positions go in as none. The texture coordinates follow the same
    // rule.
    const S3DVertexPosition* normalData = normals.size() >= positions.size() ? normals.data() : nullptr;
    const S2DVector* uvData = uvs.size() >= positions.size() ? uvs.data() : nullptr;
    if (m_pModel->AddIndexedPrimitiveList(material.pMaterial, 0, kind, unsigned(indices.size()), vertexCount,
                                          positions.data(), normalData, uvData, nullptr, indices.data()) != 0 ||
        m_pModel->GetMeshEntryCount() != meshIndex + 1) {
      ReportError(name + kIndexFormat);
      result = 3;
      continue;
    }
    if (meshIndex >= m_arrayMeshNodeIndex.size()) {
      // Meshes that have no node noted for them read as -1.
      m_arrayMeshNodeIndex.resize(size_t(meshIndex) + 1, -1);
    }
    m_arrayMeshNodeIndex[meshIndex] = nodeIndex;
    S3DVertexPosition maximum{};
    S3DVertexPosition minimum{};
    S3DRenderBuffer::CalcVertexArrayBounds(positions.data(), vertexCount, maximum, minimum);
    S3DModelBuffer::MeshGroup group;
    group.iFirstMesh = meshIndex;
    group.countMesh = 1;
    group.vCenter = S3DVector{(double(maximum.x) + minimum.x) * 0.5, (double(maximum.y) + minimum.y) * 0.5,
                              (double(maximum.z) + minimum.z) * 0.5};
    // Primitives of one mesh share its name, as do nodes that use the same mesh, so each group
    // needs a name of its own.
    const SSystem::SString groupName =
        UniqueName(name, [&](const SSystem::SString& id) { return root->m_mapMeshGroup.Find(id) >= 0; });
    root->m_mapMeshGroup.Insert(groupName.GetString(), group);
    record.arrayMeshName.push_back(groupName);
    const int morph = ImportMorphTargets(meshIndex, groupName, M, primitive);
    if (result == 0) {
      result = morph;
    }
  }
  return result;
}

// Stores each target as whole vertices, base plus displacement, not as differences. Returns 1 when
// the mesh has no entry, 3 when at least one target failed and 0 otherwise.
int S3DModelGLTFImporter::ImportMorphTargets(unsigned meshIndex, const SSystem::SString& meshName,
                                             const S3DMatrix& meshMatrix, const tinygltf::Primitive& primitive) {
  S3DModelBuffer::MeshEntry* entry = m_pModel->GetMeshEntry(meshIndex);
  if (entry == nullptr) {
    return 1;
  }
  S3DModelBuffer* root = m_pModel->GetRootModel();
  const tinygltf::Value* names = gltf::Member(primitive.extras, "targetNames");
  const uint32_t count = entry->countVertex;
  const S3DVertexPosition* basePositions = S3DModelBuffer::RunOf(m_pModel->m_arrayVertex, entry->iFirstVertex, count);
  const S3DVertexPosition* baseNormals = S3DModelBuffer::RunOf(m_pModel->m_arrayNormal, entry->iFirstNormal, count);
  int result = 0;
  for (size_t m = 0; m < primitive.targets.size(); ++m) {
    SSystem::SString name;
    if (names != nullptr && names->IsArray() && m < names->ArrayLen() && names->Get(int(m)).IsString()) {
      name = DecodeName(names->Get(int(m)).Get<std::string>());
    } else {
      // Numbered from 1: the first target of a mesh group named face becomes face_morph1.
      name.Format(u"%s_morph%d", meshName.GetString(), int(m + 1));
    }
    name = UniqueName(name, [&](const SSystem::SString& id) { return root->m_mapMorphMesh.Find(id) >= 0; });
    auto target = std::make_unique<S3DModelBuffer::MeshVertices>();
    target->countVertex = count;
    bool failed = false;
    bool hasPositions = false;
    for (const auto& [attribute, accessor] : primitive.targets[m]) {
      std::vector<S3DVertexPosition> vectors;
      if (attribute == "POSITION") {
        if (!ReadVectors(vectors, accessor)) {
          ReportError(name + kVertexFormat);
          failed = true;
          continue;
        }
        // Vertices without a displacement do not take part in the target.
        target->arrayWeight.SetLength(count);
        for (uint32_t k = 0; k < count; ++k) {
          // Tested on the raw displacements, before they are transformed and padded. Vertices
          // beyond the end of a short list count as unmoved.
          const bool moved = k < vectors.size() &&
                             !(vectors[k].x == 0.0f && vectors[k].y == 0.0f && vectors[k].z == 0.0f);
          target->arrayWeight[k] = moved ? 1.0f : 0.0f;
        }
        // A displacement is a difference between two points, so it takes the mesh's matrix but no
        // offset; the base position already contains that.
        TransformPositions(vectors, meshMatrix, S3DVector{0.0, 0.0, 0.0});
        // Brings the list to the mesh's vertex count: extra entries are cut off, and absent ones
        // become zero and leave the base vertex in place.
        vectors.resize(count, S3DVertexPosition{0.0f, 0.0f, 0.0f, 0.0f});
        target->arrayVertex.SetLength(count);
        for (uint32_t k = 0; k < count; ++k) {
          const S3DVertexPosition base = basePositions != nullptr ? basePositions[k] : S3DVertexPosition{};
          target->arrayVertex[k] = S3DVertexPosition{vectors[k].x + base.x, vectors[k].y + base.y,
                                                     vectors[k].z + base.z, base.w};
        }
        hasPositions = true;
      } else if (attribute == "NORMAL") {
        if (!ReadVectors(vectors, accessor)) {
          ReportError(name + kNormalFormat);
          failed = true;
          continue;
        }
        TransformPositions(vectors, meshMatrix, S3DVector{0.0, 0.0, 0.0});
        vectors.resize(count, S3DVertexPosition{0.0f, 0.0f, 0.0f, 0.0f});
        target->arrayNormal.SetLength(count);
        for (uint32_t k = 0; k < count; ++k) {
          const S3DVertexPosition base = baseNormals != nullptr ? baseNormals[k] : S3DVertexPosition{};
          S3DVertexPosition sum{vectors[k].x + base.x, vectors[k].y + base.y, vectors[k].z + base.z, base.w};
          // The sum of a unit normal and a displacement is generally not of unit length. A sum of
          // zero stays zero.
          Normalize(sum);
          target->arrayNormal[k] = sum;
        }
      }
    }
    if (failed) {
      result = 3;
      continue;
    }
    // A target that has no positions is dropped without an error, and its storage goes with the
    // unique_ptr.
    if (!hasPositions) {
      continue;
    }
    root->AddMorphMesh(name.GetString(), target.release());
    // Only targets that were kept are listed, so positions here can differ from those in
    // primitive.targets: if the second of three fails, the third is listed at index 1.
    entry->arrayMorphTarget.Add(new SSystem::SString(name));
  }
  return result;
}

}  // namespace ZorvikGL
