// ZorvikGL::S3DModelRefMeshController: the generator of tag
// "ref_model_mesh". It copies one named mesh of a model asset of the item's
// document (the primitive lists of that name in the model's source model
// when it has one) into a chosen vertex buffer of the item: positions
// turned and scaled by M = rotation × zoom and moved by the offset, normals
// turned by the rotation alone (not renormalised), texture coordinates and
// colours copied when the list holds one per vertex (else zeros and
// white), indices copied. Bone weights, morph targets and materials stay
// behind: the slot's material applies.
//
// The model and its lists are borrowed; they are looked up again whenever a
// name changes and whenever references are resolved with bit 1. A list
// whose positions or normals lie outside the model's shared arrays, or one
// of whose indices reaches past its vertex count, is skipped.
#pragma once

#include <cstdint>

#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_mesh_controller.h"

namespace ZorvikGL {

class S3DModelBuffer;
class S3DVertexBufferInterface;

class ZORVIK_API S3DModelRefMeshController : public S3DMeshBufferItemSerializer::MeshController {
  VKL_DECLARE_RUNTIME_CLASS(S3DModelRefMeshController, S3DMeshBufferItemSerializer::MeshController)

 public:
  using S3DSceneComposer::Controller::operator new;
  using S3DSceneComposer::Controller::operator delete;

  enum : uint32_t { rowRefModel = 0, rowRefMesh, rowOutBuffer, rowRotate, rowZoom, rowPosition };

  S3DModelRefMeshController();
  ~S3DModelRefMeshController() override;
  // The creation function of the "ref_model_mesh" tag.
  static VKLObject* CreateObject();

  S3DModelBuffer* GetResolvedModel() const { return m_pModel; }
  bool IsMeshResolved() const { return m_bMeshResolved; }
  uint32_t GetFirstList() const { return m_nFirstList; }
  uint32_t GetListCount() const { return m_nListCount; }

  // Looks the model and the mesh up again in the document of the owning
  // item.
  void Resolve();
  // Appends the resolved lists to buffer: the number of lists added.
  uint32_t Build(S3DVertexBufferInterface* buffer) const;

  // ---- parameters
  S3DMatrix GetMatrixParameter(uint32_t index) override;
  S3DVector GetVectorParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetMatrixParameter(uint32_t index, const S3DMatrix& value) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  // A name that differs from the stored one is stored and resolved.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  // The document's model assets, and the mesh names of the resolved model
  // (of its source when it has one).
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // The base's; with bit 1 of flags Resolve runs and bit 1 is set.
  uint32_t ResolveReferences(S3DSceneComposer::Composition* composition, ItemSerializer* item,
                             uint32_t flags) override;

  // ---- generator: Build on buffers["out_buffer"]
  void BuildMesh(void* context, ItemSerializer* item, S3DVertexBufferInterface* const* buffers,
                 uint32_t count) override;
  void UpdateMesh(void* context, ItemSerializer* item, S3DVertexBufferInterface* const* buffers,
                  uint32_t count) override;

 private:
  void UpdateTransformation();
  // Copies list first + k; false when it is skipped.
  bool CopyList(S3DVertexBufferInterface* buffer, uint32_t list) const;

  SSystem::SString m_strModel;
  SSystem::SString m_strMesh;
  int32_t m_nOutBuffer = 0;
  S3DFloatMatrix m_rotation{};
  float m_zoom[3] = {1.0f, 1.0f, 1.0f};
  float m_position[3] = {0.0f, 0.0f, 0.0f};
  S3DFloatMatrix m_transformation{};
  S3DModelBuffer* m_pModel = nullptr;
  bool m_bMeshResolved = false;
  uint32_t m_nFirstList = 0;
  uint32_t m_nListCount = 0;
};

}  // namespace ZorvikGL
