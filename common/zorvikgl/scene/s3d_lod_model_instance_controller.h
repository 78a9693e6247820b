// ZorvikGL::S3DLODModelInstanceController: the controller of tag
// "lod_instance_renderer". On an instancing item it splits each draw
// request by the distance of the instances from the eye: near instances
// stay in the request for the item's own model, far ones are drawn here
// with a second model of the document (the LOD model), scaled by
// "lod_scale" and optionally turned into billboards facing the eye about
// "billboard_top". In the band "lod_both_band" beyond "lod_distance" an
// instance is drawn by both.
//
// Distances are compared squared in single precision. The near and far
// lists are work arrays of the controller that keep their capacity, so a
// split allocates only while the instance count grows; the request points
// into the near arrays until the next call. The caller's arrays are never
// written: the billboard rewrite and its rotation codes ("billboard_rot_alpha",
// the turn about the vertical axis in the far copy's adder alpha) go into
// the far copies only.
//
// No lock of its own: it runs inside its item's drawing on the frame thread.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/s3d_instancing_draw_list.h"
#include "common/zorvikgl/scene/s3d_instancing_interfaces.h"

namespace ZorvikGL {

class ZORVIK_API S3DLODModelInstanceController : public S3DSceneComposer::Controller,
                                                 public S3DItemInstancingSerializer::MultiRenderer {
  VKL_DECLARE_RUNTIME_CLASS(S3DLODModelInstanceController, S3DSceneComposer::Controller,
                            S3DItemInstancingSerializer::MultiRenderer)

 public:
  using S3DSceneComposer::Controller::operator new;
  using S3DSceneComposer::Controller::operator delete;

  enum : uint32_t {
    rowModel = 0,
    rowScale = 1,
    rowDistance = 2,
    rowBothBand = 3,
    rowBillboard = 4,
    rowRotationAlpha = 5,
    rowTop = 6,
    rowFront = 7,
    rowDip = 8,
  };
  static constexpr uint32_t kRowCount = 9;

  S3DLODModelInstanceController() : S3DLODModelInstanceController(u"lod_instance_renderer") {}
  ~S3DLODModelInstanceController() override;
  // The creation function of the "lod_instance_renderer" tag.
  static VKLObject* CreateObject();

  S3DModelBuffer& GetLODModel() { return m_modelLOD; }
  const SSystem::SString& GetLODModelID() const { return m_strModel; }
  // Makes the LOD model an instance of the document's model of the id, or
  // empties it when there is none.
  void ReloadLODModel();

  // ---- parameters
  S3DVector GetVectorParameter(uint32_t index) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  double GetScalarParameter(uint32_t index) override;
  void SetScalarParameter(uint32_t index, double value) override;
  bool GetBooleanParameter(uint32_t index) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  // "lod_model": a changed id reloads the LOD model.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // Bit 0 reloads the LOD model first.
  uint32_t ResolveReferences(S3DSceneComposer::Composition* composition, S3DSceneComposer::ItemSerializer* item,
                             uint32_t flags) override;

  // ---- MultiRenderer
  // request: an S3DInstancingDrawList, rewritten to the near instances in
  // one range. Nonzero while near instances remain for the item.
  int RenderInstances(S3DScene* scene, S3DRenderContextInterface* context, S3DItemInstancingSerializer* serializer,
                      int pass, void* request) override;
  // The far instances drawn with the LOD model into context.
  virtual int DrawLODInstances(S3DScene* scene, S3DRenderContextInterface* context, S3DVertexBufferInterface* model,
                               uint32_t excludeLow, uint32_t excludeHigh, int32_t first, int32_t end, uint32_t count,
                               const S4DMatrix* matrices, const S3DVertexColorPair* colours);

  // The split of one request without drawing (RenderInstances draws the
  // far list it leaves): the far and near arrays of the instances of the
  // request's ranges seen from eye, for an item at matrix and position.
  // The far count.
  uint32_t SplitInstances(const S3DInstancingDrawList& request, const S3DMatrix& matrix, const S3DVector& position,
                          const S3DVector& eye);
  uint32_t GetFarCount() const { return m_arrayFarMatrices.GetLength(); }
  const S4DMatrix* GetFarMatrices() const { return m_arrayFarMatrices.GetData(); }
  const S3DVertexColorPair* GetFarColours() const { return m_arrayFarColours.GetData(); }
  uint32_t GetNearCount() const { return m_arrayNearMatrices.GetLength(); }

 protected:
  // tag: the element name of the derived controller.
  explicit S3DLODModelInstanceController(const char16_t* tag);
  // The owning item's composer document, or null.
  S3DSceneComposer* GetDocument() const;

 private:
  // The global transformation of the owning item (identity without one).
  void GetItemTransformation(S3DMatrix& matrix, S3DVector& position) const;
  void AppendNear(const S3DInstancingDrawList& request, uint32_t i);
  // The far copies scaled, or turned to face the eye.
  void RewriteFarInstances(const S3DMatrix& matrix, const S3DVector& position, const S3DVector& eye);

  SSystem::SString m_strModel;
  S3DModelBuffer m_modelLOD;
  S3DVector m_vScale{1.0, 1.0, 1.0};
  double m_dDistance = 100.0;
  double m_dBothBand = 0.0;
  bool m_flagBillboard = false;
  bool m_flagRotationAlpha = false;
  S3DVector m_vTop{0.0, -1.0, 0.0};
  S3DVector m_vFront{0.0, 0.0, -1.0};
  double m_dDip = 45.0;

  SSystem::SArray<S4DMatrix> m_arrayFarMatrices;
  SSystem::SArray<S3DVertexColorPair> m_arrayFarColours;
  SSystem::SArray<S4DMatrix> m_arrayNearMatrices;
  SSystem::SArray<S3DVertexColorPair> m_arrayNearColours;
  SSystem::SArray<S3DItemInstancingSerializer::DepthKey> m_arrayNearKeys;
};

}  // namespace ZorvikGL
