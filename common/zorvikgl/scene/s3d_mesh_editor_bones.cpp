// ZorvikGL::S3DMeshEditorSerializer: skinning of the edited mesh to the
// bone spaces of its composition (the deformation of each refresh and the
// bone maps it reads) and the editor commands: automatic mapping,
// clearing, rebinding, normalising and reducing the bone weights, and
// baking the instances into the mesh.
//
// Everything here works in the item's space: a bone's transformation is
// seen from the item's global transformation, and bind matrices keep it as
// four float rows (rotation row and translation component, then
// (0, 0, 0, 1)).
#include <algorithm>
#include <cmath>

#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/s3d_bone_serializer.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"

namespace ZorvikGL {

namespace {

using Editor = S3DMeshEditor;
using Vector3 = S3DMeshEditor::Patch::Vector3;

// AutoMapBoneWeights sets this bit on the maps it makes. The deformation, the rebinding and the
// clearing pass over every map without it, so plain attribute maps keep their weights and take no
// part in skinning.
constexpr uint32_t kBoneMapFlag = 0x1;

// The index must lie below the weight-map count, because the table entry is read without a check.
bool IsBoneMap(const Editor& mesh, uint32_t map) { return (mesh.GetWeightMapInfo(map).flags & kBoneMapFlag) != 0; }

// The bind matrix of a transformation: rotation rows, each followed by one
// translation component, over (0, 0, 0, 1).
void StoreBindMatrix(float matrix[16], const S3DSceneTransform& transform) {
  // The translation lands in elements 3, 7 and 11, the last column of each row. MotionOf reads the
  // same places, so the two layouts must change together.
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      matrix[row * 4 + column] = static_cast<float>(transform.matrix.At(row, column));
    }
  }
  matrix[3] = static_cast<float>(transform.position.x);
  matrix[7] = static_cast<float>(transform.position.y);
  matrix[11] = static_cast<float>(transform.position.z);
  matrix[12] = matrix[13] = matrix[14] = 0.0f;
  matrix[15] = 1.0f;
}

// One bone as the deformation applies it: v goes to A·v + offset, that is
// C·(B⁻¹·(v − b)) + c with the bind (B, b) and the current (C, c).
struct BoneMotion {
  uint32_t map;
  S3DMatrix blend;
  S3DVector offset;
};

// Folds bind and current placement into one matrix and one offset per bone, so the inverse is
// computed once and not for each vertex. With no rotation, a bind at (1, 0, 0) and a bone now at
// (3, 0, 0) give the offset (2, 0, 0), and a vertex at x = 5 goes to x = 7.
BoneMotion MotionOf(uint32_t map, const float bind[16], const S3DSceneTransform& now) {
  S3DMatrix rest;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      rest.At(row, column) = bind[row * 4 + column];
    }
  }
  S3DMatrix inverse;
  inverse.Inverse(rest);
  BoneMotion motion{map, {}, {}};
  now.matrix.Multiply(motion.blend, inverse);
  S3DVector moved;
  motion.blend.TransformVector(moved, S3DVector{bind[3], bind[7], bind[11]});
  now.position.Subtract(motion.offset, moved);
  return motion;
}

// Moves the patch's vertices by the bones that weigh on them.
void DeformPatch(Editor::Patch& patch, const SSystem::SArray<BoneMotion>& bones) {
  // Weights lie map after map, one value per vertex: with 100 vertices, map 2 and vertex 5 meet at
  // index 205.
  const uint32_t n = patch.GetVertexCount();
  const SSystem::SArray<float>& weights = patch.Weights();
  bool moved = false;
  for (uint32_t v = 0; v < n; ++v) {
    double sum = 0;
    for (const BoneMotion& bone : bones) {
      // A patch may carry fewer maps than the mesh's table. Its missing maps count as weight 0
      // here and in the blend below, so the array is not read past its end.
      if (bone.map < patch.GetWeightMapCount()) {
        sum += weights[bone.map * n + v];
      }
    }
    // A vertex that none of the listed bones weighs on stays where it is; this also keeps the
    // division by sum below from dividing by zero.
    if (sum == 0) {
      continue;
    }
    Vector3& position = patch.Positions()[v];
    // The position is copied before blending, so each bone transforms the same starting point and
    // the order of the bones does not chain their motions.
    const S3DVector from{position.x, position.y, position.z};
    S3DVector to{0.0, 0.0, 0.0};
    for (const BoneMotion& bone : bones) {
      // Weights are rescaled over the bones in the list: 0.2 and 0.6 act as 0.25 and 0.75. A bone
      // map whose bone was not found is not in the list, so the remaining bones take over its
      // share.
      const double w = bone.map < patch.GetWeightMapCount() ? weights[bone.map * n + v] / sum : 0.0;
      if (w == 0) {
        continue;
      }
      S3DVector p;
      bone.blend.TransformVector(p, from);
      to = {to.x + w * (p.x + bone.offset.x), to.y + w * (p.y + bone.offset.y), to.z + w * (p.z + bone.offset.z)};
    }
    position = {static_cast<float>(to.x), static_cast<float>(to.y), static_cast<float>(to.z)};
    moved = true;
  }
  if (moved) {
    patch.MarkGeometryDirty();
  }
}

// The weight of a segment at distance from a vertex whose nearest segment
// is at nearest: 1 for the nearest, falling linearly to 0 at 1.25 times
// its distance.
float SegmentWeight(float distance, float nearest) {
  // This test also covers a vertex lying on a bone, where nearest is 0: bones at distance 0 get 1,
  // and for the others the comparison below fails before the division by nearest is reached.
  if (distance <= nearest) {
    return 1.0f;
  }
  // With nearest = 2, a distance of 2.2 gives 1 - (4.4 - 4) = 0.6, and from 2.5 on the weight is
  // 0.
  return nearest * 1.25f > distance ? 1.0f - (distance * 4.0f / nearest - 4.0f) : 0.0f;
}

// Projects the vertex on the unit direction and subtracts the part along the segment, clamped to
// its length. For a segment from the origin along x with length 4, the vertex (7, 4, 0) has t = 7,
// clamped to 4, which leaves (3, 4, 0) and the distance 5. A vertex behind the start, or a segment
// of length 0, is measured to the start point.
float SegmentDistance(const S3DMeshEditorSerializer::BoneSegment& segment, const Vector3& v) {
  float d[3] = {v.x - segment.start[0], v.y - segment.start[1], v.z - segment.start[2]};
  const float t = d[0] * segment.direction[0] + d[1] * segment.direction[1] + d[2] * segment.direction[2];
  if (t > 0) {
    const float along = std::min(t, segment.length);
    for (int k = 0; k < 3; ++k) {
      d[k] -= segment.direction[k] * along;
    }
  }
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// The space's current transformation seen from the item's.
S3DSceneTransform InItemSpace(S3DScene::Space& space, const S3DSceneTransform& item) {
  S3DSceneTransform global;
  space.GetGlobalTransformation(&global.matrix, &global.position);
  return global.RelativeTo(item.matrix, item.position);
}

// The deformation, the mapping and the rebinding take the item's placement from here once and pass
// it to InItemSpace for each bone, so all bones of one run are seen from the same frame.
S3DSceneTransform ItemGlobal(S3DScene::Item& item) {
  S3DSceneTransform global;
  item.GetGlobalTransformation(&global.matrix, &global.position);
  return global;
}

}  // namespace

// ---- bone maps and the deformation

bool S3DMeshEditorSerializer::HasBoundBones() {
  Composition* composition = GetComposition();
  if (composition == nullptr) {
    return false;
  }
  for (uint32_t i = 0; i < m_mesh.GetWeightMapCount(); ++i) {
    if (IsBoneMap(m_mesh, i) && composition->FindItem(m_mesh.GetWeightMapName(i).GetString()) != nullptr) {
      return true;
    }
  }
  return false;
}

// Overwrites the positions of the given mesh, which must hold them as they were at binding: a
// second run on the same mesh would apply the motion again. False means nothing was moved, for
// want of a composition, a mesh or a bone that its maps name.
bool S3DMeshEditorSerializer::ApplyBoneDeformation(S3DMeshEditor* mesh) {
  Composition* composition = GetComposition();
  if (composition == nullptr || mesh == nullptr) {
    return false;
  }
  const S3DSceneTransform item = ItemGlobal(*this);
  SSystem::SArray<BoneMotion> bones;
  for (uint32_t i = 0; i < mesh->GetWeightMapCount(); ++i) {
    if (!IsBoneMap(*mesh, i)) {
      continue;
    }
    // A map whose name leads to no item is skipped, and its weights stay in the mesh untouched.
    if (S3DScene::Space* bone = composition->FindItemPath(mesh->GetWeightMapName(i).GetString())) {
      bones.Add(MotionOf(i, mesh->GetWeightMapInfo(i).matrix, InItemSpace(*bone, item)));
    }
  }
  if (bones.GetLength() == 0) {
    return false;
  }
  for (uint32_t p = 0; p < mesh->GetPatchCount(); ++p) {
    DeformPatch(*mesh->GetPatch(p), bones);
  }
  // The normals follow at the mesh's next update.
  mesh->SetUpdateNeeded();
  return true;
}

// ---- the automatic mapping, clearing and rebinding

void S3DMeshEditorSerializer::CollectBones(SSystem::SArray<BoneSegment>& segments, Composition* composition,
                                           S3DBoneSerializer* bone) {
  CollectBones(segments, composition, bone, ItemGlobal(*this), nullptr, 0);
}

// Walks the skeleton depth first, a bone before its children. Segments and placements, when given,
// grow in step, so one index names the same bone in both; AutoMapBoneWeights relies on this for
// the bind matrices.
void S3DMeshEditorSerializer::CollectBones(SSystem::SArray<BoneSegment>& segments, Composition* composition,
                                           S3DBoneSerializer* bone, const S3DSceneTransform& item,
                                           SSystem::SArray<S3DSceneTransform>* placements, unsigned depth) {
  // Spaces nest no deeper than the space cap; a skeleton built past it in
  // code stops there.
  if (bone == nullptr || depth > SSystem::kMaxSceneSpaceDepth) {
    return;
  }
  const S3DSceneTransform placed = InItemSpace(*bone, item);
  S3DVector end;
  // The handle is only turned, not translated: it is the vector from the bone's origin to its end,
  // and the origin is stored separately as the segment's start.
  placed.matrix.TransformVector(end, bone->GetHandle());
  const double length = end.Length();
  // A bone with a zero handle keeps a zero direction and length 0, and so acts as a point in
  // SegmentDistance.
  if (length > 0) {
    end = {end.x / length, end.y / length, end.z / length};
  }
  BoneSegment segment{};
  segment.start[0] = static_cast<float>(placed.position.x);
  segment.start[1] = static_cast<float>(placed.position.y);
  segment.start[2] = static_cast<float>(placed.position.z);
  segment.direction[0] = static_cast<float>(end.x);
  segment.direction[1] = static_cast<float>(end.y);
  segment.direction[2] = static_cast<float>(end.z);
  segment.length = static_cast<float>(length);
  segment.name = composition->GetItemName(bone);
  // -1 means the bone has no weight map yet; AutoMapBoneWeights fills in the index on first use.
  segment.mapIndex = -1;
  segments.Add(segment);
  if (placements != nullptr) {
    placements->Add(placed);
  }
  for (unsigned i = 0; i < bone->GetChildBoneCount(); ++i) {
    CollectBones(segments, composition, bone->GetChildBone(i), item, placements, depth + 1);
  }
}

// Weighs each vertex by its distance to the bones in their present pose, which is also stored as
// the bind pose. Distances 2, 2.2 and 3 give raw weights 1, 0.6 and 0, stored as 0.625, 0.375 and
// nothing. The composition must not be null, since the bone names are read from it.
void S3DMeshEditorSerializer::AutoMapBoneWeights(Composition* composition, S3DBoneSerializer* root) {
  const S3DSceneTransform item = ItemGlobal(*this);
  SSystem::SArray<BoneSegment> segments;
  SSystem::SArray<S3DSceneTransform> placements;
  CollectBones(segments, composition, root, item, &placements, 0);
  if (segments.GetLength() == 0) {
    return;
  }
  for (uint32_t p = 0; p < m_mesh.GetPatchCount(); ++p) {
    Editor::Patch& patch = *m_mesh.GetPatch(p);
    for (uint32_t v = 0; v < patch.GetVertexCount(); ++v) {
      float nearest = INFINITY;
      // Two passes are needed: a weight depends on the nearest distance, which is known only once
      // all segments have been measured.
      for (BoneSegment& segment : segments) {
        segment.distance = SegmentDistance(segment, patch.Positions()[v]);
        nearest = std::min(nearest, segment.distance);
      }
      float sum = 0;
      for (BoneSegment& segment : segments) {
        segment.weight = SegmentWeight(segment.distance, nearest);
        sum += segment.weight;
      }
      for (uint32_t b = 0; b < segments.GetLength(); ++b) {
        BoneSegment& segment = segments[b];
        if (segment.weight == 0) {
          continue;
        }
        // Maps are made when a bone first gets a weight, so a bone that reaches no vertex adds
        // none, and the new maps follow the order of first use, not that of the skeleton.
        if (segment.mapIndex < 0) {
          const uint32_t index = m_mesh.GetWeightMapCount();
          m_mesh.InsertWeightMap(index, segment.name != nullptr ? segment.name : u"");
          // At the weight-map cap the bone gets no map, and no weights.
          if (m_mesh.GetWeightMapCount() == index) {
            segment.weight = 0;
            continue;
          }
          segment.mapIndex = static_cast<int32_t>(index);
          Editor::WeightMapInfo& info = m_mesh.GetWeightMapInfo(index);
          info.flags = kBoneMapFlag;
          for (uint8_t& byte : info.reserved) {
            byte = 0;
          }
          StoreBindMatrix(info.matrix, placements[b]);
        }
        const auto map = static_cast<uint32_t>(segment.mapIndex);
        // The patch must have a row for this map before the write below, or the index would fall
        // past its weights.
        if (patch.GetWeightMapCount() <= map) {
          patch.SetWeightMapCount(m_mesh.GetWeightMapCount());
        }
        // The nearest bone has raw weight 1, so the sum is at least 1 here.
        patch.Weights()[map * patch.GetVertexCount() + v] = segment.weight / sum;
        patch.SetModified(true);
      }
    }
  }
  m_mesh.SetModified(true);
}

// After a removal the index stays put, because the next map has moved into that place; advancing
// would skip the second of two neighbouring bone maps.
void S3DMeshEditorSerializer::ClearBoneMaps() {
  for (uint32_t i = 0; i < m_mesh.GetWeightMapCount();) {
    if (IsBoneMap(m_mesh, i)) {
      m_mesh.RemoveWeightMaps(i, 1);
    } else {
      ++i;
    }
  }
}

// Makes the present pose the rest pose and leaves the weights alone. Directly afterwards, bind and
// current placement agree, so the deformation moves nothing until a bone or the item moves. A map
// whose bone is not found keeps its old matrix.
void S3DMeshEditorSerializer::RebindBoneMaps(Composition* composition) {
  const S3DSceneTransform item = ItemGlobal(*this);
  for (uint32_t i = 0; i < m_mesh.GetWeightMapCount(); ++i) {
    if (!IsBoneMap(m_mesh, i)) {
      continue;
    }
    if (S3DScene::Space* bone = composition->FindItemPath(m_mesh.GetWeightMapName(i).GetString())) {
      StoreBindMatrix(m_mesh.GetWeightMapInfo(i).matrix, InItemSpace(*bone, item));
      m_mesh.SetModified(true);
    }
  }
}

// ---- baking the instances

void S3DMeshEditorSerializer::TransformPatch(S3DMeshEditor::Patch& patch, const S4DMatrix& matrix,
                                             const ZGLColorEffect& colour) {
  // Leaves the translation out so that normals can share it; positions add it separately below.
  auto turn = [&matrix](const Vector3& v) {
    return Vector3{matrix.m11 * v.x + matrix.m12 * v.y + matrix.m13 * v.z,
                   matrix.m21 * v.x + matrix.m22 * v.y + matrix.m23 * v.z,
                   matrix.m31 * v.x + matrix.m32 * v.y + matrix.m33 * v.z};
  };
  for (Vector3& position : patch.Positions()) {
    const Vector3 turned = turn(position);
    position = {turned.x + matrix.m14, turned.y + matrix.m24, turned.z + matrix.m34};
  }
  for (Vector3& normal : patch.Normals()) {
    normal = turn(normal);
    const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    // A normal of length 0 is kept as it is, since it has no direction to scale.
    if (length > 0) {
      normal = {normal.x / length, normal.y / length, normal.z / length};
    }
  }
  for (ZGLPixelPair& pair : patch.Colors()) {
    ZGLColorEffect combined;
    colour.Combine(combined, ZGLColorEffect{pair.rgbMul, pair.rgbAdd});
    pair = {combined.rgbMul, combined.rgbAdd};
  }
  patch.MarkGeometryDirty();
}

// Turns each instance into real patches: instance 0 is applied to the existing patches, the later
// ones to copies. The instance list is then reset, as otherwise the baked mesh would be
// transformed a second time when drawn.
void S3DMeshEditorSerializer::BakeInstancesToMesh() {
  // The own instances change only where parameters are set, as here; the
  // lock is held only while they are read and replaced, not while the
  // patches are replayed to the controllers.
  SSystem::SArray<S4DMatrix> matrices;
  SSystem::SArray<ZGLColorEffect> colours;
  {
    SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
    matrices = m_instancing.m_arrayMatrices;
    colours = m_instancing.m_arrayColours;
  }
  const uint32_t n = std::min(matrices.GetLength(), colours.GetLength());
  // Taken before copies are added, so the loops below visit only the original patches and not the
  // copies appended behind them.
  const uint32_t patches = m_mesh.GetPatchCount();
  uint64_t vertices = 0;
  for (uint32_t p = 0; p < patches; ++p) {
    vertices += m_mesh.GetPatch(p)->GetVertexCount();
  }
  const uint64_t copies = n > 1 ? n - 1 : 0;
  // Checked before anything changes, so a refusal leaves mesh and instances as they were. Three
  // instances of 4 patches make 2 copies of each, 4 + 2 × 4 = 12 patches in all; the vertex cap
  // counts only the added vertices. The 64-bit sums keep large products from wrapping.
  if (patches + copies * patches > SSystem::kMaxBakedInstancePatches ||
      copies * vertices > SSystem::kMaxBakedInstanceVertices) {
    SSystem::Trace("mesh_editor '%s': baking %u instances of %u patches would pass the caps; nothing is baked",
                   SSystem::SString(GetItemIdentity()).GetMultiByte(), n, patches);
    return;
  }
  // Copies come first, while the originals are still untransformed; moving the originals earlier
  // would put instance 0's matrix into every copy as well.
  for (uint32_t k = 1; k < n; ++k) {
    for (uint32_t p = 0; p < patches; ++p) {
      const Editor::Patch& source = *m_mesh.GetPatch(p);
      Editor::Patch* copy = CreatePatch();
      copy->Copy(source);
      SSystem::SString name(source.GetName()), number;
      // The instance number is appended to the name: copies of a patch "A" are called "A1", "A2"
      // and so on.
      name.Append(number.FromInteger(k).GetString());
      copy->SetName(name.GetString());
      TransformPatch(*copy, matrices[k], colours[k]);
      AddPatch(copy);
    }
  }
  if (n > 0) {
    SSystem::SArray<Editor::Patch*> originals;
    for (uint32_t p = 0; p < patches; ++p) {
      originals.Add(m_mesh.GetPatch(p));
      TransformPatch(*m_mesh.GetPatch(p), matrices[0], colours[0]);
    }
    // The originals changed in place, so they are announced as a selection of all their vertices
    // at weight 1.
    Editor::Selection moved;
    Editor::PatchesToSelection(moved, originals);
    NotifyUpdateVertex(moved);
  }
  ReplaceInstancesByIdentity();
  MarkMeshDirty();
  m_flagCollisionStale = true;
}

// Takes the lock itself and holds it over both removal and insertion, so whoever takes the same
// lock never finds the list empty in between.
void S3DMeshEditorSerializer::ReplaceInstancesByIdentity() {
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  // Runs from the last instance down, so a removal does not shift the indices still to be visited.
  // The colour and local arrays may be shorter than the matrices, hence the length checks.
  for (uint32_t k = m_instancing.m_arrayMatrices.GetLength(); k-- > 0;) {
    m_instancing.RemoveInstanceIndex(k);
    m_instancing.m_arrayMatrices.RemoveBetween(k, 1);
    if (k < m_instancing.m_arrayColours.GetLength()) {
      m_instancing.m_arrayColours.RemoveBetween(k, 1);
    }
    if (k < m_instancing.m_arrayLocal.GetLength()) {
      m_instancing.m_arrayLocal.RemoveBetween(k, 1);
    }
    m_instancing.NotifyInstanceRemoved(k, this);
  }
  S4DMatrix identity{};
  identity.m11 = identity.m22 = identity.m33 = identity.m44 = 1.0f;
  m_instancing.InsertInstance(identity, ZGLColorEffect{0xFFFFFFFF, 0}, this);
  m_instancing.UpdateInstanceData();
}

// ---- the commands

void S3DMeshEditorSerializer::RunCommand(uint32_t index) {
  Composition* composition = GetComposition();
  switch (index) {
    case rowBoneAutoMap:
      if (composition == nullptr) {
        return;
      }
      // Old bone maps go first, so a repeated mapping does not add a second map for the same bone.
      // They stay removed even if the reference then yields no bone.
      ClearBoneMaps();
      ResolveBoneReference();
      if (auto* root = vkl_cast<S3DBoneSerializer>(m_refRootBone.GetTarget())) {
        AutoMapBoneWeights(composition, root);
      }
      return;
    case rowBoneClearMap: ClearBoneMaps(); return;
    case rowBoneMatrixMap:
      if (composition != nullptr) {
        RebindBoneMaps(composition);
      }
      return;
    // This command and the next work on stored weights alone, so they need neither a composition
    // nor the bones themselves.
    case rowBoneNormalizeWeight: m_mesh.NormalizeBoneWeights(); m_mesh.SetModified(true); return;
    case rowBoneOptimizeWeight: m_mesh.LimitBoneWeights(); m_mesh.SetModified(true); return;
    case rowBakeInstanceToMesh: BakeInstancesToMesh(); return;
    default: return;
  }
}

}  // namespace ZorvikGL
