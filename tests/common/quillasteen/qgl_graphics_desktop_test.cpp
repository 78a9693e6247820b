// The graphics processor on the test desktop: its screens drawn by an
// OpenGL window (Mesa's software renderer), read back from the screen and
// compared with a tree of plain sprites that the test places through the
// sprite API and that the same window draws. Screens made, swapped, cloned
// and deleted; a layer of the default style that takes no image; ".oxq"
// added to image names; a loop move and a layer_wait_move that holds until
// its move ends; screens 0 and 2 saved and read back; a cross-fade of two
// images that leaves only "@sub". The layers move on a clock of the test's:
// the window's own frame updates do not reach them. Everything that changes
// the screens runs under the window's lock, as a host's frames run the
// kernel, since the window's thread draws them meanwhile.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/quillasteen/qgl_graphics_processor.h"
#include "common/system/s_initialize.h"
#include "common/system/s_signal_event.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikglx/sprite/zglx_window_sprite.h"
#include "linux/platform/pf_window.h"
#include "qgl_test_support.h"
#include "support/gl_drivers.h"
#include "support/presented_frame.h"
#include "support/x_fixture.h"

namespace QuillasteenTest {

using QuillasteenGL::QGLGraphicsProcessor;
using ZorvikGL::ZGLSprite;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr uint32_t kBack = 0x203040;
constexpr uint32_t kRed = 0xE04020;
constexpr uint32_t kBlue = 0x2040E0;
constexpr uint32_t kGreen = 0x30C060;

// A width x height, 32-bit Windows bitmap of one opaque colour (0xRRGGBB).
std::string SolidBitmap(int width, int height, uint32_t rgb) {
  std::string bytes = "BM";
  auto put = [&bytes](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
      bytes.push_back(static_cast<char>(value >> (8 * i)));
    }
  };
  const int stride = width * 4;
  put(54 + stride * height, 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(width, 4);
  put(height, 4);
  put(1, 2);
  put(32, 2);
  put(0, 4);
  put(stride * height, 4);
  put(2835, 4);
  put(2835, 4);
  put(0, 4);
  put(0, 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      put(0xFF000000 | rgb, 4);
    }
  }
  return bytes;
}

// A sprite that passes on only the milliseconds the test gives it: the
// window's frames update it with none.
class TestClockSprite : public ZGLSprite {
 public:
  void FrameUpdate(uint32_t) override {}
  void Advance(uint32_t msec) { ZGLSprite::FrameUpdate(msec); }
};

// A reference sprite: an image of the test's files at a place, opaque
// unless given a transparency (0 to 256).
struct Placed {
  const char* file;
  int x, y;
  int transparency = 0;
};

class OwnDesktopGraphicsTest : public KernelTest {
 protected:
  void SetUp() override {
    if (!ZPlatform::IsWindowSystemAvailable() || !m_x.Open()) {
      GTEST_SKIP() << "needs the test desktop (scripts/desktop-session.sh)";
    }
    // The window's frame loop keeps real time: on a clock that stands still
    // it would never tick, and what is posted to it for its next frame (the
    // release of its buffers when it closes) would wait forever.
    clock.UseRealTime();
    SSystem::Initialize();
    ZorvikGL::ZGLImageDecoderManager::RegisterDefaultDecoders();
    KernelTest::SetUp();
    graphics = static_cast<QGLGraphicsProcessor*>(kernel->AddProcessor(u"QuillasteenGL::QGLGraphicsProcessor"));
    ASSERT_NE(nullptr, graphics);
    graphics->SetParentSprite(&m_stage);
    manager.files["red.bmp"] = SolidBitmap(24, 16, kRed);
    manager.files["blue.bmp"] = SolidBitmap(24, 16, kBlue);
    manager.files["green.bmp"] = SolidBitmap(24, 16, kGreen);
    m_window = std::make_unique<ZorvikGL::ZGLWindowSprite>();
    m_window->SetFillBackColor(0xFF000000 | kBack, true);
    m_window->AddChild(&m_stage);
    m_window->AddChild(&m_reference);
    m_reference.SetVisible(false);
    ASSERT_EQ(0, m_window->CreateWindow(u"message script screens", kWidth, kHeight, 0, nullptr));
    m_xid = ZPlatform::NativeWindowId(static_cast<ZPlatform::NativeWindow*>(m_window->GetWindowHandle()));
    ASSERT_TRUE(m_xid != 0 && m_x.WaitViewable(m_xid));
    ZorvikTest::KeepGLDriversLoaded();
  }
  void TearDown() override {
    if (m_window == nullptr) {
      return;
    }
    // The sprites go while the window's GL thread can still release what
    // they left there.
    ClearReference();
    Staged([&] {
      m_window->DetachChild(&m_reference);
      m_window->DetachChild(&m_stage);
    });
    KernelTest::TearDown();
    m_window->CloseWindow();
    m_window.reset();
    SSystem::Finalize();
  }

  // Runs step under the lock the window's frames take.
  template <class Step>
  void Staged(Step step) {
    ASSERT_EQ(0, m_window->Lock(SSystem::WAIT_INFINITE));
    step();
    m_window->Unlock();
  }
  void RunStaged(const std::string& commands) {
    Staged([&] { Run(commands); });
  }
  void Turn() {
    Staged([&] { kernel->ExecuteThreads(); });
  }
  // Moves the layers' clock.
  void Advance(uint32_t msec) {
    Staged([&] { m_stage.Advance(msec); });
  }

  // The reference tree: the images placed through the sprite API.
  void Place(const std::vector<Placed>& sprites) {
    ClearReference();
    PlaceUnder(m_reference, sprites);
  }
  // The reference tree: one off-screen buffered sprite of width x height
  // at (x, y) with the images placed in it.
  void PlaceBuffered(int x, int y, int width, int height, const std::vector<Placed>& sprites) {
    ClearReference();
    auto* buffered = new ZGLSprite;
    buffered->CreateBuffer(width, height, 0, 32, 0, false, false, 1);
    buffered->SetPosition(x, y);
    m_reference.AddOwnedChild(buffered);
    PlaceUnder(*buffered, sprites);
  }
  void PlaceUnder(ZGLSprite& parent, const std::vector<Placed>& sprites) {
    for (const Placed& placed : sprites) {
      std::unique_ptr<ZorvikGL::ZGLImage> image = graphics->OpenImage(ZorvikTest::Utf16(placed.file).GetString());
      ASSERT_NE(nullptr, image) << placed.file;
      auto* sprite = new ZGLSprite;
      sprite->AttachAnimation(image.get(), nullptr);
      sprite->SetPosition(placed.x, placed.y);
      sprite->SetTransparency(placed.transparency);
      // Each later sprite a priority higher, as a cross-fade's new image is.
      sprite->ChangePriority(static_cast<int>(parent.GetChildCount()));
      parent.AddOwnedChild(sprite);
    }
  }
  void ClearReference() {
    ASSERT_EQ(0, m_window->Lock(SSystem::WAIT_INFINITE));
    while (m_reference.GetChildCount() > 0) {
      m_reference.RemoveChild(m_reference.GetChildAt(0));
    }
    m_window->Unlock();
  }

  // What the window shows of the processor's screens (or of the reference
  // tree): the pixels (0xRRGGBB) of a frame begun after the call.
  std::vector<uint32_t> Shown(bool reference) {
    EXPECT_EQ(0, m_window->Lock(SSystem::WAIT_INFINITE));
    m_stage.SetVisible(!reference);
    m_reference.SetVisible(reference);
    m_window->Unlock();
    if (!ZorvikTest::WaitForPresentedFrame(m_window.get())) {
      ADD_FAILURE() << "no frame was presented";
      return {};
    }
    int area[4] = {};
    if (!m_x.WindowArea(m_xid, area) || area[2] != kWidth || area[3] != kHeight) {
      ADD_FAILURE() << "the window's client area is not " << kWidth << " x " << kHeight;
      return {};
    }
    std::vector<uint32_t> pixels = m_x.ScreenPixels(area[0], area[1], kWidth, kHeight);
    for (uint32_t& pixel : pixels) {
      pixel &= 0xFFFFFF;
    }
    return pixels;
  }
  static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) {
    return pixels.empty() ? 0xFFFFFFFF : pixels[size_t(y) * kWidth + x];
  }

  // The processor's picture matches the reference tree's: every channel of
  // every pixel within 2 steps (rounding of the two draws); the reference
  // holds each placed image (it is not a blank window).
  void ExpectShownAsPlaced(const std::vector<Placed>& sprites, const std::string& what) {
    Place(sprites);
    const std::vector<uint32_t> reference = ExpectShownAsReference(what);
    EXPECT_EQ(kBack, At(reference, 0, 0)) << what;
    for (const Placed& placed : sprites) {
      EXPECT_NE(kBack, At(reference, placed.x + 12, placed.y + 8)) << what << ": " << placed.file;
    }
  }
  // The processor's picture matches the reference tree's, which it returns.
  std::vector<uint32_t> ExpectShownAsReference(const std::string& what) {
    const std::vector<uint32_t> drawn = Shown(false);
    const std::vector<uint32_t> reference = Shown(true);
    if (drawn.size() != size_t(kWidth * kHeight) || reference.size() != drawn.size()) {
      ADD_FAILURE() << what << ": no picture";
      return reference;
    }
    int differences = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
      for (int shift : {0, 8, 16}) {
        if (std::abs(int((drawn[i] >> shift) & 0xFF) - int((reference[i] >> shift) & 0xFF)) > 2) {
          ++differences;
          break;
        }
      }
    }
    EXPECT_EQ(0, differences) << what;
    return reference;
  }

  QGLGraphicsProcessor* graphics = nullptr;

 private:
  ZorvikTest::XFixture m_x;
  std::unique_ptr<ZorvikGL::ZGLWindowSprite> m_window;
  TestClockSprite m_stage;
  ZGLSprite m_reference;
  uint64_t m_xid = 0;
};

TEST_F(OwnDesktopGraphicsTest, ScreensInitSelectSwapCloneAndDeleteAsDrawn) {
  RunStaged("<screen_init screen='0' layer_type='layer'/><screen_select/>"
            "<layer_create class='image' id='a' layer_type='layer' file='red.bmp' x='10' y='10'/>"
            "<screen_init screen='2' layer_type='layer' priority='3'/><screen_select screen='2'/>"
            "<layer_create class='image' id='b' layer_type='layer' file='blue.bmp' x='80' y='20'/>");
  ExpectShownAsPlaced({{"red.bmp", 10, 10}, {"blue.bmp", 80, 20}}, "two screens");

  RunStaged("<screen_init screen='0' visible='false'/><screen_select screen='7'/>"
            "<layer_create class='image' id='c' layer_type='layer' file='green.bmp' x='40' y='60'/>");
  ExpectShownAsPlaced({{"red.bmp", 10, 10}, {"blue.bmp", 80, 20}},
                      "a second screen_init changes nothing; no screen 7, no layer");

  RunStaged("<screen_select screen='0'/><screen_swap/><screen_clone screen='1' src_screen='1'/>"
            "<screen_delete screen='2'/>");
  ASSERT_EQ(nullptr, graphics->GetScreen(0));
  ASSERT_NE(nullptr, graphics->GetScreen(1));
  ExpectShownAsPlaced({{"red.bmp", 10, 10}}, "swapped to 1, cloned onto itself, screen 2 deleted");

  RunStaged("<screen_clone screen='4' src_screen='1'/><screen_select screen='4'/>"
            "<layer_parameter layer='a' x='60' y='70'/>");
  ExpectShownAsPlaced({{"red.bmp", 10, 10}, {"red.bmp", 60, 70}}, "a clone is a copy of its own");
}

TEST_F(OwnDesktopGraphicsTest, DefaultStyleLayerWithoutImageAndOxqNames) {
  manager.files["pic.oxq"] = SolidBitmap(24, 16, kGreen);
  RunStaged("<screen_init layer_type='layer'/><screen_select/>"
            "<layer_create class='image' id='named' layer_type='layer' file='pic' x='30' y='20'/>"
            "<layer_create class='image' id='under' layer_type='layer' file='red.bmp' x='90' y='50'/>"
            "<layer_create class='image' id='default' file='pic' priority='5'/>");
  ASSERT_EQ(3u, graphics->GetCurrentScreen()->GetChildCount());
  ExpectShownAsPlaced({{"pic.oxq", 30, 20}, {"red.bmp", 90, 50}},
                      "\"pic\" opened as \"pic.oxq\"; the default style's layer takes no image and hides nothing");
}

TEST_F(OwnDesktopGraphicsTest, LoopMoveAndWaitMoveAsDrawn) {
  RunStaged("<screen_init layer_type='layer'/><screen_select/>"
            "<layer_create class='image' id='loop' layer_type='layer' file='red.bmp' x='10' y='10'/>"
            "<layer_pre_move layer='loop'/><layer_add_move layer='loop' x='50' time='1000'/>"
            "<layer_start_move layer='loop' loop='loop'/>"
            "<layer_create class='image' id='once' layer_type='layer' file='blue.bmp' x='10' y='60'/>"
            "<layer_pre_move layer='once'/><layer_add_move layer='once' x='110' time='800'/>"
            "<layer_start_move layer='once'/>");
  manager.files["wait"] = Module(
      "<layer_wait_move layer='once'/>"
      "<layer_create class='image' id='after' layer_type='layer' file='green.bmp' x='120' y='100'/>");
  ASSERT_NE(nullptr, kernel->CreateThread(u"wait", nullptr, nullptr, u"wait"));
  Turn();

  Advance(400);
  Turn();
  ASSERT_EQ(1u, kernel->GetThreadCount()) << "the wait holds while the move runs";
  ExpectShownAsPlaced({{"red.bmp", 26, 10}, {"blue.bmp", 60, 60}}, "both halfway at 400 ms");

  Advance(850);
  Turn();
  EXPECT_EQ(0u, kernel->GetThreadCount()) << "the wait ends with the move";
  ExpectShownAsPlaced({{"red.bmp", 20, 10}, {"blue.bmp", 110, 60}, {"green.bmp", 120, 100}},
                      "the loop began again at 1000 ms; the one-shot move ended and the waiting script went on");
}

TEST_F(OwnDesktopGraphicsTest, SavedScreensZeroAndTwoDrawAsBefore) {
  RunStaged("<screen_init screen='0' layer_type='layer'/><screen_select/>"
            "<layer_create class='image' id='a' layer_type='layer' file='red.bmp' x='10' y='10'/>"
            "<screen_init screen='2' layer_type='layer' priority='4'/><screen_select screen='2'/>"
            "<layer_create class='image' id='b' layer_type='layer' file='blue.bmp' x='70' y='40'/>");
  SSystem::SXMLDocument element;
  element.m_nKind = SSystem::SXMLDocument::nodeElement;
  ASSERT_EQ(0, graphics->SaveState(&element, kernel.get()));
  ASSERT_EQ(2u, element.m_arrayChildren.GetLength());

  RunStaged("<screen_delete screen='0'/><screen_delete screen='2'/>");
  ExpectShownAsPlaced({}, "both screens deleted");

  int loaded = -1;
  int applied = -1;
  Staged([&] {
    loaded = graphics->LoadState(&element, kernel.get());
    applied = graphics->ApplyState(kernel.get());
  });
  ASSERT_EQ(0, loaded);
  ASSERT_EQ(0, applied);
  ASSERT_EQ(3u, graphics->GetScreenCount());
  EXPECT_EQ(nullptr, graphics->GetScreen(1)) << "the index between the saved screens stays empty";
  // The layers' records name the images they were given; the restore opens
  // them again through the module manager.
  ExpectShownAsPlaced({{"red.bmp", 10, 10}, {"blue.bmp", 70, 40}}, "read back from the saved state");
}

TEST_F(OwnDesktopGraphicsTest, CrossFadeOfTwoImagesLeavesOnlyTheSub) {
  Configure("<config><graphics><styles layer_type='layer'>"
            "<style id='fading' layer_type='buf_layer' layer_width='24' layer_height='16'/>"
            "</styles></graphics></config>");
  RunStaged("<screen_init/><screen_select/>"
            "<layer_create class='image' id='f' style='fading' x='50' y='40'/>"
            "<layer_image layer='f' file='red.bmp'/>");
  Advance(16);
  ExpectShownAsPlaced({{"red.bmp", 50, 40}}, "the first image, faded in at once");

  RunStaged("<layer_image layer='f' file='blue.bmp' fade='500'/>");
  ExpectShownAsPlaced({{"red.bmp", 50, 40}}, "the new image starts invisible");

  Advance(250);
  // The old image at priority 0 and the new one at 1, both half way.
  PlaceBuffered(50, 40, 24, 16, {{"red.bmp", 0, 0, 128}, {"blue.bmp", 0, 0, 128}});
  const uint32_t mixed = At(ExpectShownAsReference("halfway: both images half transparent in the layer's buffer"), 62, 48);
  for (uint32_t pure : {kBack, kRed, kBlue}) {
    EXPECT_NE(pure, mixed) << std::hex << mixed;
  }

  Advance(250);
  Advance(16);
  ZGLSprite* layer = QuillasteenGL::qglFindLayerByPath(graphics->GetCurrentScreen(), u"f");
  ASSERT_NE(nullptr, layer);
  ASSERT_EQ(1u, layer->GetChildCount());
  EXPECT_NE(nullptr, layer->FindChildByPath(u"@sub"));
  ExpectShownAsPlaced({{"blue.bmp", 50, 40}}, "after 500 ms only the new image is left");
}

}  // namespace

}  // namespace QuillasteenTest
