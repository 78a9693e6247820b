// ZorvikGL::S3DCommonShaderController: the base of the controllers that
// change how their item is shaded. Right before the item draws (controller
// flag 8) it decides whether it applies: not while the scene draws its
// shadow map (unless a subclass clears that skip), and only in the render
// class its "target_class" names ("allways": every class). Then the
// subclass's ApplyShader acts on the render context. Nothing is undone
// after the draw.
#pragma once

#include <cstdint>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"

namespace ZorvikGL {

class ZORVIK_API S3DCommonShaderController : public S3DSceneComposer::Controller {
  VKL_DECLARE_RUNTIME_CLASS(S3DCommonShaderController, S3DSceneComposer::Controller)

 public:
  // A name of "target_class" and the render class it stands for.
  struct TargetClass {
    const char16_t* name;
    int64_t value;
  };
  static constexpr unsigned kTargetClassCount = 15;
  // "allways" (−1), then the drawn classes 6 to 19, ended by a null name.
  static const TargetClass kTargetClasses[kTargetClassCount + 1];

  explicit S3DCommonShaderController(const char16_t* tag);
  ~S3DCommonShaderController() override;

  int32_t GetTargetClass() const { return m_nTargetClass; }
  bool SkipsShadowPass() const { return m_bSkipShadowPass; }

  // For the target index: the name of the stored class (null when none
  // has it).
  const char16_t* GetCommandParameter(uint32_t index) override;
  // For the target index: exactly a table name; another text leaves the
  // target as it was.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;

  void OnBeforeDraw(S3DScene* scene, int renderClass, S3DSceneComposer::ItemSerializer* item,
                    S3DRenderContextInterface* context, int a, int b) override;
  // The subclass's work on context, called only when the controller applies.
  virtual void ApplyShader(S3DScene* scene, int renderClass, S3DRenderContextInterface* context) = 0;

  // Looks text up among rows (ended by a null name) exactly; its index or −1.
  template <typename Row>
  static int FindRowByName(const Row* rows, const char16_t* text);
  // The same over names ended by a null one.
  static int FindRowByName(const char16_t* const* names, const char16_t* text);

 protected:
  // Appends the "target_class" row; each subclass constructor calls it once,
  // after its own first rows.
  void AddTargetClassParameter();
  bool IsTargetIndex(uint32_t index) const {
    return m_nTargetIndex >= 0 && index == static_cast<uint32_t>(m_nTargetIndex);
  }
  void SetSkipShadowPass(bool skip) { m_bSkipShadowPass = skip; }

 private:
  bool m_bSkipShadowPass = true;
  int32_t m_nTargetIndex = -1;
  int32_t m_nTargetClass = -1;
};

template <typename Row>
int S3DCommonShaderController::FindRowByName(const Row* rows, const char16_t* text) {
  for (int i = 0; text != nullptr && rows[i].name != nullptr; ++i) {
    if (SSystem::SString::Compare(rows[i].name, text) == 0) {
      return i;
    }
  }
  return -1;
}

}  // namespace ZorvikGL
