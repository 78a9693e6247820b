// ZorvikGL::S3DSceneComposer::ItemBasicSerializer: a plain scene item
// joined with an ItemCommonSerializer, the base of the composer items that
// draw through their controllers or their own render code. The derived
// class gives its tag and its parameter table (whose parent is the item
// table). Class questions answer for the item chain and, with the
// serializer part, for the serializer chain.
#pragma once

#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_join.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::ItemBasicSerializer : public S3DSceneComposerItemJoin<S3DScene::Item> {
  VKL_DECLARE_RUNTIME_CLASS(ItemBasicSerializer, S3DScene::Item, S3DSceneComposer::ItemCommonSerializer)

 public:
  ItemBasicSerializer(const char16_t* tag, const PARAMETER_DESCRIPTOR_TABLE* table);
  ~ItemBasicSerializer() override;
};

}  // namespace ZorvikGL
