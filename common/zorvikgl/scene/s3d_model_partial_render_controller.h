// ZorvikGL::S3DModelPartialRenderController: the controller of tag
// "partial_renderer". On a model item it moves the meshes whose materials
// carry any of four chosen surface flags into another render class
// ("effect_item" by default): the item asks to be drawn in that class too,
// and there only those meshes are selected; in every other pass they are
// excluded. Around each drawing it sets the model item's exclusion and
// selection words and restores them afterwards.
//
// No lock of its own: the hooks run inside the item's drawing.
#pragma once

#include <cstdint>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"

namespace ZorvikGL {

class ZORVIK_API S3DModelPartialRenderController : public S3DSceneComposer::Controller {
  VKL_DECLARE_RUNTIME_CLASS(S3DModelPartialRenderController, S3DSceneComposer::Controller)

 public:
  enum : uint32_t { rowRenderClass = 0, rowRenderPriority = 1, rowFirstFlag = 2, kFlagRows = 4, kRowCount = 6 };
  struct FlagName {
    const char16_t* name;
    uint64_t mask;
  };
  // The selector's values in list order ("no_zbuffer" is listed twice).
  static const FlagName kFlagNames[13];

  S3DModelPartialRenderController();
  ~S3DModelPartialRenderController() override;
  // The creation function of the "partial_renderer" tag.
  static VKLObject* CreateObject();

  int32_t GetRenderClass() const { return m_nRenderClass; }
  uint64_t GetFlagMask(uint32_t k) const { return k < kFlagRows ? m_masks[k] : 0; }

  int32_t GetIntegerParameter(uint32_t index) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  // Unknown names keep the value; a render class also sets the request word.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // In the controller's class only the flagged meshes are drawn; in the
  // others they are left out.
  void OnBeforeDraw(S3DScene* scene, int renderClass, S3DSceneComposer::ItemSerializer* item,
                    S3DRenderContextInterface* context, int a, int b) override;
  // The item's two words as they were before the drawing.
  void OnAfterDraw(S3DScene* scene, int renderClass, S3DSceneComposer::ItemSerializer* item,
                   S3DRenderContextInterface* context, int a, int b) override;

 private:
  int32_t m_nRenderClass = S3DScene::classEffectItem;
  int32_t m_nRenderPriority = 5;
  uint64_t m_masks[kFlagRows] = {};
  uint32_t m_savedExclusion[2] = {};
  uint32_t m_savedSelection[2] = {};
};

}  // namespace ZorvikGL
