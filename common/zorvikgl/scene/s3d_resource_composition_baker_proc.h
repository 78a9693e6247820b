// ZorvikGL::S3DResourceCompositionBakerProc: the resource procedure of tag
// "comp_baker". It makes a live instance of a composition of its document
// (or of a document it imports), bakes it into a model through
// S3DCompositionExporter with the transformation and the merge and bone
// options of its parameters, and delivers the model.
//
// A first attempt is strict: a material or texture that an item names but
// that is not loaded fails it, and the procedure asks to be run again
// (resultNotReady); later attempts accept what is missing. The count of
// failed attempts is the only state kept between runs and returns to 0
// after every success, so the next run is strict again. A composition the
// export refuses outright (past the frame or bone caps) fails (resultFailed):
// running it again could never succeed.
//
// No lock: it runs, and its parameters change, on the thread that calls
// the asset store.
#pragma once

#include <cstdint>

#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_procedure.h"
#include "common/zorvikgl/scene/s3d_composition_exporter.h"

namespace ZorvikGL {

class ZORVIK_API S3DResourceCompositionBakerProc : public S3DSceneComposer::ResourceProcedure,
                                                   public S3DSceneComposer::Controller {
  VKL_DECLARE_RUNTIME_CLASS(S3DResourceCompositionBakerProc, S3DSceneComposer::ResourceProcedure,
                            S3DSceneComposer::Controller)

 public:
  using S3DSceneComposer::ResourceProcedure::operator new;
  using S3DSceneComposer::ResourceProcedure::operator delete;
  using S3DSceneComposer::Controller::ReadXML;
  using S3DSceneComposer::Controller::WriteXML;

  enum : uint32_t {
    rowComposition = 0,
    rowRotation,
    rowZoom,
    rowCenter,
    rowAllItems,
    rowAllSpaces,
    rowOptimizeBone,
    rowWithoutBone,
    rowMergeByMaterialId,
    rowMergeMesh,
    rowMergeByMeshId,
    rowMergeMaterial,
    rowAnimationTrack,
  };
  static constexpr uint32_t kRowCount = 13;

  S3DResourceCompositionBakerProc();
  ~S3DResourceCompositionBakerProc() override;
  static VKLObject* CreateObject();

  // ---- the procedure
  void SetComposer(S3DSceneComposer* composer) override;
  S3DSceneComposer* GetComposer() const { return m_pComposer; }
  int ReadXML(SSystem::SXMLDocument& options) override;
  int WriteXML(SSystem::SXMLDocument& options) override;
  // resultFailed without a document, for an id that names no composition,
  // a composition that cannot be made or one the export refuses;
  // resultNotReady (counted) when the export failed; else the model.
  int Execute(VKLObject** object, S3DSceneComposer::ResourceAssets* store) override;

  // The options a run hands to the export.
  S3DCompositionExporter::EXPORT_PARAMETER GetExportOptions() const;
  int32_t GetFailedAttempts() const { return m_nFailedAttempts; }

  // ---- parameters
  S3DMatrix GetMatrixParameter(uint32_t index) override;
  S3DVector GetVectorParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetMatrixParameter(uint32_t index, const S3DMatrix& value) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  // "ref_composition": the composition ids of the document and of the
  // documents it imports (none without a document); true.
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;

 private:
  // The field of boolean row index, or null.
  bool* BooleanField(uint32_t index);

  S3DSceneComposer* m_pComposer = nullptr;
  SSystem::SString m_strComposition;
  S3DMatrix m_matRotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
  S3DVector m_vZoom{1.0, 1.0, 1.0};
  S3DVector m_vCenter{0.0, 0.0, 0.0};
  int32_t m_nFailedAttempts = 0;
  bool m_flagAllItems = false;
  bool m_flagAllSpaces = false;
  bool m_flagOptimizeBone = true;
  bool m_flagWithoutBone = false;
  bool m_flagMergeByMaterialId = true;
  bool m_flagMergeMesh = true;
  bool m_flagMergeByMeshId = true;
  bool m_flagMergeMaterial = false;
  bool m_flagAnimationTrack = false;
};

}  // namespace ZorvikGL
