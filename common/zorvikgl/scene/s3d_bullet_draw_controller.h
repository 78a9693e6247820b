// ZorvikGL::S3DBulletDrawController: the bullet controller of tag
// "bullet_drawer". It draws every live bullet of its bullet item as a
// particle of another item (the one `render_target` names, which takes
// points or instances through S3DParticleRenderTarget): one point per
// bullet on its trail, an animation frame, the bullet's opacity, and a
// size or, for an instance target, an orientation with the rest of the
// trail behind the point.
//
// Threads: the pool calls the draw with its lock held; the controller
// then takes its own lock (pool, controller, target), which also guards
// the parameters and the target reference against a document being read
// or edited on another thread.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/scene/s3d_bullet_item_interface.h"
#include "common/zorvikgl/scene/s3d_particle_render_target.h"

namespace ZorvikGL {

class ZORVIK_API S3DBulletDrawController : public S3DBulletItemInterface::BulletController {
  VKL_DECLARE_RUNTIME_CLASS(S3DBulletDrawController, S3DBulletItemInterface::BulletController)

 public:
  using Composition = S3DSceneComposer::Composition;
  using ItemSerializer = S3DSceneComposer::ItemSerializer;

  enum Row : uint32_t {
    rowRenderTarget,
    rowRenderPosition,
    rowRenderZoom,
    rowEnableRotation,
    rowRotateForDirection,
    rowReferenceDirection,
    rowRotationAxis,
    rowRotationSpeed,
  };
  // The values of `rot_axis` in order; "w" (3) turns nothing.
  static const char16_t* const kAxisNames[4];
  static constexpr int32_t axisNone = 3;

  S3DBulletDrawController();
  ~S3DBulletDrawController() override;
  // The creation function of the "bullet_drawer" tag.
  static VKLObject* CreateObject();

  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  // `render_target` binds the path when it differs from the stored one;
  // `rot_axis` texts that match no axis change nothing.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // Binds the target again when items are asked for; flag 2 when the path
  // names no render target.
  uint32_t ResolveReferences(Composition* composition, ItemSerializer* item, uint32_t flags) override;

  void OnDrawBullets(S3DScene* scene, S3DBulletItemInterface* pool, Bullet** bullets, uint32_t count) override;

  S3DParticleRenderTarget* GetRenderTarget() const;

  // Turns every row of the orientation toward (x, y, z): first about y by
  // the direction's heading, then about x by its elevation.
  static void TurnToward(S3DFloatMatrix& o, double x, double y, double z);
  // Rotates every row by angle about axis 0 (x), 1 (y) or 2 (z); other
  // axes leave it.
  static void RotateAbout(S3DFloatMatrix& o, int32_t axis, double angle);

 private:
  struct DrawSetup;

  // Binds the stored path in composition; false when it names no render
  // target.
  bool BindTarget(Composition* composition);
  // The base orientation of instances when rotation is off: the zoom,
  // turned to face the view.
  void ViewOrientation(S3DScene* scene, const S3DMatrix& toTarget, S3DFloatMatrix& o) const;
  void DrawOne(Bullet* b, const DrawSetup& setup, uint32_t& positions, uint32_t& taken);
  void GrowArrays(uint32_t count, uint32_t pointsPerBullet, bool instances);

  SSystem::SSmartReference<ItemSerializer> m_refTarget;
  SSystem::SString m_strTarget;
  double m_dDrawPosition = 0.0;
  double m_dDrawZoom = 1.0;
  S3DVector m_vReference{0.0, 0.0, 1.0};
  double m_dRotationSpeed = 0.0;
  int32_t m_nRotationAxis = axisNone;
  bool m_flagRotation = false;
  bool m_flagRotateForDirection = false;

  SSystem::SArray<S3DParticleVector> m_arrayPositions;
  SSystem::SArray<int32_t> m_arrayFrames;
  SSystem::SArray<ZGLColorEffect> m_arrayColours;
  SSystem::SArray<float> m_arraySizes;
  SSystem::SArray<S3DParticleInstanceEntry> m_arrayEntries;
  SSystem::SArray<S3DFloatMatrix> m_arrayMatrices;
  SSystem::SCriticalSection m_lock;
};

}  // namespace ZorvikGL
