// ZorvikGL::S3DShadowDepthFuncController: per-pass depth functions, and
// the translucent instances of an instancing item drawn with their own.
#include "common/zorvikgl/scene/composer/s3d_shadow_depth_func_controller.h"

#include <algorithm>

#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"

namespace ZorvikGL {

// Turns depth functions chosen by name into settings of the render context at two moments: before
// a draw, by the kind of the current pass, and inside an instancing draw, for the translucent
// instances alone. The parameter rows index m_values, which holds positions in the name table; 0
// means the context is left as it is. SetCommandParameter fills m_values, and OnBeforeDraw and
// RenderInstances read it. RenderInstances also rewrites the draw list it is given, so the item
// must draw from the list after that call.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DShadowDepthFuncController, "ZorvikGL::S3DShadowDepthFuncController",
                               &S3DSceneComposer::Controller::m_RuntimeClass,
                               &S3DShadowDepthFuncController::CreateObject)

namespace {

// The position of a name is the number sent to the render context, so the order is fixed:
// "compare_gt" is sent as 3.
constexpr const char16_t* kFunctions[] = {u"default", u"write", u"compare", u"compare_gt", u"no_test"};
constexpr int32_t kFunctionCount = 5;

}  // namespace

S3DShadowDepthFuncController::S3DShadowDepthFuncController() : Controller(u"depth_func") {
  SetFlags(flagDraw);
  const struct {
    const char16_t* id;
    const char16_t* name;
    const char16_t* description;
  } rows[kRowCount] = {
      {u"main_depth", u"メイン深度処理", nullptr},
      {u"shadow_depth", u"シャドウ深度処理", nullptr},
      {u"environment_depth", u"環境深度処理", nullptr},
      {u"multi_pass_depth", u"マルチパス深度処理", nullptr},
      {u"transparent_depth", u"半透明インスタンス深度処理",
       u"複数インスタンス描画の際に半透明インスタンスの深度処理。\nインスタンスは半透明と分離ソートする必要があります。"},
  };
  // The rows are added in the order of the header's row values, because a parameter's index is
  // used directly on m_values.
  for (const auto& row : rows) {
    AddParameterDescriptor(row.id, S3DSceneComposer::typeSelector, 0xD, row.name, row.description);
  }
}

S3DShadowDepthFuncController::~S3DShadowDepthFuncController() = default;

VKLObject* S3DShadowDepthFuncController::CreateObject() {
  return static_cast<S3DSceneComposer::Controller*>(new S3DShadowDepthFuncController);
}

const char16_t* S3DShadowDepthFuncController::GetCommandParameter(uint32_t index) {
  if (index >= kRowCount) {
    return nullptr;
  }
  const int32_t value = m_values[index];
  return value >= 0 && value < kFunctionCount ? kFunctions[value] : nullptr;
}

void S3DShadowDepthFuncController::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index >= kRowCount || text == nullptr) {
    return;
  }
  for (int32_t value = 0; value < kFunctionCount; ++value) {
    // Text that matches no name leaves the row at its old value.
    if (SSystem::SString::Compare(kFunctions[value], text) == 0) {
      m_values[index] = value;
      return;
    }
  }
}

bool S3DShadowDepthFuncController::GetParameterEnumeration(uint32_t index,
                                                           SSystem::SObjectArray<SSystem::SString>& names) {
  if (index >= kRowCount) {
    return false;
  }
  for (const char16_t* name : kFunctions) {
    names.Add(new SSystem::SString(name));
  }
  return true;
}

void S3DShadowDepthFuncController::OnBeforeDraw(S3DScene* scene, int, S3DSceneComposer::ItemSerializer*,
                                                S3DRenderContextInterface* context, int, int) {
  if (context == nullptr) {
    return;
  }
  // Without a scene the pass counts as the normal one, and a kind not tested below falls to
  // rowMain.
  const int32_t pass = scene != nullptr ? scene->GetPassKind() : S3DScene::passNormal;
  uint32_t row = rowMain;
  if (pass == S3DScene::passShadowMap) {
    row = rowShadow;
  } else if (pass == S3DScene::passCubeCapture) {
    row = rowEnvironment;
  } else if (pass == kMultiPass) {
    row = rowMultiPass;
  }
  if (m_values[row] != 0) {
    context->SetOptionalFeature(kDepthFeature, m_values[row], nullptr, 0);
  }
}

int S3DShadowDepthFuncController::RenderInstances(S3DScene*, S3DRenderContextInterface* context,
                                                  S3DItemInstancingSerializer*, int, void* request) {
  auto* list = static_cast<S3DInstancingDrawList*>(request);
  if (m_values[rowTransparent] == 0 || list == nullptr || context == nullptr) {
    return 1;
  }
  // Paired with the pop at the end; a return added in between would leave the transformation stack
  // one level too deep.
  context->PushTransformation();
  context->SetOptionalFeature(kDepthFeature, m_values[rowTransparent], nullptr, 0);
  // If either array is missing the total is 0, and the bounds check below then empties the ranges.
  const uint32_t total = list->matrices != nullptr && list->colors != nullptr ? list->instanceCount : 0;
  // The sort below swaps inside these copies, so the caller's arrays keep their order. The list
  // then points at the copies, which the next call refills: the item must have drawn its opaque
  // part by then.
  m_matrices.assign(list->matrices, list->matrices + total);
  m_colors.assign(list->colors, list->colors + total);
  list->matrices = m_matrices.data();
  list->colors = m_colors.data();
  for (uint32_t r = 0; list->ranges != nullptr && r < list->rangeCount; ++r) {
    S3DInstancingDrawRange& range = list->ranges[r];
    if (range.count == 0) {
      continue;
    }
    // A range outside the instances is drawn by neither side.
    if (uint64_t{range.start} + range.count > total) {
      // With 10 instances, start 8 and count 4 end at 12 and the range is dropped. The sum is
      // taken in 64 bits so that large values can't wrap to a small one.
      range.count = 0;
      continue;
    }
    // Opaque instances first; their order inside each group is not kept.
    uint32_t opaque = 0;
    // Each opaque instance is swapped to the end of the opaque group, colour and matrix with the
    // same pair of indices. From start 4, A B C D E with B and D translucent becomes A C E D B,
    // and opaque ends at 3.
    for (uint32_t i = range.start; i < range.start + range.count; ++i) {
      if (S3DInstancingDrawList::IsOpaque(m_colors[i])) {
        std::swap(m_colors[i], m_colors[range.start + opaque]);
        std::swap(m_matrices[i], m_matrices[range.start + opaque]);
        ++opaque;
      }
    }
    const uint32_t translucent = range.count - opaque;
    // The item later draws this shortened range. In the example above it keeps 4 to 6, and the two
    // translucent instances are drawn here from index 7.
    range.count = opaque;
    if (translucent > 0 && list->buffer != nullptr) {
      const uint32_t at = range.start + opaque;
      list->buffer->RenderBufferTo(context, list->excludeLow, list->excludeHigh, list->first, list->end, translucent,
                                   m_matrices.data() + at, m_colors.data() + at);
    }
  }
  context->PopTransformation();
  return 1;
}

}  // namespace ZorvikGL
