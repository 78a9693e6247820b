// ZorvikGL::S3DSceneItemSprite: a formed sprite that is also a scene item.
// In scene mode it is drawn as a flat textured object in the item's place
// (its x and y axes are the item's, its origin the item's position); in
// screen mode it is drawn over the scene as a 2D layer scaled to the
// screen, g = screen scale × screen z × 2 × zoom / reference width, about
// the screen centre. The scene sprite that shows its scene is its parent
// for commands, redraws and pointer input: it registers the item sprite
// every frame, keeps its global transformation and projects points onto its
// plane.
//
// The item sets flagPrepareFrame, so that the frame preparation calls it
// every frame: it prepares its sprite tree, renders its own buffer for the
// view (both eyes of a stereo buffer when no single eye is drawn) and
// registers with the scene sprite.
//
// A screen-mode sprite whose scale g is degenerate (g² within 1e-8 of 0: a
// screen z or a zoom of 0) cannot be transformed either way, so it is never
// hit.
#pragma once

#include <cstdint>

#include "common/zorvikgl/scene/s3d_scene_item.h"
#include "common/zorvikglx/sprite/zglx_sprite_formed.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneItemSprite : public ZGLSpriteFormed, public S3DScene::Item {
  VKL_DECLARE_RUNTIME_CLASS(S3DSceneItemSprite, ZGLSpriteFormed, S3DScene::Item)

 public:
  static constexpr int32_t modeScene = 0;
  static constexpr int32_t modeScreen = 1;
  // Below this g² the screen-mode scale is taken as degenerate.
  static constexpr double kDegenerateScale = 1e-8;
  // Below this |cos| a ray runs parallel to a sprite's plane.
  static constexpr double kParallelLimit = 1e-8;

  S3DSceneItemSprite();
  // Leaves the scene sprite's registrations and the item's space.
  ~S3DSceneItemSprite() override;
  S3DSceneItemSprite(const S3DSceneItemSprite&) = delete;
  S3DSceneItemSprite& operator=(const S3DSceneItemSprite&) = delete;

  using ZGLSprite::Draw;

  // --- Sprite side.
  // The scene sprite's picture holds this sprite wherever the scene puts
  // it, so any change asks for all of the scene sprite (a rectangle of this
  // sprite means nothing in the scene sprite's coordinates); the own
  // buffer, when there is one, is rendered again whole.
  void PostUpdateRect(const ZGLRect* rect) override;
  // Unhandled commands go on to the scene sprite.
  int InvokeCommand(SSystem::SXMLDocument* element) override;
  // The scene sprite that shows the item's scene, else null.
  ZGLSprite* GetParent() override;
  // Sprite-local point to the screen of the scene (the sprite's own
  // placement first, then the item's place or the screen layer). False
  // behind the camera, or for a degenerate screen scale.
  virtual bool TransformToScreen(ZGLDoublePoint* point);
  // The inverse: the screen point taken onto the item's plane (scene mode)
  // or out of the screen layer, then into the sprite. False for a ray
  // parallel to the plane or a degenerate screen scale; the point is then
  // left as it was.
  bool TransformToLocal(ZGLDoublePoint* point) override;

  // --- Item side.
  void PrepareFrame(S3DScene* scene) override;
  void Draw(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) override;

  // The screen layer of the current screen: scale g and centre. False for
  // a degenerate g or without a scene.
  bool GetScreenLayer(double* g, ZGLDoublePoint* centre);
  // The plane through position spanned by the first two columns of matrix
  // (the images of the local x and y axes), hit by the ray origin + t ×
  // direction (direction a unit vector): t and the point in the plane's
  // axes. False for a ray parallel to the plane or a plane without area.
  static bool HitPlane(const S3DVector& origin, const S3DVector& direction, const S3DMatrix& matrix,
                       const S3DVector& position, double* distance, ZGLDoublePoint* local);

  int32_t m_nMode = modeScene;
  double m_dScreenScale = 0.5;
  int32_t m_nReferenceWidth = 1280;
  // When not 0, optional feature 4 of the render buffer while the draw list
  // is drawn in 3D.
  int32_t m_nExtraDrawFeature = 2;

 private:
  // The camera the scene views through (the render camera, else the
  // current one), or null.
  S3DScene::Camera* GetViewingCamera(S3DScene* scene) const;
  bool SceneToScreen(S3DScene* scene, ZGLDoublePoint* point);
  bool ScreenToScene(S3DScene* scene, ZGLDoublePoint* point);
  void DrawInScene(S3DScene* scene, S3DRenderContextInterface* context, int view, int a, int b);
  void DrawListIn3D(S3DRenderContextInterface* context, int view);
  void DrawOnScreen(S3DRenderContextInterface* context, int view);
};

}  // namespace ZorvikGL
