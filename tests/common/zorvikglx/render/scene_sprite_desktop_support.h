// The desktop fixture of the scene sprite tests: a scene sprite shown in
// the window sprite's OpenGL window, rendering into a buffer of its own
// through the window's device, and that buffer's picture read back.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikglx/render/zglx3d_scene_sprite.h"
#include "common/zorvikglx/sprite/window_sprite_desktop_fixture.h"
#include "linux/platform/pf_gl.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "support/wait_until.h"

namespace scene_sprite_desktop_test {

using namespace ZorvikGL;

// One 8-bit channel of a pixel.
inline uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

// Tells the render device of the context the window draws it with.
class DeviceProbe : public ZGLSprite {
 public:
  void Draw(ZGLPaintContextInterface* context, const Projection*, int) override {
    auto* renderer = vkl_cast<S3DRenderContextInterface>(context);
    if (renderer != nullptr && device.load() == nullptr) {
      device.store(renderer->GetRenderDevice(0, 0));
    }
  }
  std::atomic<S3DRenderDevice*> device{nullptr};
};

// The pixels (0xRRGGBB) of an image the device rendered into, read from its
// texture on the GL thread.
struct TextureRead {
  ZGLOpenGLContext* context;
  ZGLImageObject* image;
  std::vector<uint32_t> texels;

  static int64_t Run(void* parameter) {
    auto* read = static_cast<TextureRead*>(parameter);
    ZGLOpenGLTextureBinding binding{};
    if (g_openGLDeviceHooks.pfnGetImageTexture == nullptr ||
        !g_openGLDeviceHooks.pfnGetImageTexture(read->context, read->image, &binding)) {
      return 1;
    }
    const int32_t width = read->image->GetWidth(), height = read->image->GetHeight();
    GLuint frame = 0;
    g_gl.glGenFramebuffers(1, &frame);
    g_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, frame);
    g_gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, binding.name, 0);
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    g_gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    g_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    g_gl.glDeleteFramebuffers(1, &frame);
    read->texels.resize(size_t(width) * size_t(height));
    for (size_t i = 0; i < read->texels.size(); ++i) {
      read->texels[i] = uint32_t(rgba[i * 4]) << 16 | uint32_t(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2];
    }
    return 0;
  }
};

// The window sprite's desktop with a scene sprite shown in it: the scene
// sprite renders into a buffer of its own through the window's device (the
// window's context draws meshes only in world coordinates) and is redrawn
// before every frame the tests wait for.
class SceneSpriteDesktopTest : public sprite_desktop_test::OwnDesktopWindowSpriteTest {
 protected:
  // The engine is up before the fixtures' own members are made and until
  // after they are gone: a scene sprite made before it has no lock for its
  // update's workers to share, so a worker that locks a sprite or the
  // engine while the window's frame update holds the lock waits forever.
  SceneSpriteDesktopTest() { SSystem::Initialize(); }
  ~SceneSpriteDesktopTest() override { SSystem::Finalize(); }
  void ShowScene(S3DSceneSprite& scene) {
    DeviceProbe probe;
    m_window->AddChild(&probe);
    Open();
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return WaitForPresentedFrame() && probe.device.load() != nullptr; }));
    ASSERT_EQ(m_window->Lock(SSystem::WAIT_INFINITE), 0);
    m_window->DetachChild(&probe);
    const int made = scene.CreateBuffer(kWidth, kHeight, formatARGB, 32, 0, true, false, 3);
    const int configured = scene.ConfigureBufferContext(probe.device.load());
    m_window->AddChild(&scene);
    m_window->Unlock();
    ASSERT_EQ(made, 0);
    ASSERT_EQ(configured, 0);
    m_device = probe.device.load();
    // The scene's first frame builds the lit programs on the window's GL
    // thread, which a loaded machine takes its time over.
    scene.PostUpdateRect(nullptr);
    ASSERT_TRUE(ZorvikTest::WaitForPresentedFrame(m_window.get(), 120000));
  }
  // The scene sprite's off-screen picture: its buffer's image as the
  // device rendered it.
  std::vector<uint32_t> OffScreenPictureOf(S3DSceneSprite& scene) {
    TextureRead read = {vkl_cast<ZGLOpenGLContext>(m_device), scene.GetBuffer()->GetMainImage(), {}};
    if (read.context == nullptr || scene.GetBufferContext()->CallRenderProc(&TextureRead::Run, &read) != 0) {
      return {};
    }
    return read.texels;
  }
  bool RedrawnScene(S3DSceneSprite& scene) {
    scene.PostUpdateRect(nullptr);
    return WaitForPresentedFrame();
  }
  void HideScene(S3DSceneSprite& scene) {
    ASSERT_EQ(m_window->Lock(SSystem::WAIT_INFINITE), 0);
    m_window->DetachChild(&scene);
    m_window->Unlock();
  }
  // The window's screen: centre (100, 75), screen z 1000 (a scene unit at
  // depth 1000 is one pixel), filled with 0x203040, seen by camera.
  static void UseWindowScreen(S3DSceneSprite& scene, S3DScene::Camera& camera) {
    S3DScene::ScreenParameter screen;
    screen.fpCenterX = 100.0f;
    screen.fpCenterY = 75.0f;
    screen.fpScreenZ = 1000.0f;
    scene.SetScreenParameter(&screen);
    scene.SetFillBackColor(0xFF203040, true);
    scene.GetRootSpace().AddItem(&camera);
    scene.SetCurrentCamera(&camera);
  }
  S3DRenderDevice* m_device = nullptr;
};

}  // namespace scene_sprite_desktop_test
