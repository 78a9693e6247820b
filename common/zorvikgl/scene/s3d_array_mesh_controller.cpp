/*
 * Fills a mesh with a row or ring of transformed copies of its patches and can weld neighbouring
 * copies where they touch. ModifyMesh gathers the source patches, limits the number of copies,
 * derives each copy's transform from the one before, then inserts the copies one after another.
 * Seams are searched once, between copies 1 and 2, before any copy exists; the vertex pairs found
 * there serve every later pair, and the last copy is finally tried against the first. The
 * parameter functions just store and return the values that the next ModifyMesh reads.
 */
#include "common/zorvikgl/scene/s3d_array_mesh_controller.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"
#include "common/zorvikgl/scene/s3d_mesh_modifier_support.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DArrayMeshController, "ZorvikGL::S3DArrayMeshController",
                               &S3DMeshEditorSerializer::MeshController::m_RuntimeClass,
                               &S3DArrayMeshController::CreateObject)

const char16_t* const S3DArrayMeshController::kAxisNames[3] = {u"x", u"y", u"z"};

using ArraySupport = S3DMeshModifierSupport;
using ArrayPatch = S3DMeshEditor::Patch;

namespace {

// A patch with this flag adds nothing to the vertex budget or the seam search. Each copy of it is
// still inserted, with a name but without the source's geometry, so the indexing in Run::Copy
// holds.
constexpr uint32_t kArraySkippedPatch = 0x10;

// The step rotation about axis by angle degrees.
S3DFloatMatrix ArrayStepRotation(int32_t axis, float degrees) {
  const float a = degrees * std::numbers::pi_v<float> / 180.0f;
  const float c = std::cos(a);
  const float s = std::sin(a);
  S3DFloatMatrix r = ArraySupport::Identity();
  switch (axis) {
    case 0: r.m22 = c; r.m23 = s; r.m32 = -s; r.m33 = c; break;
    case 1: r.m11 = c; r.m13 = s; r.m31 = -s; r.m33 = c; break;
    case 2: r.m11 = c; r.m12 = -s; r.m21 = s; r.m22 = c; break;
    // An axis outside 0 to 2 leaves the identity, so the copies do not turn.
    default: break;
  }
  return r;
}

S3DFloatVector ArrayAdd(const S3DFloatVector& a, const S3DFloatVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
S3DFloatVector ArraySub(const S3DFloatVector& a, const S3DFloatVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

}  // namespace

// One run: the source patches, the transform of every copy (index 0 unused),
// the copies made (count × sources, null where the mesh refused one) and
// the seam groups sorted by anchor.
struct S3DArrayMeshController::Run {
  // A vertex of the source: patch position in the source list, vertex.
  struct ArrayPoint {
    uint32_t patch;
    uint32_t vertex;
    // Orders by patch, then by vertex, so (0, 7) comes before (1, 2). AddToGroup's binary search
    // relies on this order.
    bool operator<(const ArrayPoint& o) const { return patch != o.patch ? patch < o.patch : vertex < o.vertex; }
  };
  // The copy-2 vertices that fell on one copy-1 vertex (the anchor).
  struct ArraySeamGroup {
    ArrayPoint anchor;
    std::vector<ArrayPoint> members;
  };

  S3DMeshEditor& mesh;
  std::vector<ArrayPatch*> sources;
  std::vector<S3DFloatMatrix> a;
  std::vector<S3DFloatVector> t;
  std::vector<ArrayPatch*> copies;
  std::vector<ArraySeamGroup> groups;
  uint32_t count = 0;

  bool Used(uint32_t i) const { return (sources[i]->GetFlags() & kArraySkippedPatch) == 0; }
  // Copies are numbered from 1 and stored copy by copy in source order: with 3 sources, Copy(2, 1)
  // is copies[1 * 3 + 1], the fifth entry. k must not be 0, and copy k must already be inserted.
  ArrayPatch* Copy(uint32_t k, uint32_t i) const { return copies[(k - 1) * sources.size() + i]; }
  // Computes from the source where a vertex of copy k will land, by the same formula ModifyMesh
  // applies to the real copy, so seams can be found before the copies are made.
  S3DFloatVector Placed(uint32_t k, const ArrayPoint& p) const {
    const S3DFloatVector v = ArraySupport::ToFloat(sources[p.patch]->Positions()[p.vertex]);
    return ArrayAdd(ArraySupport::Apply(a[k], v), t[k]);
  }

  // Finds for each vertex of copy 2 the nearest vertex of copy 1 within gap. Every vertex is
  // compared with every other, so the cost grows with the square of the count: 10,000 vertices
  // take 100 million distances.
  void FindSeams(float gap) {
    std::vector<ArrayPoint> firsts;
    std::vector<S3DFloatVector> placed;
    for (uint32_t i = 0; i < sources.size(); ++i) {
      for (uint32_t j = 0; Used(i) && j < sources[i]->GetVertexCount(); ++j) {
        // Both lists grow together, so one index gives a vertex and its place in copy 1.
        firsts.push_back({i, j});
        placed.push_back(Placed(1, {i, j}));
      }
    }
    const float limit = gap * gap;
    for (const ArrayPoint& p : firsts) {
      const S3DFloatVector q = Placed(2, p);
      // Starts above the limit so that a distance exactly at the limit passes the strict
      // comparison; with gap 0, coinciding vertices are still found. On a tie the earlier vertex
      // is kept.
      float best = limit + 1.0f;
      size_t nearest = firsts.size();
      for (size_t n = 0; n < placed.size(); ++n) {
        const float d = ArraySupport::DistanceSquared(q, placed[n]);
        if (d < best) {
          best = d;
          nearest = n;
        }
      }
      // The second test is needed because of that margin. With gap 0.5 the limit is 0.25 and best
      // starts at 1.25, so a squared distance of 0.8 is recorded as nearest but rejected here.
      if (nearest < firsts.size() && best <= limit) {
        AddToGroup(firsts[nearest], p);
      }
    }
  }

  void AddToGroup(const ArrayPoint& anchor, const ArrayPoint& member) {
    auto at = std::lower_bound(groups.begin(), groups.end(), anchor,
                               [](const ArraySeamGroup& g, const ArrayPoint& key) { return g.anchor < key; });
    // lower_bound stops at the first group not below anchor. If that one is not equal, a new group
    // goes in right there, which keeps the list sorted with one group per anchor.
    if (at == groups.end() || anchor < at->anchor) {
      at = groups.insert(at, ArraySeamGroup{anchor, {}});
    }
    at->members.push_back(member);
  }

  // Pulls copy "to"'s members of every group onto copy "from"'s anchor and
  // welds them; with a gap, only those within it.
  void Weld(uint32_t from, uint32_t to, const float* gap) {
    // The groups name source vertices, not vertices of particular copies, so those found between
    // copies 1 and 2 can be used for any pair.
    for (const ArraySeamGroup& g : groups) {
      ArrayPatch* anchor = Copy(from, g.anchor.patch);
      if (anchor == nullptr) {
        continue;
      }
      const S3DMeshEditor::Patch::Vector3 position = anchor->Positions()[g.anchor.vertex];
      // The normal array may be shorter than the positions, so a normal is carried over only where
      // both vertices have one.
      const bool hasNormal = g.anchor.vertex < anchor->Normals().GetLength();
      SSystem::SArray<S3DMeshEditor::PatchPoint> points;
      points.Add({anchor, g.anchor.vertex});
      for (const ArrayPoint& m : g.members) {
        ArrayPatch* target = Copy(to, m.patch);
        if (target == nullptr) {
          continue;
        }
        const S3DFloatVector p = ArraySupport::ToFloat(target->Positions()[m.vertex]);
        // Compares squares, so a gap of 0.1 admits squared distances up to 0.01. A member beyond
        // it is neither moved nor welded.
        if (gap != nullptr && ArraySupport::DistanceSquared(p, ArraySupport::ToFloat(position)) > *gap * *gap) {
          continue;
        }
        // The member moves and the anchor stays, so copy "from" keeps its shape and the welded
        // points coincide exactly.
        target->Positions()[m.vertex] = position;
        if (hasNormal && m.vertex < target->Normals().GetLength()) {
          target->Normals()[m.vertex] = anchor->Normals()[g.anchor.vertex];
        }
        target->MarkGeometryDirty();
        points.Add({target, m.vertex});
      }
      ArraySupport::Weld(mesh, points);
    }
  }
};

S3DArrayMeshController::S3DArrayMeshController() : MeshController(u"mesh_array") {
  using C = S3DSceneComposer;
  const uint32_t placed = C::attrConstant | C::attrNoLocalTransform;
  AddParameterDescriptor(u"position", C::typePosition, placed, u"基準座標");
  AddParameterDescriptor(u"rotation", C::typeRotation, C::attrConstant, u"基準回転");
  AddParameterDescriptor(u"zoom", C::typeZoom, C::attrConstant, u"基準拡大率");
  AddParameterDescriptor(u"array_count", C::typeInteger, C::attrConstant, u"配列数");
  AddParameterDescriptor(u"keep_original", C::typeBoolean, C::attrConstant, u"元メッシュを保持");
  AddParameterDescriptor(u"move_delta", C::typePosition, placed, u"移動量");
  AddParameterDescriptor(u"rot_center", C::typePosition, C::attrConstant, u"回転中心");
  AddParameterDescriptor(u"rot_axis", C::typeSelector,
                         C::attrConstant | C::attrStringEnumeration | C::attrUIOnlyEnumeration, u"回転軸");
  // The two numbers go to the descriptor alone; SetScalarParameter does not clamp, so an angle of
  // 270 or -30 reaches ArrayStepRotation as given.
  AddParameterDescriptor(u"rot_angle", C::typeScalar, C::attrConstant | C::attrUIScalarSlider, u"回転角", nullptr,
                         0.0, 180.0);
  AddParameterDescriptor(u"zoom_delta", C::typeZoom, C::attrConstant, u"拡大率差分");
  AddParameterDescriptor(u"seam_flag", C::typeBoolean, C::attrConstant, u"近接頂点縮退");
  AddParameterDescriptor(u"seam_gap", C::typeScalar, C::attrUIScalarSlider, u"縮退許容距離");
}

S3DArrayMeshController::~S3DArrayMeshController() = default;

VKLObject* S3DArrayMeshController::CreateObject() { return new S3DArrayMeshController; }

// Changes current in place and returns it. A count of zero or less, or a missing edited mesh when
// the originals are not kept, leaves it untouched.
S3DMeshEditor* S3DArrayMeshController::ModifyMesh(S3DMeshEditor* current, S3DMeshEditor* edited) {
  if (m_nArrayCount <= 0 || (!m_bKeepOriginal && edited == nullptr)) {
    return current;
  }
  Run run{*current, {}, {}, {}, {}, {}, 0};
  if (m_bKeepOriginal) {
    // The list is complete before the first insertion, so new copies do not become sources in
    // turn. The kept patches are neither moved nor welded; copy 1 is an additional patch set.
    for (uint32_t i = 0; i < current->GetPatchCount(); ++i) {
      run.sources.push_back(current->GetPatch(i));
    }
  } else {
    // Emptied after the test above has made sure that edited exists. The sources then remain in
    // edited, and their copies go into current.
    while (current->GetPatchCount() > 0) {
      current->RemovePatch(0);
    }
    for (uint32_t i = 0; i < edited->GetPatchCount(); ++i) {
      run.sources.push_back(edited->GetPatch(i));
    }
  }
  current->SetUpdateNeeded();
  current->SetModified(true);
  // Summed in 64 bits, so many large patches cannot overflow the total.
  uint64_t perCopy = 0;
  for (uint32_t i = 0; i < run.sources.size(); ++i) {
    perCopy += run.Used(i) ? run.sources[i]->GetVertexCount() : 0;
  }
  run.count = uint32_t(m_nArrayCount);
  if (perCopy > 0) {
    // The division rounds down: if the limit were 1,000,000, sources of 300,000 vertices would
    // allow 3 copies. Sources larger than the limit allow none, and without the kept originals the
    // mesh is then empty.
    run.count = uint32_t(std::min<uint64_t>(run.count, SSystem::kMaxMeshModifierAddedVertices / perCopy));
  }
  const S3DFloatMatrix step = ArrayStepRotation(m_nRotAxis, float(m_rotAngle));
  const S3DFloatVector centre = ArraySupport::ToFloat(m_rotCenter);
  // The shift that makes the step turn about the centre instead of the origin. For 180 degrees
  // about z and centre (1, 0, 0), the turned centre is (-1, 0, 0) and pivot is (2, 0, 0), so a
  // point at x = 3 goes to -3 + 2 = -1.
  const S3DFloatVector pivot = ArraySub(centre, ArraySupport::Apply(step, centre));
  const S3DFloatVector move = ArraySupport::ToFloat(m_moveDelta);
  const S3DFloatVector grow = ArraySupport::ToFloat(m_zoomDelta);
  // At least three entries, because entry 1 is written below even when the count was cut to 0.
  run.a.resize(std::max<size_t>(run.count + 1, 3));
  run.t.resize(run.a.size());
  // Copy 1 gets the base placement without a step, so copy k has k - 1 steps behind it.
  run.a[1] = ArraySupport::ScaleColumns(ArraySupport::ToFloat(m_rotation), ArraySupport::ToFloat(m_zoom));
  run.t[1] = ArraySupport::ToFloat(m_position);
  for (size_t k = 2; k < run.a.size(); ++k) {
    // The scale change builds up: with zoom 1 and a zoom_delta of 0.5 on all axes, copies 1 to 3
    // have the scales 1, 0.5 and 0.25.
    run.a[k] = ArraySupport::ScaleColumns(ArraySupport::Multiply(step, run.a[k - 1]), grow);
    // The offset is turned and moved but not scaled, so shrinking copies keep their spacing.
    // Without rotation, a move of 2 along x from base 0 puts the copies at 0, 2 and 4.
    run.t[k] = ArrayAdd(ArrayAdd(ArraySupport::Apply(step, run.t[k - 1]), pivot), move);
  }
  const bool seams = m_bSeamFlag && run.count > 1;
  if (seams) {
    run.FindSeams(float(m_seamGap));
  }
  for (uint32_t k = 1; k <= run.count; ++k) {
    for (ArrayPatch* source : run.sources) {
      auto* copy = new ArrayPatch(&current->SeamSets());
      const bool used = (source->GetFlags() & kArraySkippedPatch) == 0;
      if (used) {
        copy->Copy(*source);
        for (uint32_t v = 0; v < copy->GetVertexCount(); ++v) {
          const S3DFloatVector p = ArraySupport::ToFloat(copy->Positions()[v]);
          copy->Positions()[v] = ArraySupport::ToVertex(ArrayAdd(ArraySupport::Apply(run.a[k], p), run.t[k]));
        }
        for (S3DMeshEditor::Patch::Vector3& n : copy->Normals()) {
          // The translation is left out because a normal is a direction. The scale in the matrix
          // changes its length, hence the normalising that follows.
          S3DFloatVector turned = ArraySupport::Apply(run.a[k], ArraySupport::ToFloat(n));
          turned.NormalizeTo(turned);
          n = ArraySupport::ToVertex(turned);
        }
      }
      const char16_t* base = source->GetName().GetString();
      // A source without a name counts as empty: copy 3 of "wing" is "wing.3", and copy 3 of a
      // nameless patch is ".3".
      std::u16string name = base != nullptr ? base : u"";
      name += u".";
      for (char c : std::to_string(k)) {
        name += char16_t(c);
      }
      copy->SetName(name.c_str());
      copy->SetModified(true);
      // A refused copy is recorded as null instead of being left out, since a missing entry would
      // shift every later index in Run::Copy.
      run.copies.push_back(current->InsertPatch(current->GetPatchCount(), copy) >= 0 ? copy : nullptr);
    }
    // Waits until all patches of copy k are in, because a group may join vertices of different
    // patches. No gap is passed: the pairs were chosen between copies 1 and 2, and later copies
    // follow them without a new distance test.
    if (seams && k >= 2) {
      run.Weld(k - 1, k, nullptr);
    }
  }
  if (seams) {
    const float gap = float(m_seamGap);
    // Closes a ring: four copies turned by 90 degrees bring the fourth up to the first. In an open
    // row the ends are farther apart than the gap, so nothing is joined.
    run.Weld(run.count, 1, &gap);
  }
  return current;
}

// ---- parameters

S3DMatrix S3DArrayMeshController::GetMatrixParameter(uint32_t index) {
  if (index == rowRotation) {
    return m_rotation;
  }
  S3DMatrix identity;
  return identity.SetIdentity();
}

S3DVector S3DArrayMeshController::GetVectorParameter(uint32_t index) {
  switch (index) {
    case rowPosition: return m_position;
    case rowZoom: return m_zoom;
    case rowMoveDelta: return m_moveDelta;
    case rowRotCenter: return m_rotCenter;
    case rowZoomDelta: return m_zoomDelta;
    default: return {0.0, 0.0, 0.0};
  }
}

double S3DArrayMeshController::GetScalarParameter(uint32_t index) {
  return index == rowRotAngle ? m_rotAngle : index == rowSeamGap ? m_seamGap : 0.0;
}

int32_t S3DArrayMeshController::GetIntegerParameter(uint32_t index) {
  return index == rowArrayCount ? m_nArrayCount : 0;
}

bool S3DArrayMeshController::GetBooleanParameter(uint32_t index) {
  return index == rowKeepOriginal ? m_bKeepOriginal : index == rowSeamFlag && m_bSeamFlag;
}

const char16_t* S3DArrayMeshController::GetCommandParameter(uint32_t index) {
  // The range test keeps an index outside the three names from reading past the table.
  return index == rowRotAxis && m_nRotAxis >= 0 && m_nRotAxis < 3 ? kAxisNames[m_nRotAxis] : nullptr;
}

void S3DArrayMeshController::SetMatrixParameter(uint32_t index, const S3DMatrix& value) {
  if (index == rowRotation) {
    m_rotation = value;
  }
}

void S3DArrayMeshController::SetVectorParameter(uint32_t index, const S3DVector& value) {
  switch (index) {
    case rowPosition: m_position = value; return;
    case rowZoom: m_zoom = value; return;
    case rowMoveDelta: m_moveDelta = value; return;
    case rowRotCenter: m_rotCenter = value; return;
    case rowZoomDelta: m_zoomDelta = value; return;
    default: return;
  }
}

void S3DArrayMeshController::SetScalarParameter(uint32_t index, double value) {
  if (index == rowRotAngle) {
    m_rotAngle = value;
  } else if (index == rowSeamGap) {
    m_seamGap = value;
  }
}

void S3DArrayMeshController::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == rowArrayCount) {
    // Limited from above only. Zero and negative counts are stored as given and make ModifyMesh
    // return without a change; the vertex budget there may lower the count further.
    m_nArrayCount = std::min(value, SSystem::kMaxMeshArrayCount);
  }
}

void S3DArrayMeshController::SetBooleanParameter(uint32_t index, bool value) {
  if (index == rowKeepOriginal) {
    m_bKeepOriginal = value;
  } else if (index == rowSeamFlag) {
    m_bSeamFlag = value;
  }
}

void S3DArrayMeshController::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index == rowRotAxis) {
    ArraySupport::SelectName(kAxisNames, 3, text, m_nRotAxis);
  }
}

bool S3DArrayMeshController::GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) {
  return index == rowRotAxis ? ArraySupport::ListNames(kAxisNames, 3, names)
                             : MeshController::GetParameterEnumeration(index, names);
}

const char16_t* S3DArrayMeshController::GetCategoryName(uint32_t) { return u"複製配列"; }

}  // namespace ZorvikGL
