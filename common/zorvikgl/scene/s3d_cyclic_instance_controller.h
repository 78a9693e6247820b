// ZorvikGL::S3DCyclicInstanceController: the controller of tag
// "cyclic_instance". It contributes one instance to the instancing item it
// is attached to and moves it every frame: the instance turns about a
// chosen axis at a constant angular speed and, given a path of two records
// or more, travels along the path's Bezier segments in a loop that either
// restarts or runs back and forth. A fixed rotation, a per-axis zoom and a
// colour effect come with the instance.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/s3d_encoded_transform_array.h"
#include "common/zorvikgl/scene/s3d_instancing_interfaces.h"

namespace ZorvikGL {

class ZORVIK_API S3DCyclicInstanceController : public S3DSceneComposer::Controller,
                                               public S3DInstancingEntryInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DCyclicInstanceController, S3DSceneComposer::Controller, S3DInstancingEntryInterface)

 public:
  using S3DSceneComposer::Controller::operator new;
  using S3DSceneComposer::Controller::operator delete;
  using ItemSerializer = S3DSceneComposer::ItemSerializer;

  enum : uint32_t {
    rowPosition = 0,
    rowRotation = 1,
    rowZoom = 2,
    rowTransparency = 3,
    rowColorMul = 4,
    rowColorAdd = 5,
    rowAxisType = 6,
    rowAxisVector = 7,
    rowStartAngle = 8,
    rowSpeed = 9,
    rowBackAndForth = 10,
    rowStartClock = 11,
    rowLoopTime = 12,
    rowPath = 13
  };
  enum : int32_t { axisX = 0, axisY = 1, axisZ = 2, axisVector = 3 };
  // The category names of the cyclic controllers: basics, turn, travel.
  static const char16_t* const kCategoryNames[3];

  S3DCyclicInstanceController();
  ~S3DCyclicInstanceController() override;
  // The creation function of the "cyclic_instance" tag.
  static VKLObject* CreateObject();

  S3DMatrix GetMatrixParameter(uint32_t index) override;
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override;
  void SetMatrixParameter(uint32_t index, const S3DMatrix& value) override;
  // "color_mul" keeps the opacity; "color_add" replaces the whole adder.
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  // The axis type named exactly (others leave it), or the path's text.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  bool IsParameterValidation(uint32_t index) override;
  const char16_t* GetCategoryName(uint32_t category) override;

  // Advances the angle and the clock and places the instance.
  void OnUpdate(S3DScene* context, ItemSerializer* item, uint32_t elapsedMs) override;
  // The reset (mode 3) restarts the angle and the clock from their starts.
  void OnUpdateFrame(ItemSerializer* item, double frame, int32_t mode) override;

  uint32_t GetInstanceEntries(const S4DMatrix** matrices, const ZGLColorEffect** colours) override;

  const S4DMatrix& GetInstanceMatrix() const { return m_matInstance; }
  const ZGLColorEffect& GetColorEffect() const { return m_colour; }
  double GetAngle() const { return m_dAngle; }
  double GetClock() const { return m_dClock; }
  const S3DEncodedTransformArray& GetPath() const { return m_path; }

 private:
  S3DFloatVector m_position{0.0f, 0.0f, 0.0f};
  S3DFloatMatrix m_rotation;
  S3DFloatVector m_zoom{1.0f, 1.0f, 1.0f};
  S4DMatrix m_matInstance;
  ZGLColorEffect m_colour;
  int32_t m_nAxisType = axisX;
  S3DFloatVector m_axis{0.0f, 0.0f, 1.0f};
  double m_dStartAngle = 0.0;
  double m_dSpeed = 0.0;
  double m_dAngle = 0.0;
  bool m_bBackAndForth = true;
  double m_dStartClock = 0.0;
  double m_dLoopTime = 10.0;
  double m_dClock = 0.0;
  S3DEncodedTransformArray m_path;
};

}  // namespace ZorvikGL
