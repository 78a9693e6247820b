// The small interfaces of the scene graph: S3DScene::ItemEventListener,
// through which an outside party (the composer) follows an item or space;
// S3DScene::DrawLayerEffector, the layer operations of layered spaces and
// post-effects; and S3DScene::ResourceTarget, which PrepareResources hands
// down to the items so they give it the images and buffers they draw with.
#pragma once

#include <cstdint>
#include <vector>

#include "common/zorvikgl/scene/s3d_scene.h"

namespace ZorvikGL {

class S3DRenderContextInterface;
class S3DRenderBufferInterface;
class S3DVertexBufferInterface;
class ZGLImageObject;

class ZORVIK_API S3DScene::ItemEventListener {
 public:
  virtual ~ItemEventListener() = default;
  // The scene's render mode changed.
  virtual int OnSetRenderMode(int mode) = 0;
  virtual int OnPrepareResources(ResourceTarget* target, int param) = 0;
  // A preparation pass of renderClass reached the item.
  virtual void OnPrepareClass(S3DScene* scene, int renderClass) = 0;
  // Inside BuildCollision, under the item's transformation.
  virtual void OnBuildCollision(S3DScene* scene, S3DRenderBufferInterface* collision) = 0;
  virtual int OnRender(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) = 0;
  // Around Render inside Draw, under the item's transformation.
  virtual void OnBeforeDraw(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) = 0;
  virtual void OnAfterDraw(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) = 0;
};

class ZORVIK_API S3DScene::DrawLayerEffector {
 public:
  virtual ~DrawLayerEffector() = default;
  // Layers are applied in ascending order of this value (equal values in
  // the order they were registered).
  virtual int GetLayerOrder() = 0;
  // The extra render targets the layer needs (bits).
  virtual uint32_t GetLayerRequirements() = 0;
  virtual void ApplyLayer(S3DScene* scene, S3DRenderContextInterface* context, ZGLImageObject* const* layers,
                          unsigned layerCount, ZGLImageObject* depth) = 0;
  // The scene's frame update reaches every registered effector through
  // this (post-effectors advance here; nothing for layered spaces).
  virtual void AdvanceLayer(S3DScene* scene, uint32_t elapsedMs) {}
};

// Where effector goes in a list sorted by layer order: before the first
// entry of a greater order, so after every entry of an equal one.
template <class List>
unsigned zglLayerOrderPlace(const List& list, S3DScene::DrawLayerEffector* effector) {
  const int order = effector->GetLayerOrder();
  unsigned place = 0;
  for (S3DScene::DrawLayerEffector* other : list) {
    if (other->GetLayerOrder() > order) {
      break;
    }
    ++place;
  }
  return place;
}

inline void zglInsertByLayerOrder(std::vector<S3DScene::DrawLayerEffector*>& list,
                                  S3DScene::DrawLayerEffector* effector) {
  list.insert(list.begin() + zglLayerOrderPlace(list, effector), effector);
}

class ZORVIK_API S3DScene::ResourceTarget {
 public:
  // Kinds of resources handed over.
  enum : int {
    kindPlain = 0,       // a billboard's image, a plain vertex buffer
    kindShadowMap = 1,   // a light's shadow-map images
    kindModel = 10,      // the images and inner buffer of a model buffer
  };

  virtual ~ResourceTarget() = default;
  virtual int PrepareImage(ZGLImageObject* image, int kind, int reserved) = 0;
  virtual int PrepareBuffer(S3DVertexBufferInterface* buffer, int kind, int reserved) = 0;
};

}  // namespace ZorvikGL
