// Fixtures of the scene sprite tests: a scene sprite with a camera at the
// origin looking along +z, and item sprites that show a solid image.
#pragma once

#include <memory>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/paint_test_support.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikglx/render/zglx3d_scene_item_sprite.h"
#include "common/zorvikglx/render/zglx3d_scene_sprite.h"

namespace scene_sprite_test {

// An item sprite showing a width × height image of one colour, placed at
// position in the scene (its x and y axes the scene's).
inline std::unique_ptr<ZorvikGL::S3DSceneItemSprite> MakeItemSprite(std::vector<std::unique_ptr<ZorvikGL::ZGLMultiImage>>& images,
                                                                    int width, int height, uint32_t argb,
                                                                    const ZorvikGL::S3DVector& position, int mode) {
  auto sprite = std::make_unique<ZorvikGL::S3DSceneItemSprite>();
  images.push_back(paint_test::MakePaintImage(width, height, argb));
  sprite->SetImage(images.back().get(), nullptr);
  sprite->m_transform.vPosition = position;
  sprite->m_nMode = mode;
  return sprite;
}

// A scene sprite on a 640 × 480 screen (centre 320, 240, screen z 1000)
// whose current camera sits at the origin looking along +z.
struct SceneSpriteFixture {
  SceneSpriteFixture() {
    SSystem::Initialize();
    scene = std::make_unique<ZorvikGL::S3DSceneSprite>();
    scene->GetRootSpace().AddItem(&camera);
    scene->SetCurrentCamera(&camera);
  }
  ~SceneSpriteFixture() {
    for (auto& sprite : sprites) {
      sprite.reset();
    }
    scene->GetRootSpace().DetachAllItems();
    scene.reset();
    SSystem::Finalize();
  }
  ZorvikGL::S3DSceneItemSprite* Add(int width, int height, uint32_t argb, const ZorvikGL::S3DVector& position,
                                    int mode) {
    sprites.push_back(MakeItemSprite(images, width, height, argb, position, mode));
    scene->GetRootSpace().AddItem(sprites.back().get());
    return sprites.back().get();
  }
  ZorvikGL::S3DScene::Camera camera;
  std::unique_ptr<ZorvikGL::S3DSceneSprite> scene;
  std::vector<std::unique_ptr<ZorvikGL::ZGLMultiImage>> images;
  std::vector<std::unique_ptr<ZorvikGL::S3DSceneItemSprite>> sprites;
};

}  // namespace scene_sprite_test
