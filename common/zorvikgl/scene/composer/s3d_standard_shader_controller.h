// ZorvikGL::S3DStandardShaderController: the controller of tag
// "standard_shader". It switches its item between no shading ("no_shade"),
// Gouraud ("gouraud") and Phong ("phong", the default) shading by rewriting
// the low byte of the render context's shading flag (0, 2 or 4), keeping
// every higher bit.
#pragma once

#include <cstdint>

#include "common/zorvikgl/scene/composer/s3d_common_shader_controller.h"

namespace ZorvikGL {

class ZORVIK_API S3DStandardShaderController : public S3DCommonShaderController {
  VKL_DECLARE_RUNTIME_CLASS(S3DStandardShaderController, S3DCommonShaderController)

 public:
  enum : uint32_t { rowShadingType = 0, rowTargetClass = 1 };
  struct Shading {
    const char16_t* name;
    uint64_t value;
  };
  static constexpr unsigned kShadingCount = 3;
  static const Shading kShadings[kShadingCount + 1];

  S3DStandardShaderController();
  ~S3DStandardShaderController() override;
  // The creation function of the "standard_shader" tag.
  static VKLObject* CreateObject();

  int32_t GetShadingType() const { return m_nShadingType; }

  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  const char16_t* GetCategoryName(uint32_t category) override;
  void ApplyShader(S3DScene* scene, int renderClass, S3DRenderContextInterface* context) override;

 private:
  int32_t m_nShadingType = 2;
};

}  // namespace ZorvikGL
