// ZorvikGL::S3DMeshModifierSupport: the single-precision geometry the
// modifiers of "mesh_editor" items share: 3 × 3 float matrices applied as
// A·P (rows dotted with P), the vertex count of a working mesh against the
// cap on what one modifier adds, and the welding of a list of points.
#pragma once

#include <algorithm>
#include <cstdint>

#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_parameter_property.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_object.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"

namespace ZorvikGL {

struct ZORVIK_API S3DMeshModifierSupport {
  using Vector3 = S3DMeshEditor::Patch::Vector3;

  static S3DFloatVector ToFloat(const S3DVector& v) { return {float(v.x), float(v.y), float(v.z)}; }
  static S3DFloatVector ToFloat(const Vector3& v) { return {v.x, v.y, v.z}; }
  static Vector3 ToVertex(const S3DFloatVector& v) { return {v.x, v.y, v.z}; }
  static S3DFloatMatrix ToFloat(const S3DMatrix& m);
  static S3DFloatMatrix Identity();
  // A·p, each row dotted with p in single precision.
  static S3DFloatVector Apply(const S3DFloatMatrix& a, const S3DFloatVector& p);
  // a × b.
  static S3DFloatMatrix Multiply(const S3DFloatMatrix& a, const S3DFloatMatrix& b);
  // m with column j multiplied by scale component j.
  static S3DFloatMatrix ScaleColumns(const S3DFloatMatrix& m, const S3DFloatVector& scale);
  static float DistanceSquared(const S3DFloatVector& a, const S3DFloatVector& b);
  // The vertices of every patch of mesh.
  static uint64_t CountVertices(const S3DMeshEditor& mesh);
  // Selects the value of that name in names (exact match); false, and
  // nothing changed, for another text.
  static bool SelectName(const char16_t* const* names, int32_t count, const char16_t* text, int32_t& value);
  static bool ListNames(const char16_t* const* names, int32_t count, SSystem::SObjectArray<SSystem::SString>& out);
  // The first weight map of mesh named name, or -1.
  static int32_t FindWeightMap(const S3DMeshEditor& mesh, const SSystem::SString& name);
  // The weight-map names of the edited mesh of owner when it is a
  // "mesh_editor" item, in map order; true also without one.
  static bool ListWeightMaps(S3DSceneComposer::ParameterProperty* owner,
                             SSystem::SObjectArray<SSystem::SString>& names);
  // Calls visit(Ci, Bi) for every patch index below both counts whose own
  // patch Bi is not flagged 0x10 and has Ci's vertex count.
  template <typename Visit>
  static void ForMatchingPatches(S3DMeshEditor& current, const S3DMeshEditor& own, Visit visit) {
    const uint32_t count = std::min(current.GetPatchCount(), own.GetPatchCount());
    for (uint32_t i = 0; i < count; ++i) {
      S3DMeshEditor::Patch* c = current.GetPatch(i);
      const S3DMeshEditor::Patch* b = own.GetPatch(i);
      if ((b->GetFlags() & 0x10) == 0 && b->GetVertexCount() == c->GetVertexCount()) {
        visit(*c, *b);
      }
    }
  }
  // A mesh kept by a modifier as a mesh set: read out as text or binary
  // (saved first when changed; binary: null asks for the size, 16 bytes
  // give the header, the exact size the set, any other size 0), and
  // written back (the mesh rebuilt from it).
  static const char16_t* GetMeshText(S3DMeshEditorObject& mesh);
  static uint32_t GetMeshBinary(S3DMeshEditorObject& mesh, void* buffer, uint32_t bytes);
  static void SetMeshText(S3DMeshEditorObject& mesh, const char16_t* text);
  static uint32_t SetMeshBinary(S3DMeshEditorObject& mesh, const void* data, uint32_t bytes);
  // What a modifier's own edit target asks of the owning "mesh_editor"
  // item: a rebuild, a slot's material, its placement (identity and zero
  // without such an owner).
  static void UpdateOwner(S3DSceneComposer::ParameterProperty* owner);
  static S3DMaterial* OwnerMaterial(S3DSceneComposer::ParameterProperty* owner, uint32_t slot);
  static void OwnerTransformation(S3DSceneComposer::ParameterProperty* owner, S3DMatrix& matrix,
                                  S3DVector& position);
  // Welds the points into one group (nothing for fewer than two).
  static void Weld(S3DMeshEditor& mesh, const SSystem::SArray<S3DMeshEditor::PatchPoint>& points);
};

}  // namespace ZorvikGL
