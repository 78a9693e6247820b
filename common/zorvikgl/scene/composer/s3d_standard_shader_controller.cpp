// ZorvikGL::S3DStandardShaderController: the shading switch of an item.
#include "common/zorvikgl/scene/composer/s3d_standard_shader_controller.h"

#include "common/zorvikgl/render3d/s3d_render_context_interface.h"

namespace ZorvikGL {

// Turns a shading name into a row of kShadings and that row into bits of the render context's
// shading flag. SetCommandParameter stores the row, GetCommandParameter gives back its name, and
// ApplyShader looks up its value at each call. Indexes other than the shading type's go to the
// base class.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DStandardShaderController, "ZorvikGL::S3DStandardShaderController",
                               &S3DCommonShaderController::m_RuntimeClass, &S3DStandardShaderController::CreateObject)

const S3DStandardShaderController::Shading S3DStandardShaderController::kShadings[kShadingCount + 1] = {
    {u"no_shade", 0}, {u"gouraud", 2}, {u"phong", 4}, {nullptr, 0}};

S3DStandardShaderController::S3DStandardShaderController() : S3DCommonShaderController(u"standard_shader") {
  SetFlags(flagDraw);
  // Must be added before the target class, so that the two land on rowShadingType (0) and
  // rowTargetClass (1).
  AddParameterDescriptor(u"shading_type", S3DSceneComposer::typeSelector, 0xD, u"シェーディング");
  AddTargetClassParameter();
}

S3DStandardShaderController::~S3DStandardShaderController() = default;

VKLObject* S3DStandardShaderController::CreateObject() { return new S3DStandardShaderController; }

const char16_t* S3DStandardShaderController::GetCommandParameter(uint32_t index) {
  if (index != rowShadingType) {
    return S3DCommonShaderController::GetCommandParameter(index);
  }
  return m_nShadingType >= 0 && m_nShadingType < static_cast<int32_t>(kShadingCount) ? kShadings[m_nShadingType].name
                                                                                      : nullptr;
}

void S3DStandardShaderController::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index != rowShadingType) {
    S3DCommonShaderController::SetCommandParameter(index, text);
    return;
  }
  const int row = FindRowByName(kShadings, text);
  // A negative row keeps the former type; ApplyShader indexes kShadings with the stored row
  // directly and relies on this.
  if (row >= 0) {
    m_nShadingType = row;
  }
}

bool S3DStandardShaderController::GetParameterEnumeration(uint32_t index,
                                                          SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowShadingType) {
    return S3DCommonShaderController::GetParameterEnumeration(index, names);
  }
  // Ends before the table's last row, whose name is null.
  for (unsigned i = 0; i < kShadingCount; ++i) {
    names.Add(new SSystem::SString(kShadings[i].name));
  }
  return true;
}

const char16_t* S3DStandardShaderController::GetCategoryName(uint32_t category) {
  return category == 0 ? u"標準シェーダー" : nullptr;
}

void S3DStandardShaderController::ApplyShader(S3DScene*, int, S3DRenderContextInterface* context) {
  if (context == nullptr) {
    return;
  }
  const uint64_t value = kShadings[m_nShadingType].value;
  // Phong is row 2 with value 4, so a flag of 0x302 becomes 0x304. Bits 8 to 31 of a table value
  // are dropped; bits from 32 up would be added to the flag's own, but the present rows have none.
  const uint64_t flag = (context->GetShadingFlag() & ~uint64_t{0xFF}) | (value & 0xFF) | (value & ~uint64_t{0xFFFFFFFF});
  context->SetShadingFlag(flag);
}

}  // namespace ZorvikGL
