// ZorvikGL::S3DMirrorMeshController: the modifier of tag "mesh_mirror". It
// appends a mirrored copy of every patch (reflected in the plane through the
// base position across one axis, faces turned so they face outwards), welds
// the vertices within seam_gap of their mirror image to it at their
// midpoint, and makes the copy's left/right weight maps follow the mirror by
// their names: a map whose mirrored name exists is paired with it and the
// copy swaps their weights; otherwise the mirrored map is made, with the
// mirrored bone binding.
#pragma once

#include <cstdint>
#include <string>

#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_mesh_controller.h"

namespace ZorvikGL {

class ZORVIK_API S3DMirrorMeshController : public S3DMeshEditorSerializer::MeshController {
  VKL_DECLARE_RUNTIME_CLASS(S3DMirrorMeshController, S3DMeshEditorSerializer::MeshController)

 public:
  using S3DSceneComposer::Controller::operator new;
  using S3DSceneComposer::Controller::operator delete;

  enum : uint32_t {
    rowBasePosition = 0, rowMirrorAxis, rowSeamFlag, rowSeamGap, rowMirrorWeight, rowWeightNameRule,
    rowWeightRightName, rowWeightLeftName
  };
  enum NameRule : int32_t { ruleInclusive = 0, ruleMatchLead, ruleMatchEnd };
  static const char16_t* const kAxisNames[3];
  static const char16_t* const kRuleNames[3];

  S3DMirrorMeshController();
  ~S3DMirrorMeshController() override;
  // The creation function of the "mesh_mirror" tag.
  static VKLObject* CreateObject();

  // The mirrored name of name under the rule (right and left names given).
  static std::u16string MirrorName(const std::u16string& name, int32_t rule, const std::u16string& right,
                                   const std::u16string& left);

  S3DMeshEditor* ModifyMesh(S3DMeshEditor* current, S3DMeshEditor* edited) override;

  // ---- parameters
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // The weight-name rows are kept only while weights are mirrored.
  bool IsParameterValidation(uint32_t index) override;
  const char16_t* GetCategoryName(uint32_t category) override;

 private:
  struct Mirror;
  struct MapPair {
    uint32_t a, b;
  };
  // Pairs the maps present at the start with their mirrored names, making
  // the missing ones; the pairs whose weights a copy swaps.
  void MirrorWeightMaps(S3DMeshEditor& mesh, const Mirror& mirror, SSystem::SArray<MapPair>& pairs);
  void MirrorPatch(S3DMeshEditor& mesh, S3DMeshEditor::Patch& source, const Mirror& mirror,
                   const SSystem::SArray<MapPair>& pairs);

  S3DVector m_basePosition{0.0, 0.0, 0.0};
  int32_t m_nAxis = 0;
  bool m_bSeamFlag = true;
  double m_seamGap = 0.0;
  bool m_bMirrorWeight = true;
  int32_t m_nNameRule = ruleInclusive;
  SSystem::SString m_strRightName;
  SSystem::SString m_strLeftName;
};

}  // namespace ZorvikGL
