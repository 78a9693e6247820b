// ZorvikGL::S3DCameraRelativeController: the controller of tag
// "rel_camera_controller". On every update it moves its item after the
// scene's current camera on the axes it follows: to the camera's coordinate
// plus "position", or, with a "move_unit" above 1e-7 on that axis, to the
// whole step of the unit at or below the camera (floor) plus "position", so
// that a ground grid or a terrain tile follows the viewer without visibly
// sliding. Axes that do not follow keep the item's coordinate.
//
// It asks for per-frame updates (flag 0x20), without which an item would
// never run it.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"

namespace ZorvikGL {

class ZORVIK_API S3DCameraRelativeController : public S3DSceneComposer::Controller {
  VKL_DECLARE_RUNTIME_CLASS(S3DCameraRelativeController, S3DSceneComposer::Controller)

 public:
  using ItemSerializer = S3DSceneComposer::ItemSerializer;

  enum : uint32_t { rowPosition = 0, rowMoveUnit = 1, rowRelativeX = 2, rowRelativeY = 3, rowRelativeZ = 4 };

  S3DCameraRelativeController();
  ~S3DCameraRelativeController() override;
  // The creation function of the "rel_camera_controller" tag.
  static VKLObject* CreateObject();

  S3DVector GetVectorParameter(uint32_t index) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  bool GetBooleanParameter(uint32_t index) override;
  void SetBooleanParameter(uint32_t index, bool value) override;

  // Places the owner (a common item serializer) after the scene's current
  // camera; nothing without one or without a followed axis.
  void OnUpdate(S3DScene* context, ItemSerializer* item, uint32_t elapsedMs) override;

  // The coordinate a followed axis takes: the whole step of unit at or
  // below the camera plus base, or the camera plus base for a unit of 0.
  static double Follow(double camera, double unit, double base);

 private:
  S3DVector m_vBase{0.0, 0.0, 0.0};
  S3DVector m_vUnit{1.0, 1.0, 1.0};
  bool m_follow[3] = {true, false, true};
};

}  // namespace ZorvikGL
