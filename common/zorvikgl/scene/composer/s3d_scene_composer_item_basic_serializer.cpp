// ZorvikGL::S3DSceneComposer::ItemBasicSerializer.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_basic_serializer.h"

namespace ZorvikGL {

// Registers the class with S3DScene::Item as its runtime base and passes the derived class's tag
// and parameter table straight on to the join, which does the actual work.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::ItemBasicSerializer, "ZorvikGL::S3DSceneComposer::ItemBasicSerializer",
                            S3DScene::Item)

S3DSceneComposer::ItemBasicSerializer::ItemBasicSerializer(const char16_t* tag,
                                                           const PARAMETER_DESCRIPTOR_TABLE* table)
    : S3DSceneComposerItemJoin(tag, table) {}

S3DSceneComposer::ItemBasicSerializer::~ItemBasicSerializer() = default;

}  // namespace ZorvikGL
