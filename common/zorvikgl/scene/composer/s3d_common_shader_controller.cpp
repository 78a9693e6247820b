// ZorvikGL::S3DCommonShaderController: the target class and the before-draw
// dispatch of the shader controllers.
#include "common/zorvikgl/scene/composer/s3d_common_shader_controller.h"

namespace ZorvikGL {

// Lets a "target_class" parameter choose the render class for which a subclass's shader work runs,
// and makes that choice before each draw. One table ties the parameter's texts to class numbers:
// setting looks a text up and stores its number, getting goes back from the number to the text,
// and enumerating lists the names in table order. The parameter's index is known only once
// AddTargetClassParameter has run; until then no index counts as the target. The before-draw hook
// then compares the stored number with the class being drawn and calls ApplyShader on a match.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DCommonShaderController, "ZorvikGL::S3DCommonShaderController",
                            S3DSceneComposer::Controller)

// "layered_item1" and "layered_item2" are the classes the item's own
// selector calls "layered1" and "layered2".
const S3DCommonShaderController::TargetClass
    S3DCommonShaderController::kTargetClasses[kTargetClassCount + 1] = {
        {u"allways", -1},       {u"backscape", 6},      {u"scape", 7},          {u"field", 8},
        {u"static_item1", 9},   {u"static_item2", 10},  {u"dynamic_item1", 11}, {u"dynamic_item2", 12},
        {u"dynamic_item3", 13}, {u"effect_item", 14},   {u"layered_space", 15}, {u"layered_item1", 16},
        {u"layered_item2", 17}, {u"effect1", 18},       {u"effect2", 19},       {nullptr, 0},
};

S3DCommonShaderController::S3DCommonShaderController(const char16_t* tag) : Controller(tag) {}

S3DCommonShaderController::~S3DCommonShaderController() = default;

// A null text gives −1 without a look at names. With duplicates the first row wins, since the
// search returns at its first match.
int S3DCommonShaderController::FindRowByName(const char16_t* const* names, const char16_t* text) {
  for (int i = 0; text != nullptr && names[i] != nullptr; ++i) {
    if (SSystem::SString::Compare(names[i], text) == 0) {
      return i;
    }
  }
  return -1;
}

// The index comes from the descriptor list, so it depends on how many rows were added before this
// one, and subclasses may get different indexes. Code must go through IsTargetIndex and not assume
// a fixed number.
void S3DCommonShaderController::AddTargetClassParameter() {
  m_nTargetIndex = AddParameterDescriptor(u"target_class", S3DSceneComposer::typeSelector, 0xD, u"対象クラス");
}

const char16_t* S3DCommonShaderController::GetCommandParameter(uint32_t index) {
  if (!IsTargetIndex(index)) {
    return Controller::GetCommandParameter(index);
  }
  for (unsigned i = 0; i < kTargetClassCount; ++i) {
    // The stored 32-bit class is widened with its sign, so −1 matches the 64-bit −1 of "allways".
    if (kTargetClasses[i].value == static_cast<int64_t>(m_nTargetClass)) {
      return kTargetClasses[i].name;
    }
  }
  return nullptr;
}

void S3DCommonShaderController::SetCommandParameter(uint32_t index, const char16_t* text) {
  // Other indexes are dropped here and not passed on to the base class, unlike in
  // GetCommandParameter.
  if (!IsTargetIndex(index)) {
    return;
  }
  const int row = FindRowByName(kTargetClasses, text);
  if (row >= 0) {
    // The row is not the class number: "field" is found at row 3, and the value stored is 8.
    m_nTargetClass = static_cast<int32_t>(kTargetClasses[row].value);
  }
}

bool S3DCommonShaderController::GetParameterEnumeration(uint32_t index,
                                                        SSystem::SObjectArray<SSystem::SString>& names) {
  if (!IsTargetIndex(index)) {
    return false;
  }
  // Counting to kTargetClassCount leaves out the closing null row, which has no name to offer.
  for (unsigned i = 0; i < kTargetClassCount; ++i) {
    names.Add(new SSystem::SString(kTargetClasses[i].name));
  }
  return true;
}

void S3DCommonShaderController::OnBeforeDraw(S3DScene* scene, int renderClass, S3DSceneComposer::ItemSerializer*,
                                             S3DRenderContextInterface* context, int, int) {
  // A null scene counts as not being a shadow pass, so ApplyShader can be called with a null scene
  // and must allow for it.
  if (m_bSkipShadowPass && scene != nullptr && scene->GetPassKind() == S3DScene::passShadowMap) {
    return;
  }
  // With a target of 9 only a draw in class 9 passes, and class 10 is left alone; −1 passes
  // whatever the class is.
  if (m_nTargetClass == -1 || m_nTargetClass == renderClass) {
    ApplyShader(scene, renderClass, context);
  }
}

}  // namespace ZorvikGL
