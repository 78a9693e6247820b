// ZorvikGL::S3DResourceCompositionBakerProc: rows, options and the run.
#include "common/zorvikgl/scene/s3d_resource_composition_baker_proc.h"

#include <memory>

#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"

namespace ZorvikGL {

// Turns a composition into a model on request: Execute looks the composition up in the composer,
// makes a temporary instance of it, and hands that to the exporter with the options
// GetExportOptions derives from the parameters. SetComposer therefore has to come before a run.
// The outcome feeds back through m_nFailedAttempts, which GetExportOptions reads to decide whether
// the next run is strict. The parameter accessors work on the same fields, with the boolean rows
// all going through BooleanField.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DResourceCompositionBakerProc, "ZorvikGL::S3DResourceCompositionBakerProc",
                               &S3DSceneComposer::ResourceProcedure::m_RuntimeClass,
                               &S3DResourceCompositionBakerProc::CreateObject)

namespace {

using Exporter = S3DCompositionExporter;
constexpr uint32_t attrConstant = S3DSceneComposer::attrConstant;

}  // namespace

S3DResourceCompositionBakerProc::S3DResourceCompositionBakerProc() : Controller(u"comp_baker") {
  // The descriptors follow the order of the row enum, which the accessors use as index; moving one
  // without its enumerator would tie its name to another field. This row is the one
  // GetParameterEnumeration supplies with names.
  AddParameterDescriptor(u"ref_composition", S3DSceneComposer::typeSelector,
                         attrConstant | S3DSceneComposer::attrStringEnumeration, u"参照コンポジション");
  AddParameterDescriptor(u"rotation", S3DSceneComposer::typeRotation, attrConstant, u"回転");
  AddParameterDescriptor(u"zoom", S3DSceneComposer::typeZoom, attrConstant, u"拡大率");
  AddParameterDescriptor(u"center", S3DSceneComposer::typePosition, attrConstant, u"中心点",
                         u"モデルの原点にしたい座標を指定します");
  AddParameterDescriptor(u"all_items", S3DSceneComposer::typeBoolean, attrConstant, u"不可視アイテムを含む",
                         u"不可視アイテムもモデル化の対象とします");
  AddParameterDescriptor(u"all_spaces", S3DSceneComposer::typeBoolean, attrConstant, u"不可視空間を含む",
                         u"不可視空間もモデル化の対象とします");
  AddParameterDescriptor(u"optimize_bone", S3DSceneComposer::typeBoolean, attrConstant, u"ボーン最適化",
                         u"ボーンを GPU 用に最適化します");
  AddParameterDescriptor(u"without_bone", S3DSceneComposer::typeBoolean, attrConstant, u"ボーン無効",
                         u"ボーンのないモデルデータとして出力します。\n"
                         u"※ボーン無効を指定しない場合、空間がボーンとして処理される為、ボーンのあるデータとなります。");
  AddParameterDescriptor(u"merge_by_material_id", S3DSceneComposer::typeBoolean, attrConstant, u"マテリアルIDで統合",
                         u"マテリアルIDの @ 記号以降が同一のマテリアルを統合します");
  AddParameterDescriptor(u"merge_mesh", S3DSceneComposer::typeBoolean, attrConstant, u"メッシュ単位の統合",
                         u"メッシュアイテム内の同一マテリアルの Patch を統合します");
  AddParameterDescriptor(u"merge_by_mesh_id", S3DSceneComposer::typeBoolean, attrConstant, u"メッシュIDで統合",
                         u"メッシュIDの @ 記号以降が同一のメッシュを統合します");
  AddParameterDescriptor(u"merge_material", S3DSceneComposer::typeBoolean, attrConstant, u"マテリアル毎にメッシュ統合",
                         u"同一マテリアルのメッシュを全て統合します");
  AddParameterDescriptor(u"animation_track", S3DSceneComposer::typeBoolean, attrConstant, u"アニメーショントラック");
}

S3DResourceCompositionBakerProc::~S3DResourceCompositionBakerProc() = default;

VKLObject* S3DResourceCompositionBakerProc::CreateObject() {
  // The class has two bases, so the cast settles that the object is handed out through its
  // ResourceProcedure side.
  return static_cast<S3DSceneComposer::ResourceProcedure*>(new S3DResourceCompositionBakerProc);
}

// The composer is borrowed: nothing here deletes it, and it has to stay valid for as long as
// Execute or the enumeration may use it.
void S3DResourceCompositionBakerProc::SetComposer(S3DSceneComposer* composer) { m_pComposer = composer; }

int S3DResourceCompositionBakerProc::ReadXML(SSystem::SXMLDocument& options) {
  ReadParameterElements(options);
  return 0;
}

int S3DResourceCompositionBakerProc::WriteXML(SSystem::SXMLDocument& options) {
  options.SetAttrString(u"proc_id", GetTag());
  // Earlier children are dropped first, so that writing into the same element again does not leave
  // the old parameters beside the new ones.
  options.m_arrayChildren.RemoveAll();
  WriteParameterElements(options);
  return 0;
}

Exporter::EXPORT_PARAMETER S3DResourceCompositionBakerProc::GetExportOptions() const {
  Exporter::EXPORT_PARAMETER options;
  // Strictness comes from the run history, not from a parameter. The animation row works in
  // reverse: exportDiscardPose is set while the track is off. With the default fields and no
  // failed attempt the flags are exportStrict, exportLimitBoneWeights, exportMergeByMaterialId,
  // exportMergeMeshGroups, exportMergeByMeshId and exportDiscardPose.
  options.flags = (m_nFailedAttempts == 0 ? uint32_t{Exporter::exportStrict} : 0) |
                  (m_flagAllItems ? Exporter::exportAllItems : 0) | (m_flagAllSpaces ? Exporter::exportAllSpaces : 0) |
                  (m_flagOptimizeBone ? Exporter::exportLimitBoneWeights : 0) |
                  (m_flagMergeByMaterialId ? Exporter::exportMergeByMaterialId : 0) |
                  (m_flagMergeMesh ? Exporter::exportMergeMeshGroups : 0) |
                  (m_flagMergeByMeshId ? Exporter::exportMergeByMeshId : 0) |
                  (m_flagMergeMaterial ? Exporter::exportMergeByMaterial : 0) |
                  (m_flagWithoutBone ? Exporter::exportWithoutBones : 0) |
                  (m_flagAnimationTrack ? 0 : Exporter::exportDiscardPose);
  options.compositionId = m_strComposition.GetString();
  // The zoom becomes a diagonal matrix combined with the rotation, and the negated centre goes
  // through the result, because the translation is meant to act on points already transformed.
  // With no rotation, a zoom of 2 and the centre (1, 0, 0), the translation is (-2, 0, 0): the
  // centre is scaled to (2, 0, 0) and lands on the origin.
  const S3DMatrix zoom{m_vZoom.x, 0, 0, 0, m_vZoom.y, 0, 0, 0, m_vZoom.z};
  m_matRotation.Multiply(options.matrix, zoom);
  options.matrix.TransformVector(options.translation, S3DVector{-m_vCenter.x, -m_vCenter.y, -m_vCenter.z});
  return options;
}

int S3DResourceCompositionBakerProc::Execute(VKLObject** object, S3DSceneComposer::ResourceAssets*) {
  if (m_pComposer == nullptr) {
    return resultFailed;
  }
  S3DSceneComposer::CompositionInfo* info = m_pComposer->FindComposition(m_strComposition.GetString(), true);
  if (info == nullptr) {
    return resultFailed;
  }
  // The instance belongs to this run alone and is destroyed on every way out.
  std::unique_ptr<S3DSceneComposer::Composition> composition(m_pComposer->CreateComposition(info, nullptr, false));
  if (composition == nullptr) {
    return resultFailed;
  }
  // Taken before the export, so the strict flag reflects the failures of earlier runs and not the
  // result of this one.
  const Exporter::EXPORT_PARAMETER options = GetExportOptions();
  auto model = std::make_unique<S3DModelBuffer>();
  const int result = Exporter::ExportModel(model.get(), composition.get(), composition.get(), &options);
  // A refusal leaves the failure count alone, so it does not loosen the next run.
  if (result == Exporter::resultRefused) {
    return resultFailed;
  }
  // Any other failure is counted: after the first, the count is 1, exportStrict is dropped, and
  // the repeated run tolerates missing assets. If that run fails too, it again answers
  // resultNotReady.
  if (result != Exporter::resultDone) {
    ++m_nFailedAttempts;
    return resultNotReady;
  }
  m_nFailedAttempts = 0;
  // release() passes ownership of the model to the caller. Without an object pointer the model is
  // destroyed on return, yet the run still counts as done.
  if (object != nullptr) {
    // The first of the model's two engine bases stands for it.
    *object = static_cast<S3DRenderBufferInterface*>(model.release());
  }
  return resultDone;
}

// ---- parameters

bool* S3DResourceCompositionBakerProc::BooleanField(uint32_t index) {
  // The one place that ties boolean rows to fields, for reading and writing alike. A new boolean
  // row needs a case here; without it the getter answers false and the setter drops the value.
  switch (index) {
    case rowAllItems: return &m_flagAllItems;
    case rowAllSpaces: return &m_flagAllSpaces;
    case rowOptimizeBone: return &m_flagOptimizeBone;
    case rowWithoutBone: return &m_flagWithoutBone;
    case rowMergeByMaterialId: return &m_flagMergeByMaterialId;
    case rowMergeMesh: return &m_flagMergeMesh;
    case rowMergeByMeshId: return &m_flagMergeByMeshId;
    case rowMergeMaterial: return &m_flagMergeMaterial;
    case rowAnimationTrack: return &m_flagAnimationTrack;
    default: return nullptr;
  }
}

S3DMatrix S3DResourceCompositionBakerProc::GetMatrixParameter(uint32_t index) {
  if (index == rowRotation) {
    return m_matRotation;
  }
  // Rows that are not matrices answer the identity, so a caller always gets a usable
  // transformation.
  S3DMatrix identity;
  return identity.SetIdentity();
}

S3DVector S3DResourceCompositionBakerProc::GetVectorParameter(uint32_t index) {
  return index == rowZoom ? m_vZoom : index == rowCenter ? m_vCenter : S3DVector{0.0, 0.0, 0.0};
}

bool S3DResourceCompositionBakerProc::GetBooleanParameter(uint32_t index) {
  const bool* field = BooleanField(index);
  return field != nullptr && *field;
}

const char16_t* S3DResourceCompositionBakerProc::GetCommandParameter(uint32_t index) {
  return index == rowComposition ? m_strComposition.GetString() : nullptr;
}

void S3DResourceCompositionBakerProc::SetMatrixParameter(uint32_t index, const S3DMatrix& value) {
  if (index == rowRotation) {
    m_matRotation = value;
  }
}

void S3DResourceCompositionBakerProc::SetVectorParameter(uint32_t index, const S3DVector& value) {
  if (index == rowZoom) {
    m_vZoom = value;
  } else if (index == rowCenter) {
    m_vCenter = value;
  }
}

void S3DResourceCompositionBakerProc::SetBooleanParameter(uint32_t index, bool value) {
  if (bool* field = BooleanField(index)) {
    *field = value;
  }
}

void S3DResourceCompositionBakerProc::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index == rowComposition) {
    // Null is stored as empty text, so clearing the selection and passing null come to the same.
    m_strComposition = text != nullptr ? text : u"";
  }
}

bool S3DResourceCompositionBakerProc::GetParameterEnumeration(uint32_t index,
                                                              SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowComposition) {
    return false;
  }
  // Without a composer the answer is still true with nothing added: the row does have an
  // enumeration, there is just no document to fill it from.
  if (m_pComposer != nullptr) {
    m_pComposer->ListCompositionIds(names, true);
  }
  return true;
}

}  // namespace ZorvikGL
