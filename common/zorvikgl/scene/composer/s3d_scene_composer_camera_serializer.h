// ZorvikGL::S3DSceneComposer::CameraSerializer: the "camera" item, a scene
// camera joined with an ItemCommonSerializer, and the base of the camera
// items of the plug-ins. "position" is the eye; the camera rows set the
// target, the up vector, the view angle and the listener's ears. Of the
// common rows a camera uses only "position" and "global_space" (and the
// render priority): the others are neither read nor written.
#pragma once

#include <cstdint>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_join.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::CameraSerializer : public S3DSceneComposerItemJoin<S3DScene::Camera> {
  VKL_DECLARE_RUNTIME_CLASS(CameraSerializer, S3DScene::Camera, S3DSceneComposer::ItemCommonSerializer)

 public:
  enum : uint32_t {
    rowTarget = 19,
    rowTop = 20,
    rowViewAngle = 21,
    rowForceViewAngle = 22,
    rowLeftEar = 23,
    rowRightEar = 24,
    rowEarAngle = 25,
    rowBackVolume = 26,
  };
  static constexpr uint32_t kCameraRowCount = 27;
  static const PARAMETER_DESCRIPTOR_TABLE kCameraTable;

  CameraSerializer();
  // A camera item of a derived class.
  CameraSerializer(const char16_t* tag, const PARAMETER_DESCRIPTOR_TABLE* table);
  ~CameraSerializer() override;
  // The creation function of the "camera" tag.
  static VKLObject* CreateObject();
  // Carved while a composition is read (ItemSerializer::NewItemMemory).
  static void* operator new(size_t size) { return NewItemMemory(size); }
  static void operator delete(void* block) { DeleteItemMemory(block); }

  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  bool IsParameterValidation(uint32_t index) override;
  // "カメラ設定", "音声カメラ設定".
  const char16_t* GetCategoryName(uint32_t category) override;
};

}  // namespace ZorvikGL
