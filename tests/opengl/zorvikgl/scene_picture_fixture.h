// A device fixture that draws scenes into pictures through the OpenGL
// buffered renderer (the default shaders built): one frame of a 320 × 240
// scene with a camera at the origin looking along +z, current in the scene,
// and the items and space a test gives; and the comparison of two pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/zorvikgl/scene/box_scene.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/zgl_image.h"
#include "device_fixture.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"

namespace ZorvikTest {

class ScenePictureFixture : public DeviceFixture {
 protected:
  static constexpr int kWidth = 320, kHeight = 240;

  void SetUp() override {
    DeviceFixture::SetUp();
    if (IsSkipped()) {
      return;
    }
    ZorvikGL::g_openGLDeviceHooks.pfnCreateBufferedRenderer = ZorvikGL::S3DOpenGLBufferedRenderer::Create;
    for (int index = 0; index < 3; ++index) {
      ASSERT_TRUE(m_context->BuildDefaultShader(index));
    }
    m_context->BuildDefaultShader(ZorvikGL::S3DOpenGLDirectlyRenderer::kProgramGouraud);
  }

  std::vector<uint32_t> Picture(const std::vector<ZorvikGL::S3DScene::Item*>& items, ZorvikGL::S3DScene::Space* space) {
    using ZorvikGL::S3DScene;
    ZorvikGL::ZGLImage target;
    EXPECT_EQ(target.CreateBuffer(kWidth, kHeight, ZorvikGL::formatABGR, 32), 0);
    std::vector<uint32_t> picture;
    {
      ZorvikGL::S3DOpenGLBufferedRenderer renderer(m_context.get());
      S3DScene scene;
      SetUpSmallScene(scene, &renderer, 0, &target);
      S3DScene::ScreenParameter screen;
      screen.fpCenterX = kWidth / 2;
      screen.fpCenterY = kHeight / 2;
      screen.fpScreenZ = 160;
      screen.fpNear = 1;
      screen.fpFar = 1000;
      scene.SetScreenParameter(&screen);
      S3DScene::Camera camera;
      scene.GetRootSpace().AddItem(&camera);
      // The frame is prepared without a camera: items that face one face
      // the scene's current camera.
      scene.SetCurrentCamera(&camera);
      for (S3DScene::Item* item : items) {
        scene.GetRootSpace().AddItem(item);
      }
      if (space != nullptr) {
        EXPECT_EQ(scene.GetRootSpace().AddChildSpace(space), 0);
      }
      DrawOneFrame(scene);
      if (space != nullptr) {
        scene.GetRootSpace().RemoveChildSpace(space);
      }
      scene.SetCurrentCamera(nullptr);
      scene.GetRootSpace().DetachAllItems();
      renderer.DetachTargetImage();
      picture = ReadImageTexels(m_context.get(), &target);
    }
    return picture;
  }

  // Pixels whose channels differ by more than 2; the lit pixels of a.
  static size_t Apart(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, size_t* lit) {
    size_t apart = 0;
    *lit = 0;
    for (uint32_t pixel : a) {
      *lit += (pixel & 0xFFFFFF) != 0 ? 1 : 0;
    }
    if (a.size() != b.size()) {
      return a.size() + b.size();
    }
    for (size_t i = 0; i < a.size(); ++i) {
      for (int shift : {0, 8, 16}) {
        if (std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)) > 2) {
          ++apart;
          break;
        }
      }
    }
    return apart;
  }
};

}  // namespace ZorvikTest
