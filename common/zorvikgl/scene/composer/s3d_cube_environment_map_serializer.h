// ZorvikGL::S3DCubeEnvironmentMapSerializer: the "envmap_target" item, which
// gives the scene a dynamic environment map. It owns a cube image and its
// depth image and, every frame, hands them with its global position and
// the render classes to capture to the scene's cube capture, which renders
// the six faces around that point and maps the frame with the cube. With
// "update_envmap" on the cube is rendered again every frame; with it off
// only when the item's cube becomes the scene's (the first frame, after a
// resize, or after another capture source took its place). Detaching the
// item's composition withdraws the capture.
//
// The cube side is stored as written; the frame uses it held within 1 and
// the largest texture side of the scene's render context (and
// kMaxImageSide), and says so once in the trace when it had to.
#pragma once

#include <cstdint>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_basic_serializer.h"
#include "common/zorvikgl/zgl_image.h"

namespace ZorvikGL {

class ZORVIK_API S3DCubeEnvironmentMapSerializer : public S3DSceneComposer::ItemBasicSerializer {
  VKL_DECLARE_RUNTIME_CLASS(S3DCubeEnvironmentMapSerializer, S3DSceneComposer::ItemBasicSerializer)

 public:
  enum : uint32_t { rowCubeWidth = 19, rowUpdate = 20, rowFirstClass = 21 };
  static constexpr uint32_t kEnvironmentRowCount = 29;
  static const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE kEnvironmentTable;

  S3DCubeEnvironmentMapSerializer();
  ~S3DCubeEnvironmentMapSerializer() override;
  // The creation function of the "envmap_target" tag.
  static VKLObject* CreateObject();

  uint32_t GetCaptureMask() const { return m_maskCapture; }
  ZGLImage& GetCubeImage() { return m_imageCube; }
  ZGLImage& GetCubeDepth() { return m_imageDepth; }

  int32_t GetIntegerParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  // The cube width and height alike, kept as written.
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  // False for rows 1 to 11 and 15 to 17.
  bool IsParameterValidation(uint32_t index) override;
  // "基本設定", "環境マップ", "環境マップ反映対象".
  const char16_t* GetCategoryName(uint32_t category) override;

  // The capture request of this frame.
  void PrepareFrame(S3DScene* scene) override;
  // Withdraws the capture; the controllers are not told.
  void NotifyControllersDetached(S3DScene* scene, int value) override;

 private:
  // The render class bit of rows 21 to 28, or 0.
  static uint32_t ClassBitOf(uint32_t index);
  // The cube side the frame uses.
  int32_t UsableSide(S3DScene* scene, int32_t side);
  static void Withdraw(S3DScene* scene);

  uint32_t m_maskCapture = 0x3FC0;
  int32_t m_nWidth = 256;
  int32_t m_nHeight = 256;
  bool m_flagEnabled = true;
  bool m_flagUpdate = true;
  bool m_flagClampTraced = false;
  ZGLImage m_imageCube;
  ZGLImage m_imageDepth;
};

}  // namespace ZorvikGL
