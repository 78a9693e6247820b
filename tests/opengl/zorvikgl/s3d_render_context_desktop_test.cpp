// The render contexts a script holds, on the test desktop: a thread of its
// own (as a script's) draws a lit, textured square through S3DRenderContext
// of the hybrid, the software and the OpenGL buffered kind into an image,
// the OpenGL window's painter shows the image, and the screen, read back
// with XGetImage, shows the software renderer's picture of the same calls
// (within 8 per channel).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/render3d/s3d_software_renderer.h"
#include "common/zorvikgl/window/zgl_window_interfaces.h"
#include "common/zorvikgl/zgl_image.h"
#include "gl_test_support.h"
#include "linux/platform/pf_window.h"
#include "lit_scene.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_window.h"
#include "support/wait_until.h"
#include "support/x_fixture.h"

namespace {

using namespace ZorvikGL;
using ZorvikTest::kLitSceneSide;

constexpr uint32_t kDesktopClear = 0xFF204060u;
constexpr uint32_t kDesktopBackground = 0x000000u;

void MakeDesktopPicture(ZGLImage& image) {
  ASSERT_EQ(image.CreateBuffer(kLitSceneSide, kLitSceneSide, formatARGB, 32), 0);
}

// 0xRRGGBB pixels, rows from the top, of a host image.
std::vector<uint32_t> PicturePixels(ZGLImage& image) {
  ZGLImageInfo info{};
  const uint8_t* bits = image.LockBuffer(&info, lockRead, nullptr);
  std::vector<uint32_t> pixels(size_t(kLitSceneSide * kLitSceneSide));
  for (int y = 0; bits != nullptr && y < kLitSceneSide; ++y) {
    for (int x = 0; x < kLitSceneSide; ++x) {
      uint32_t argb = 0;
      std::memcpy(&argb, bits + y * info.pitchLine + x * 4, 4);
      pixels[size_t(y * kLitSceneSide + x)] = argb & 0xFFFFFF;
    }
  }
  image.UnlockBuffer(lockRead);
  return pixels;
}

// Shows the picture at the client area's top-left corner on black.
class PicturePaint : public ZGLPaintInterface {
 public:
  void Paint(ZGLAbstractWindow*, S3DRenderContextInterface* context) override {
    context->FillClearTarget(0xFF000000 | kDesktopBackground, 0);
    ZGLImage* picture = shown.load();
    if (picture == nullptr) {
      return;
    }
    ZGLPaintParam param{};
    param.nFlags = paintUnsmoothStretch;
    context->DrawImage(&param, picture, nullptr);
  }
  std::atomic<ZGLImage*> shown{nullptr};
};

class RenderContextDesktopTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 48;

  void SetUp() override {
    if (!ZPlatform::IsWindowSystemAvailable() || !m_x.Open()) {
      GTEST_SKIP() << "needs the test desktop (scripts/desktop-session.sh)";
    }
    SSystem::Initialize();
    m_pWindow = std::make_unique<ZGLWindow>();
    ASSERT_EQ(m_pWindow->CreateWindow(u"render contexts", kWidth, kHeight, 0, nullptr), 0);
    m_xid = ZPlatform::NativeWindowId(static_cast<ZPlatform::NativeWindow*>(m_pWindow->GetWindowHandle()));
    ASSERT_TRUE(m_x.WaitViewable(m_xid));
    ZorvikTest::KeepGLDriversLoaded();
    ASSERT_EQ(m_pWindow->Lock(SSystem::WAIT_INFINITE), 0);
    m_pWindow->SetPaintInterface(&m_paint);
    m_pWindow->Unlock();
  }
  void TearDown() override {
    if (m_pWindow == nullptr) {
      return;
    }
    if (m_pWindow->Lock(SSystem::WAIT_INFINITE) == 0) {
      m_pWindow->SetPaintInterface(nullptr);
      m_pWindow->Unlock();
    }
    m_pWindow->CloseWindow();
    m_pWindow.reset();
    SSystem::Finalize();
  }

  // Until the client area shows the picture at its corner and the
  // background elsewhere (asking for frames meanwhile); the pixels that
  // differ at the last look otherwise.
  ::testing::AssertionResult ScreenShows(const std::vector<uint32_t>& picture) {
    std::string last = "no screen";
    const bool shown = ZorvikTest::WaitUntil([&] {
      m_pWindow->PostUpdate(nullptr);
      int area[4] = {};
      if (!m_x.WindowArea(m_xid, area)) {
        return false;
      }
      const std::vector<uint32_t> pixels = m_x.ScreenPixels(area[0], area[1], area[2], area[3]);
      if (pixels.empty() || pixels.size() != size_t(area[2]) * size_t(area[3])) {
        return false;
      }
      int bad = 0;
      last.clear();
      for (int y = 0; y < area[3]; ++y) {
        for (int x = 0; x < area[2]; ++x) {
          const bool inside = x < kLitSceneSide && y < kLitSceneSide;
          const uint32_t want = inside ? picture[size_t(y * kLitSceneSide + x)] : kDesktopBackground;
          const uint32_t got = pixels[size_t(y * area[2] + x)];
          if (!Near(got, want) && bad++ < 4) {
            last += " (" + std::to_string(x) + "," + std::to_string(y) + ") " + Hex(got) + " want " + Hex(want);
          }
        }
      }
      return bad == 0;
    });
    if (shown) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the screen differs:" << last;
  }
  static bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8) {
        return false;
      }
    }
    return true;
  }
  static std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%06x", value);
    return text;
  }

  ZorvikTest::XFixture m_x;
  std::unique_ptr<ZGLWindow> m_pWindow;
  uint64_t m_xid = 0;
  PicturePaint m_paint;
};

TEST_F(RenderContextDesktopTest, AScriptThreadsLitTexturedSquareShowsInTheWindowForEachKind) {
  ZGLImage texture;
  ASSERT_EQ(texture.CreateBuffer(16, 16, formatARGB, 32), 0);
  {
    ZGLImageInfo info{};
    uint8_t* bits = texture.LockBuffer(&info, lockWrite, nullptr);
    ASSERT_NE(bits, nullptr);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const uint32_t texel = ZorvikTest::LitSceneTexel(x, y);
        std::memcpy(bits + y * info.pitchLine + x * info.pitchPixel, &texel, 4);
      }
    }
    texture.UnlockBuffer(lockWrite);
  }
  const ZorvikTest::LitSceneCalls scene(&texture);
  ZGLImage reference;
  MakeDesktopPicture(reference);
  {
    S3DSoftwareRenderer software;
    ZorvikTest::DrawLitScene(software, reference, scene, kDesktopClear);
  }
  const std::vector<uint32_t> want = PicturePixels(reference);
  // The square covers pixels 8 to 23 both ways, lit (not the texel's own
  // colour, not the clear).
  ASSERT_NE(want[16 * kLitSceneSide + 16], kDesktopClear & 0xFFFFFF);
  ASSERT_EQ(want[4 * kLitSceneSide + 4], kDesktopClear & 0xFFFFFF);

  auto* device = vkl_cast<ZGLOpenGLContext>(m_pWindow.get());
  ASSERT_NE(device, nullptr);
  for (const int32_t kind : {s3dRendererHybrid, s3dRendererSoftware, s3dRendererOpenGL}) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    ZGLImage picture;
    MakeDesktopPicture(picture);
    std::thread script([&] {
      SCOPED_TRACE("kind " + std::to_string(kind) + ", script thread");
      S3DRenderContext facade(S3DRenderContext::CreateRenderer(kind), true);
      ASSERT_NE(facade.GetRenderer(), nullptr);
      if (kind != s3dRendererSoftware) {
        // The OpenGL kinds draw on the window's device, whose textures its
        // frames show.
        S3DRenderDevice* before = facade.GetRenderDevice(0, 0);
        EXPECT_EQ(facade.SetRenderDevice(device, 0, 0), 0);
        EXPECT_EQ(facade.GetRenderDevice(0, 0), device) << "was " << before;
      }
      ZorvikTest::DrawLitScene(facade, picture, scene, kDesktopClear);
    });
    script.join();
    m_paint.shown = &picture;
    EXPECT_TRUE(ScreenShows(want));
    m_paint.shown = nullptr;
    // The next frame no longer draws the picture before it goes.
    ASSERT_EQ(m_pWindow->Lock(SSystem::WAIT_INFINITE), 0);
    m_pWindow->Unlock();
  }
}

}  // namespace
