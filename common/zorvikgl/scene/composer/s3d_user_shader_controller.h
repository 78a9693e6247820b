// ZorvikGL::S3DUserShaderController: the controller of tag "user_shader".
// Its "shader_id" names a shader asset of the document; every uniform the
// shader declares becomes a further parameter (from index 2 on, after
// "target_class"), editable, animatable and saved like any other. Before
// each draw of its item in the target class it makes the render context
// use the device's program of that shader and passes the uniform values.
// The elapsed time since its creation feeds the "timer" uniforms.
#pragma once

#include <cstdint>

#include "common/system/s_string.h"
#include "common/zorvikgl/scene/composer/s3d_common_shader_controller.h"
#include "common/zorvikgl/scene/composer/s3d_user_shader_serializer.h"

namespace ZorvikGL {

class ZORVIK_API S3DUserShaderController : public S3DCommonShaderController, public S3DUserShaderSerializer {
  VKL_DECLARE_RUNTIME_CLASS(S3DUserShaderController, S3DCommonShaderController)

 public:
  enum : uint32_t { rowShaderId = 0, rowTargetClass = 1, kFirstUniformRow = 2 };

  S3DUserShaderController();
  ~S3DUserShaderController() override;
  // The creation function of the "user_shader" tag.
  static VKLObject* CreateObject();

  // The owning item's document, else the one the element was read from.
  S3DSceneComposer* GetDocument();
  // Rebuilds the uniform rows for the current shader id.
  void RebuildParameters(bool rebuild);

  S3DMatrix GetMatrixParameter(uint32_t index) override;
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override;
  void SetMatrixParameter(uint32_t index, const S3DMatrix& value) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  // "shader_id": a different text rebuilds the rows from scratch.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  const char16_t* GetCategoryName(uint32_t category) override;

  int ReadXML(S3DSceneComposer* document, S3DSceneComposer::Composition* composition,
              SSystem::SXMLDocument& element) override;
  // With bit 0 of flags the rows are rebuilt, values and sequencers kept by
  // parameter id.
  uint32_t ResolveReferences(S3DSceneComposer::Composition* composition, S3DSceneComposer::ItemSerializer* item,
                             uint32_t flags) override;
  void OnUpdate(S3DScene* context, S3DSceneComposer::ItemSerializer* item, uint32_t elapsedMs) override;
  void ApplyShader(S3DScene* scene, int renderClass, S3DRenderContextInterface* context) override;

 private:
  SSystem::SString m_strShaderId;
  S3DSceneComposer* m_pReadDocument = nullptr;
};

}  // namespace ZorvikGL
