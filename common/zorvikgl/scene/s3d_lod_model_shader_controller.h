// ZorvikGL::S3DLODModelShaderController: the controller of tag
// "lod_user_shader", the LOD instance renderer whose far instances are
// drawn with a shader of the document. The shader's uniforms become further
// parameters from index 10 on (after "shader_id", 9), editable, animatable
// and saved like any other; a rebinding keeps their values and sequencers
// by parameter id. The elapsed time of the per-frame updates feeds the
// shader's "timer" uniforms.
#pragma once

#include <cstdint>

#include "common/system/s_string.h"
#include "common/zorvikgl/scene/composer/s3d_user_shader_serializer.h"
#include "common/zorvikgl/scene/s3d_lod_model_instance_controller.h"

namespace ZorvikGL {

class ZORVIK_API S3DLODModelShaderController : public S3DLODModelInstanceController {
  VKL_DECLARE_RUNTIME_CLASS(S3DLODModelShaderController, S3DLODModelInstanceController)

 public:
  enum : uint32_t { rowShaderId = 9, kFirstShaderRow = 10 };

  S3DLODModelShaderController();
  ~S3DLODModelShaderController() override;
  // The creation function of the "lod_user_shader" tag.
  static VKLObject* CreateObject();

  const S3DUserShaderBinding& GetBinding() const { return m_binding; }
  const SSystem::SString& GetShaderID() const { return m_strShaderId; }
  // The shader's rows rebuilt for the current id; keep carries the values
  // of rows whose uniform is unchanged at its place.
  void BindShader(bool keep);

  S3DMatrix GetMatrixParameter(uint32_t index) override;
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override;
  void SetMatrixParameter(uint32_t index, const S3DMatrix& value) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  // "shader_id": a changed id rebinds, keeping the values it can.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  const char16_t* GetCategoryName(uint32_t category) override;
  // With bit 0: the LOD model reloaded, the shader bound again, values and
  // sequencers kept by parameter id.
  uint32_t ResolveReferences(S3DSceneComposer::Composition* composition, S3DSceneComposer::ItemSerializer* item,
                             uint32_t flags) override;
  void OnUpdate(S3DScene* context, S3DSceneComposer::ItemSerializer* item, uint32_t elapsedMs) override;
  // Between a push and a pop of the context's state, with the shader and
  // its values applied.
  int DrawLODInstances(S3DScene* scene, S3DRenderContextInterface* context, S3DVertexBufferInterface* model,
                       uint32_t excludeLow, uint32_t excludeHigh, int32_t first, int32_t end, uint32_t count,
                       const S4DMatrix* matrices, const S3DVertexColorPair* colours) override;

 private:
  S3DUserShaderBinding m_binding;
  SSystem::SString m_strShaderId;
};

}  // namespace ZorvikGL
