// ZorvikGL::S3DCubeEnvironmentMapSerializer: the cube rows and the scene's
// cube capture driven from them.
#include "common/zorvikgl/scene/composer/s3d_cube_environment_map_serializer.h"

#include <algorithm>

#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/zgl_image_info.h"

namespace ZorvikGL {

// Each frame the item sizes its own cube and depth images, then writes their addresses, its global
// position and a mask of render classes into the scene, whose capture works from those fields. The
// parameter rows only change members of the item, and PrepareFrame carries them to the scene, so a
// written value takes effect at the next prepared frame. A capture is requested by raising a flag
// on the scene, and nothing here lowers it. Disabling the item or detaching its controllers clears
// the scene's pointers again.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DCubeEnvironmentMapSerializer, "ZorvikGL::S3DCubeEnvironmentMapSerializer",
                               &S3DSceneComposer::ItemBasicSerializer::m_RuntimeClass,
                               &S3DCubeEnvironmentMapSerializer::CreateObject)

namespace {

constexpr int32_t kBoolean = S3DSceneComposer::typeBoolean;

const S3DSceneComposer::PARAMETER_DESCRIPTOR kEnvironmentRows[] = {
    {u"cubemap_width", S3DSceneComposer::typeInteger, 0x1001, u"解像度", u"環境マッピング用にレンダリングする画像サイズ",
     0.0, 0.0},
    {u"update_envmap", kBoolean, 0x1000, u"更新", u"環境マッピング用に再レンダリングします", 0.0, 0.0},
    {u"envmap_field", kBoolean, 0x2000, u"field 描画", u"field クラスをレンダリング対象に追加します", 0.0, 0.0},
    {u"envmap_static_item1", kBoolean, 0x2000, u"static_item1 描画",
     u"static_item1 クラスをレンダリング対象に追加します", 0.0, 0.0},
    {u"envmap_static_item2", kBoolean, 0x2000, u"static_item2 描画",
     u"static_item2 クラスをレンダリング対象に追加します", 0.0, 0.0},
    {u"envmap_dynamic_item1", kBoolean, 0x2000, u"dynamic_item1 描画",
     u"dynamic_item1 クラスをレンダリング対象に追加します", 0.0, 0.0},
    {u"envmap_dynamic_item2", kBoolean, 0x2000, u"dynamic_item2 描画",
     u"dynamic_item2 クラスをレンダリング対象に追加します", 0.0, 0.0},
    {u"envmap_dynamic_item3", kBoolean, 0x2000, u"dynamic_item3 描画",
     u"dynamic_item3 クラスをレンダリング対象に追加します", 0.0, 0.0},
    {u"envmap_effect_item", kBoolean, 0x2000, u"effect_item 描画",
     u"effect_item クラスをレンダリング対象に追加します", 0.0, 0.0},
    {u"envmap_layered_item", kBoolean, 0x2000, u"layered_item 描画",
     u"layered_item クラスをレンダリング対象に追加します", 0.0, 0.0},
};
// Ten entries must equal 29 minus the inherited row count, so the first entry here is row 19, as
// rowCubeWidth expects. The check catches a missing or extra entry but not a changed order, which
// would pair names with the wrong accessors.
static_assert(sizeof(kEnvironmentRows) / sizeof(kEnvironmentRows[0]) ==
              S3DCubeEnvironmentMapSerializer::kEnvironmentRowCount -
                  S3DSceneComposer::ItemCommonSerializer::kItemRowCount);

// The images as the scene's capture renders into them.
constexpr uint32_t kCubeFormat = 0;
constexpr uint64_t kCubeFlags = bufferOnDeviceOnly | bufferCubeMapTexture;
constexpr uint64_t kCubeDepthFlags = bufferOnDeviceOnly;
// What the capture passes to its rendering of the faces.
constexpr int32_t kCapturePass = 0x4000000;

}  // namespace

const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE S3DCubeEnvironmentMapSerializer::kEnvironmentTable = {
    &S3DSceneComposer::ItemCommonSerializer::kItemTable, kEnvironmentRowCount - kItemRowCount, kEnvironmentRows};

S3DCubeEnvironmentMapSerializer::S3DCubeEnvironmentMapSerializer()
    : ItemBasicSerializer(u"envmap_target", &kEnvironmentTable) {
  m_flags |= flagPrepareFrame;
}

S3DCubeEnvironmentMapSerializer::~S3DCubeEnvironmentMapSerializer() = default;

VKLObject* S3DCubeEnvironmentMapSerializer::CreateObject() {
  return static_cast<S3DScene::Item*>(new S3DCubeEnvironmentMapSerializer);
}

// Turns a row index into a mask bit by position: row 23 is entry 2, classStaticItem2. The list has
// to keep the order of the envmap_ rows in the descriptor table. A shifted 1 is never 0 for these
// rows, so callers can use 0 to mean "not a class row".
uint32_t S3DCubeEnvironmentMapSerializer::ClassBitOf(uint32_t index) {
  constexpr int kClasses[] = {S3DScene::classField,        S3DScene::classStaticItem1, S3DScene::classStaticItem2,
                              S3DScene::classDynamicItem1, S3DScene::classDynamicItem2, S3DScene::classDynamicItem3,
                              S3DScene::classEffectItem,   S3DScene::classLayered1};
  if (index < rowFirstClass || index >= kEnvironmentRowCount) {
    return 0;
  }
  return uint32_t{1} << kClasses[index - rowFirstClass];
}

int32_t S3DCubeEnvironmentMapSerializer::GetIntegerParameter(uint32_t index) {
  return index == rowCubeWidth ? m_nWidth : ItemBasicSerializer::GetIntegerParameter(index);
}

bool S3DCubeEnvironmentMapSerializer::GetBooleanParameter(uint32_t index) {
  if (index == rowUpdate) {
    return m_flagUpdate;
  }
  if (const uint32_t bit = ClassBitOf(index)) {
    return (m_maskCapture & bit) != 0;
  }
  return ItemBasicSerializer::GetBooleanParameter(index);
}

void S3DCubeEnvironmentMapSerializer::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index != rowCubeWidth) {
    ItemBasicSerializer::SetIntegerParameter(index, value);
    return;
  }
  // The value is stored without clamping, so it reads back as written. Both sides are set together
  // because GetIntegerParameter reports only the width and the faces have to stay square.
  m_nWidth = value;
  m_nHeight = value;
}

void S3DCubeEnvironmentMapSerializer::SetBooleanParameter(uint32_t index, bool value) {
  if (index == rowUpdate) {
    m_flagUpdate = value;
  } else if (const uint32_t bit = ClassBitOf(index)) {
    m_maskCapture = value ? (m_maskCapture | bit) : (m_maskCapture & ~bit);
  } else {
    ItemBasicSerializer::SetBooleanParameter(index, value);
  }
}

bool S3DCubeEnvironmentMapSerializer::IsParameterValidation(uint32_t index) {
  // Row 0, rows 12 to 14 and everything from 18 up, including this item's own rows, answer true.
  return !((index >= 1 && index <= 11) || (index >= 15 && index <= 17));
}

const char16_t* S3DCubeEnvironmentMapSerializer::GetCategoryName(uint32_t category) {
  static const char16_t* const kNames[3] = {u"基本設定", u"環境マップ", u"環境マップ反映対象"};
  return category < 3 ? kNames[category] : nullptr;
}

// Without a context, or when the capacity query fails or reports 0, kMaxImageSide alone is the
// limit. With a limit of 8192, a side of 0 becomes 1 and 20000 becomes 8192.
int32_t S3DCubeEnvironmentMapSerializer::UsableSide(S3DScene* scene, int32_t side) {
  int32_t largest = SSystem::kMaxImageSide;
  if (S3DRenderContextInterface* context = scene->GetRenderContext()) {
    S3DRenderContextInterface::RenderingCapacity capacity{};
    if (context->GetRenderingCapacity(&capacity) == 0 && capacity.nMaxTextureSize > 0) {
      // The minimum is taken unsigned before the cast, because a reported size above the int32_t
      // range would otherwise turn negative and leave std::clamp with its bounds reversed.
      largest = static_cast<int32_t>(std::min<uint32_t>(capacity.nMaxTextureSize, uint32_t(largest)));
    }
  }
  const int32_t usable = std::clamp(side, 1, largest);
  // PrepareFrame comes here twice per frame, so the flag keeps an out-of-range side from filling
  // the trace.
  if (usable != side && !m_flagClampTraced) {
    m_flagClampTraced = true;
    SSystem::Trace("envmap_target: cube side %d used as %d", side, usable);
  }
  return usable;
}

void S3DCubeEnvironmentMapSerializer::Withdraw(S3DScene* scene) {
  // The pointer has to be tested before it is cleared. The request is raised only when a cube was
  // really taken away, so calling this every frame while the item is disabled does not raise it
  // again.
  if (scene->m_pCubeImage != nullptr) {
    scene->m_flagCaptureRequested = true;
  }
  scene->m_pCubeImage = nullptr;
  scene->m_pCubeDepth = nullptr;
  scene->m_flagCubeCapture = false;
}

void S3DCubeEnvironmentMapSerializer::PrepareFrame(S3DScene* scene) {
  if (scene == nullptr) {
    return;
  }
  if (!m_flagEnabled) {
    Withdraw(scene);
    return;
  }
  const int32_t width = UsableSide(scene, m_nWidth);
  const int32_t height = UsableSide(scene, m_nHeight);
  const ZGLSize size = m_imageCube.GetSize();
  // Buffers are rebuilt only when the usable side differs from the current image, which also
  // covers a change in the context's limit. Only the cube's size is compared, so the depth image
  // must always be recreated along with it.
  if (size.w != width || size.h != height) {
    m_imageCube.CreateBuffer(width, height, kCubeFormat, 32, kCubeFlags, 1, 0);
    m_imageDepth.CreateBuffer(width, height, formatDepth, 32, kCubeDepthFlags, 1, 0);
    // A cube made again is a new picture to capture.
    scene->m_flagCaptureRequested = true;
  }
  S3DMatrix matrix;
  GetGlobalTransformation(&matrix, &scene->m_vCapturePosition);
  scene->m_nCaptureA = kCapturePass;
  scene->m_nCaptureB = 0;
  scene->m_maskCaptureLow = m_maskCapture;
  scene->m_maskCaptureHigh = 0;
  // This comparison must come before the pointer is assigned below. It makes a cube with updating
  // off get captured once on taking over the scene; on later frames, with pointer and size
  // unchanged, no new request is raised.
  if (scene->m_pCubeImage != &m_imageCube) {
    scene->m_flagCaptureRequested = true;
  }
  // The scene receives addresses of this item's members, so Withdraw has to run before the item is
  // destroyed.
  scene->m_pCubeImage = &m_imageCube;
  scene->m_pCubeDepth = &m_imageDepth;
  scene->m_flagCaptureOnRequest = true;
  if (m_flagUpdate) {
    scene->m_flagCaptureRequested = true;
  }
  scene->m_flagCubeCapture = true;
}

void S3DCubeEnvironmentMapSerializer::NotifyControllersDetached(S3DScene* scene, int) {
  if (scene != nullptr) {
    Withdraw(scene);
  }
}

}  // namespace ZorvikGL
