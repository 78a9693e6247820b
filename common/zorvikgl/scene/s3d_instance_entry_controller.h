// ZorvikGL::S3DInstanceEntryController: the controller of tag
// "instance_entry". It contributes exactly one instance to the instancing
// item it is attached to: a matrix built from its position, rotation and
// zoom, and a colour effect built from its colour, transparency and added
// colour. Each value may carry a keyframe sequencer, so several of these
// controllers animate single instances of one item.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/s3d_instancing_interfaces.h"

namespace ZorvikGL {

class ZORVIK_API S3DInstanceEntryController : public S3DSceneComposer::Controller,
                                              public S3DInstancingEntryInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DInstanceEntryController, S3DSceneComposer::Controller, S3DInstancingEntryInterface)

 public:
  using S3DSceneComposer::Controller::operator new;
  using S3DSceneComposer::Controller::operator delete;

  S3DInstanceEntryController();
  ~S3DInstanceEntryController() override;
  // The creation function of the "instance_entry" tag.
  static VKLObject* CreateObject();

  S3DMatrix GetMatrixParameter(uint32_t index) override;
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  void SetMatrixParameter(uint32_t index, const S3DMatrix& value) override;
  // "color_mul" keeps the opacity; "color_add" replaces the whole adder.
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  // "transparency", held to 0 … 1, becomes the opacity byte
  // 255 − x·255 rounded to nearest, ties to even.
  void SetScalarParameter(uint32_t index, double value) override;

  // One instance: the matrix and the colour, valid while the controller
  // lives.
  uint32_t GetInstanceEntries(const S4DMatrix** matrices, const ZGLColorEffect** colours) override;

  const S4DMatrix& GetInstanceMatrix() const { return m_matInstance; }
  const ZGLColorEffect& GetColorEffect() const { return m_colour; }

 private:
  // The instance matrix from the rotation (columns scaled by the zoom) and
  // the position.
  void UpdateMatrix();

  uint32_t m_nPosition, m_nRotation, m_nZoom, m_nTransparency, m_nColorMul, m_nColorAdd;
  S3DFloatVector m_position{0.0f, 0.0f, 0.0f};
  S3DFloatMatrix m_rotation;
  S3DFloatVector m_zoom{1.0f, 1.0f, 1.0f};
  S4DMatrix m_matInstance;
  ZGLColorEffect m_colour;
};

}  // namespace ZorvikGL
