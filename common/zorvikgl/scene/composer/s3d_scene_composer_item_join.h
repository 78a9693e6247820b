// ZorvikGL::S3DSceneComposerItemJoin: a scene item class joined with an
// ItemCommonSerializer, the shape of every composer item that is not a
// space (the basic item, the light, the camera, the model). The scene part
// is built first, then the serializer, then the item is linked to the
// serializer (its scene object) and the serializer becomes the item's
// listener; destruction runs the other way, after the item has left the
// space that holds it.
//
// Where the two sides name the same operation, the join gives it one
// meaning: the item's per-frame Update is the serializer's controller
// update, a local matrix set on the item is taken apart into rotation and
// zoom, and the colour effect and the scene are the item's.
#pragma once

#include <cstdint>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_common_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"

namespace ZorvikGL {

template <class SceneItem>
class S3DSceneComposerItemJoin : public SceneItem, public S3DSceneComposer::ItemCommonSerializer {
 public:
  S3DSceneComposerItemJoin(const char16_t* tag, const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE* table)
      : ItemCommonSerializer(tag, table) {
    LinkItem(this);
  }
  ~S3DSceneComposerItemJoin() override {
    if (S3DScene::Space* owner = SceneItem::GetOwnerSpace()) {
      owner->RemoveItem(this);
    }
    SceneItem::m_pListener = nullptr;
  }

  void Update(S3DScene* scene, uint32_t elapsedMs) override { UpdateControllers(scene, elapsedMs); }
  void SetLocalMatrix(const S3DMatrix& matrix) override { CommonSerializer::SetLocalMatrix(matrix); }
  void SetLocalPosition(const S3DVector& position) override { CommonSerializer::SetLocalPosition(position); }
  void GetColorEffect(ZGLColorEffect* out) override { ItemCommonSerializer::GetColorEffect(out); }
  S3DScene* GetScene() override { return ItemCommonSerializer::GetScene(); }
  using ItemCommonSerializer::GetParentTransformation;
  using SceneItem::GetParentTransformation;
};

}  // namespace ZorvikGL
