/*
 * Reflects a mesh in place across a plane and appends the reflected patches to it. ModifyMesh
 * turns the axis and base position into one Mirror value, lets MirrorWeightMaps pair or create
 * weight maps, then hands the source patches to MirrorPatch one at a time. The pair list links the
 * two steps and must be complete before the first patch is copied, because each copy swaps its
 * weights by it. The parameter methods address the settings by row index, and ModifyMesh reads
 * those settings when it runs.
 */
#include "common/zorvikgl/scene/s3d_mirror_mesh_controller.h"

#include <cmath>
#include <cstring>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"
#include "common/zorvikgl/scene/s3d_mesh_modifier_support.h"
#include "common/zorvikgl/scene/s4d_matrix.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DMirrorMeshController, "ZorvikGL::S3DMirrorMeshController",
                               &S3DMeshEditorSerializer::MeshController::m_RuntimeClass,
                               &S3DMirrorMeshController::CreateObject)

const char16_t* const S3DMirrorMeshController::kAxisNames[3] = {u"x", u"y", u"z"};
const char16_t* const S3DMirrorMeshController::kRuleNames[3] = {u"inclusive", u"match_lead", u"match_end"};

using MirrorSupport = S3DMeshModifierSupport;
using MirrorMeshPatch = S3DMeshEditor::Patch;

// The reflection P' = S·P + t, S the diagonal of signs.
struct S3DMirrorMeshController::Mirror {
  // Starts as the identity. ModifyMesh sets exactly one sign to -1, which makes it a reflection.
  float sign[3] = {1.0f, 1.0f, 1.0f};
  S3DFloatVector t{0.0f, 0.0f, 0.0f};

  S3DFloatVector Reflect(const S3DFloatVector& p) const {
    return {sign[0] * p.x + t.x, sign[1] * p.y + t.y, sign[2] * p.z + t.z};
  }
  // Normals are directions, so t is left out. Flipping signs keeps their length, so a unit normal
  // stays a unit normal.
  S3DFloatVector Turn(const S3DFloatVector& n) const { return {sign[0] * n.x, sign[1] * n.y, sign[2] * n.z}; }
};

// The rows are added in the order of the row enum, whose values the parameter methods compare with
// index. A new row has to go into both places at the same position.
S3DMirrorMeshController::S3DMirrorMeshController() : MeshController(u"mesh_mirror") {
  using C = S3DSceneComposer;
  const uint32_t selector = C::attrConstant | C::attrStringEnumeration | C::attrUIOnlyEnumeration;
  AddParameterDescriptor(u"base_position", C::typePosition, C::attrConstant, u"基準座標");
  AddParameterDescriptor(u"mirror_axis", C::typeSelector, selector, u"反転軸");
  AddParameterDescriptor(u"seam_flag", C::typeBoolean, C::attrConstant, u"近接頂点縮退");
  AddParameterDescriptor(u"seam_gap", C::typeScalar, C::attrUIScalarSlider, u"縮退許容距離");
  AddParameterDescriptor(u"mirror_weight", C::typeBoolean, C::attrConstant | C::attrDynamicValidation,
                         u"ウェイトマップ自動反転");
  AddParameterDescriptor(u"weight_name_rule", C::typeSelector, selector, u"反転名規則");
  AddParameterDescriptor(u"weight_right_name", C::typeCommand, C::attrConstant, u"ウェイト右側名");
  AddParameterDescriptor(u"weight_left_name", C::typeCommand, C::attrConstant, u"ウェイト左側名");
  m_strRightName = u"右";
  m_strLeftName = u"左";
}

S3DMirrorMeshController::~S3DMirrorMeshController() = default;

VKLObject* S3DMirrorMeshController::CreateObject() { return new S3DMirrorMeshController; }

// Only one occurrence is replaced, and the right name is tried before the left. With right "R" and
// left "L" under the inclusive rule, "armR" becomes "armL", while "L_R" becomes "L_L" because the
// "R" is found first. A name without either side, or an unknown rule, comes back unchanged, which
// MirrorWeightMaps takes as "has no counterpart".
std::u16string S3DMirrorMeshController::MirrorName(const std::u16string& name, int32_t rule,
                                                   const std::u16string& right, const std::u16string& left) {
  auto replaced = [&](size_t at, size_t length, const std::u16string& with) {
    std::u16string out = name;
    return out.replace(at, length, with);
  };
  // The size test comes first because the subtraction would wrap for a name shorter than s, and
  // compare throws when its start lies past the end.
  auto endsWith = [&](const std::u16string& s) {
    return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
  };
  switch (rule) {
    case ruleInclusive:
      if (size_t at = name.find(right); at != std::u16string::npos) {
        return replaced(at, right.size(), left);
      }
      if (size_t at = name.find(left); at != std::u16string::npos) {
        return replaced(at, left.size(), right);
      }
      return name;
    case ruleMatchLead:
      // compare clamps the length to the name, so a name shorter than the prefix is simply
      // unequal.
      if (name.compare(0, right.size(), right) == 0) {
        return replaced(0, right.size(), left);
      }
      if (name.compare(0, left.size(), left) == 0) {
        return replaced(0, left.size(), right);
      }
      return name;
    case ruleMatchEnd:
      if (endsWith(right)) {
        return replaced(name.size() - right.size(), right.size(), left);
      }
      if (endsWith(left)) {
        return replaced(name.size() - left.size(), left.size(), right);
      }
      return name;
    default: return name;
  }
}

namespace {

// Null becomes an empty string, since a std::u16string must not be built from a null pointer.
std::u16string MirrorText(const SSystem::SString& text) {
  const char16_t* s = text.GetString();
  return s != nullptr ? std::u16string(s) : std::u16string();
}

}  // namespace

void S3DMirrorMeshController::MirrorWeightMaps(S3DMeshEditor& mesh, const Mirror& mirror,
                                               SSystem::SArray<MapPair>& pairs) {
  auto* owner = vkl_cast<S3DMeshEditorSerializer>(GetOwner());
  // Without an owning item there is no placement to convert bindings with. The pair list stays
  // empty, and the copies keep their weights in the same maps as their sources.
  if (owner == nullptr) {
    return;
  }
  S3DMatrix rotation;
  S3DVector position;
  owner->GetTransformation(rotation, position);
  S4DMatrix global;
  global.SetTransform(MirrorSupport::ToFloat(rotation), MirrorSupport::ToFloat(position));
  S4DMatrix inverse;
  inverse.Inverse(global);
  const std::u16string right = MirrorText(m_strRightName);
  const std::u16string left = MirrorText(m_strLeftName);
  // Fixed before the loop, because the loop appends maps. Those new maps are not mirrored in turn.
  const uint32_t start = mesh.GetWeightMapCount();
  for (uint32_t v = 0; v < start; ++v) {
    const std::u16string name = MirrorText(mesh.GetWeightMapName(v));
    const std::u16string mirrored = MirrorName(name, m_nNameRule, right, left);
    if (mirrored == name) {
      continue;
    }
    int32_t found = -1;
    // The search uses the current count, not start, so a map made earlier in this loop is found
    // too and a name is not created twice.
    for (uint32_t i = 0; i < mesh.GetWeightMapCount() && found < 0; ++i) {
      if (MirrorText(mesh.GetWeightMapName(i)) == mirrored) {
        found = int32_t(i);
      }
    }
    if (found >= 0) {
      // Records an existing pair once, from its lower index. If maps 2 and 5 mirror each other, v
      // = 2 adds (2, 5) and v = 5 adds nothing; a second entry would swap the weights back. A
      // counterpart at or above start was made in this loop and was paired at that time.
      if (v < uint32_t(found) && uint32_t(found) < start) {
        pairs.Add({v, uint32_t(found)});
      }
      continue;
    }
    // The new map goes at the end, so n is its index and the indexes already in pairs stay valid.
    const uint32_t n = mesh.GetWeightMapCount();
    mesh.InsertWeightMap(n, mirrored.c_str());
    if (mesh.GetWeightMapCount() == n) {
      continue;  // the table is full
    }
    // Both references are taken after the insertion, so neither is held while the table changes.
    const S3DMeshEditor::WeightMapInfo& source = mesh.GetWeightMapInfo(v);
    S3DMeshEditor::WeightMapInfo& made = mesh.GetWeightMapInfo(n);
    made.flags = source.flags;
    std::memcpy(made.reserved, source.reserved, sizeof(made.reserved));
    S4DMatrix binding;
    std::memcpy(&binding, source.matrix, sizeof(binding));
    // The binding is combined with the owner's placement, mirrored in that space, and brought back
    // by inverse below.
    S4DMatrix w = global * binding;
    // S⁻¹·W3·S with S its own inverse, and the translation reflected.
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        // Only entries with exactly one index on the mirrored axis change sign. For axis x, m12,
        // m13, m21 and m31 flip while m11 keeps its value, so the determinant is unchanged and a
        // rotation stays a rotation.
        w.At(r, c) *= mirror.sign[r] * mirror.sign[c];
      }
    }
    const S3DFloatVector moved = mirror.Reflect({w.m14, w.m24, w.m34});
    w.m14 = moved.x;
    w.m24 = moved.y;
    w.m34 = moved.z;
    // Resets the bottom row, so the matrix stays affine before it is multiplied by inverse.
    w.m41 = w.m42 = w.m43 = 0.0f;
    w.m44 = 1.0f;
    const S4DMatrix result = inverse * w;
    std::memcpy(made.matrix, &result, sizeof(result));
    pairs.Add({v, n});
  }
}

// Copies the source, adds the copy to the mesh, then mirrors it vertex by vertex. The source
// changes as well: a vertex close enough to its own image is moved to the seam in both patches.
void S3DMirrorMeshController::MirrorPatch(S3DMeshEditor& mesh, MirrorMeshPatch& source, const Mirror& mirror,
                                          const SSystem::SArray<MapPair>& pairs) {
  auto* copy = new MirrorMeshPatch(&mesh.SeamSets());
  copy->Copy(source);
  std::u16string name = MirrorText(source.GetName());
  name += u"_mirror";
  copy->SetName(name.c_str());
  copy->SetModified(true);
  // The copy joins the mesh before the loop because Weld works on points of patches in that mesh.
  // If the insertion is refused, the source has not been touched yet.
  if (mesh.InsertPatch(mesh.GetPatchCount(), copy) < 0) {
    return;
  }
  const float gap = float(m_seamGap);
  const uint32_t vertices = copy->GetVertexCount();
  // The normal list may be shorter than the vertex list. Vertices past its end take a zero normal
  // for the arithmetic, and no normal is written for them.
  const uint32_t normals = std::min(vertices, copy->Normals().GetLength());
  for (uint32_t k = 0; k < vertices; ++k) {
    const S3DFloatVector p = MirrorSupport::ToFloat(source.Positions()[k]);
    const S3DFloatVector n = k < normals ? MirrorSupport::ToFloat(source.Normals()[k]) : S3DFloatVector{0, 0, 0};
    const S3DFloatVector pm = mirror.Reflect(p);
    const S3DFloatVector nm = mirror.Turn(n);
    // The distance runs from the vertex to its image, which is twice its distance from the plane.
    // With a gap of 0.1, a vertex 0.04 off the plane (0.08 apart) is welded and one 0.06 off (0.12
    // apart) is not. A gap of 0 still welds vertices lying exactly on the plane.
    if (m_bSeamFlag && std::sqrt(double(MirrorSupport::DistanceSquared(pm, p))) <= double(gap)) {
      const S3DFloatVector mid{(p.x + pm.x) * 0.5f, (p.y + pm.y) * 0.5f, (p.z + pm.z) * 0.5f};
      // Averaging removes the part of the normal along the mirror axis and shortens it, hence
      // Normalize: for axis x, (0.6, 0.8, 0) and (-0.6, 0.8, 0) average to (0, 0.8, 0), then
      // become (0, 1, 0).
      S3DFloatVector normal{(n.x + nm.x) * 0.5f, (n.y + nm.y) * 0.5f, (n.z + nm.z) * 0.5f};
      normal.Normalize();
      source.Positions()[k] = copy->Positions()[k] = MirrorSupport::ToVertex(mid);
      if (k < normals) {
        source.Normals()[k] = copy->Normals()[k] = MirrorSupport::ToVertex(normal);
      }
      source.MarkGeometryDirty();
      copy->MarkGeometryDirty();
      SSystem::SArray<S3DMeshEditor::PatchPoint> points;
      points.Add({&source, k});
      points.Add({copy, k});
      MirrorSupport::Weld(mesh, points);
    } else {
      copy->Positions()[k] = MirrorSupport::ToVertex(pm);
      if (k < normals) {
        copy->Normals()[k] = MirrorSupport::ToVertex(nm);
      }
    }
    for (const MapPair& pair : pairs) {
      float* weights = copy->Weights().GetData();
      if (pair.b < copy->GetWeightMapCount()) {
        // Weights are stored map after map, so with 100 vertices the weight of vertex 7 in map 2
        // is at 2 * 100 + 7 = 207. Only the copy is swapped; the source keeps its weights.
        std::swap(weights[pair.a * vertices + k], weights[pair.b * vertices + k]);
      }
    }
  }
  SSystem::SArray<int8_t>& faces = copy->FaceMap();
  SSystem::SArray<uint8_t>& shifters = copy->FaceShifter();
  for (uint32_t f = 0; f < faces.GetLength(); ++f) {
    // A reflection reverses the winding of the faces, so each face's sign is negated and the low
    // bit of its shifter toggled to turn it back outwards.
    faces[f] = int8_t(-faces[f]);
    if (f < shifters.GetLength()) {
      shifters[f] ^= 1;
    }
  }
  copy->MarkGeometryDirty();
}

// Changes current itself and returns the same pointer; the second mesh is not used. current must
// not be null.
S3DMeshEditor* S3DMirrorMeshController::ModifyMesh(S3DMeshEditor* current, S3DMeshEditor*) {
  Mirror mirror;
  // An axis outside 0 to 2 falls back to x, so there is one negative sign in all cases.
  const uint32_t axis = m_nAxis >= 0 && m_nAxis < 3 ? uint32_t(m_nAxis) : 0;
  mirror.sign[axis] = -1.0f;
  const S3DFloatVector base = MirrorSupport::ToFloat(m_basePosition);
  // t = base - S·base keeps the base position fixed. With axis x and base.x = 1, t.x is 1 + 1 = 2,
  // so x = 3 maps to -3 + 2 = -1, and x = 1 stays at 1.
  mirror.t = {base.x - mirror.sign[0] * base.x, base.y - mirror.sign[1] * base.y, base.z - mirror.sign[2] * base.z};
  SSystem::SArray<MapPair> pairs;
  if (m_bMirrorWeight) {
    MirrorWeightMaps(*current, mirror, pairs);
  }
  // Taken before any copy is appended; otherwise the loop would go on to mirror its own copies.
  const uint32_t count = current->GetPatchCount();
  uint64_t added = 0;
  for (uint32_t i = 0; i < count; ++i) {
    MirrorMeshPatch* source = current->GetPatch(i);
    if ((source->GetFlags() & 0x10) != 0) {
      continue;
    }
    added += source->GetVertexCount();
    // The patch that takes the total over the limit is not copied, nor is any patch after it, even
    // a smaller one. Copies made before that stay in the mesh.
    if (added > SSystem::kMaxMeshModifierAddedVertices) {
      break;
    }
    MirrorPatch(*current, *source, mirror, pairs);
  }
  current->SetUpdateNeeded();
  current->SetModified(true);
  return current;
}

// ---- parameters

S3DVector S3DMirrorMeshController::GetVectorParameter(uint32_t index) {
  return index == rowBasePosition ? m_basePosition : S3DVector{0.0, 0.0, 0.0};
}

double S3DMirrorMeshController::GetScalarParameter(uint32_t index) { return index == rowSeamGap ? m_seamGap : 0.0; }

bool S3DMirrorMeshController::GetBooleanParameter(uint32_t index) {
  // && binds tighter than ?:, so rows other than these two give false.
  return index == rowSeamFlag ? m_bSeamFlag : index == rowMirrorWeight && m_bMirrorWeight;
}

const char16_t* S3DMirrorMeshController::GetCommandParameter(uint32_t index) {
  switch (index) {
    case rowMirrorAxis: return m_nAxis >= 0 && m_nAxis < 3 ? kAxisNames[m_nAxis] : nullptr;
    case rowWeightNameRule: return m_nNameRule >= 0 && m_nNameRule < 3 ? kRuleNames[m_nNameRule] : nullptr;
    case rowWeightRightName: return m_strRightName.GetString();
    case rowWeightLeftName: return m_strLeftName.GetString();
    default: return nullptr;
  }
}

void S3DMirrorMeshController::SetVectorParameter(uint32_t index, const S3DVector& value) {
  if (index == rowBasePosition) {
    m_basePosition = value;
  }
}

void S3DMirrorMeshController::SetScalarParameter(uint32_t index, double value) {
  if (index == rowSeamGap) {
    m_seamGap = value;
  }
}

void S3DMirrorMeshController::SetBooleanParameter(uint32_t index, bool value) {
  if (index == rowSeamFlag) {
    m_bSeamFlag = value;
  } else if (index == rowMirrorWeight) {
    m_bMirrorWeight = value;
  }
}

// Selector rows keep their value on null or unknown text, because SelectName then writes nothing.
// The two name rows take null as an empty name.
void S3DMirrorMeshController::SetCommandParameter(uint32_t index, const char16_t* text) {
  switch (index) {
    case rowMirrorAxis: S3DMeshModifierSupport::SelectName(kAxisNames, 3, text, m_nAxis); return;
    case rowWeightNameRule: S3DMeshModifierSupport::SelectName(kRuleNames, 3, text, m_nNameRule); return;
    case rowWeightRightName: m_strRightName = text != nullptr ? text : u""; return;
    case rowWeightLeftName: m_strLeftName = text != nullptr ? text : u""; return;
    default: return;
  }
}

bool S3DMirrorMeshController::GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) {
  switch (index) {
    case rowMirrorAxis: return S3DMeshModifierSupport::ListNames(kAxisNames, 3, names);
    case rowWeightNameRule: return S3DMeshModifierSupport::ListNames(kRuleNames, 3, names);
    default: return MeshController::GetParameterEnumeration(index, names);
  }
}

bool S3DMirrorMeshController::IsParameterValidation(uint32_t index) {
  // Relies on the three weight-name rows being consecutive in the enum.
  if (index >= rowWeightNameRule && index <= rowWeightLeftName) {
    return m_bMirrorWeight;
  }
  return MeshController::IsParameterValidation(index);
}

const char16_t* S3DMirrorMeshController::GetCategoryName(uint32_t) { return u"鏡映反転"; }

}  // namespace ZorvikGL
