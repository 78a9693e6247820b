// ZorvikGL::S3DShadowDepthFuncController: the controller of tag
// "depth_func". Right before its item draws it sets the depth-test function
// of the current render pass ("main_depth", "shadow_depth",
// "environment_depth", "multi_pass_depth"; optional feature 4 of the render
// context; "default" leaves the context alone). For an instancing item,
// with a "transparent_depth" other than "default", it draws the translucent
// instances of every range itself with that function and leaves the opaque
// ones to the item.
//
// Functions: "default" 0, "write" 1, "compare" 2, "compare_gt" 3,
// "no_test" 4.
#pragma once

#include <cstdint>
#include <vector>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/s3d_instancing_draw_list.h"
#include "common/zorvikgl/scene/s3d_instancing_interfaces.h"

namespace ZorvikGL {

class ZORVIK_API S3DShadowDepthFuncController : public S3DSceneComposer::Controller,
                                                public S3DItemInstancingSerializer::MultiRenderer {
  VKL_DECLARE_RUNTIME_CLASS(S3DShadowDepthFuncController, S3DSceneComposer::Controller,
                            S3DItemInstancingSerializer::MultiRenderer)

 public:
  enum : uint32_t { rowMain = 0, rowShadow = 1, rowEnvironment = 2, rowMultiPass = 3, rowTransparent = 4 };
  static constexpr unsigned kRowCount = 5;
  // The render context's optional feature that takes the function.
  static constexpr int32_t kDepthFeature = 4;
  // The pass kind of a multi-pass draw (the scene's kinds go up to its
  // cube capture, the environment pass).
  static constexpr int32_t kMultiPass = 3;

  S3DShadowDepthFuncController();
  ~S3DShadowDepthFuncController() override;
  // The creation function of the "depth_func" tag.
  static VKLObject* CreateObject();

  int32_t GetValue(uint32_t row) const { return row < kRowCount ? m_values[row] : 0; }

  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  void OnBeforeDraw(S3DScene* scene, int renderClass, S3DSceneComposer::ItemSerializer* item,
                    S3DRenderContextInterface* context, int a, int b) override;
  // request: an S3DInstancingDrawList. Always 1: the item draws the rest.
  int RenderInstances(S3DScene* scene, S3DRenderContextInterface* context, S3DItemInstancingSerializer* serializer,
                      int pass, void* request) override;

 private:
  int32_t m_values[kRowCount] = {};
  std::vector<S4DMatrix> m_matrices;
  std::vector<S3DVertexColorPair> m_colors;
};

}  // namespace ZorvikGL
