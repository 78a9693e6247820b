// The window view framework: the order of one frame's calls (mono and
// stereo producers, secondary and exclusive views, the client pass), the
// exterior margins with their fills and tiles, images without pixels, and
// the display-method producer's forwarding and replaced targets.
#include "common/zorvikgl/window/zgl_window_view_framework.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/window/zgl_secondary_view_producer.h"
#include "common/zorvikgl/window/zgl_window_display_method.h"
#include "common/zorvikgl/window/zgl_window_display_method_producer.h"
#include "common/zorvikgl/window/zgl_window_interfaces.h"
#include "common/zorvikgl/window/zgl_window_view_producer.h"
#include "common/zorvikgl/zgl_image.h"
#include "support/bare_window.h"
#include "support/null_render_context.h"

namespace {

using namespace ZorvikGL;

using Log = std::vector<std::string>;

// A render context that writes its calls into the log.
class LoggingContext : public ZorvikTest::NullRenderContext {
 public:
  // Contexts, paints, producers and methods of one test write into the same log by reference, so
  // the log gives the order of calls across objects. It must outlive them all.
  LoggingContext(Log& log, std::string name) : m_log(log), m_name(std::move(name)) {}
  int ResetTransformation() override { return Add("reset"); }
  // The colour is logged as a decimal number, so the expected texts hold the decimal form of the
  // ARGB value.
  int FillRectangle(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb, double, unsigned) override {
    return Add("fill " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
               std::to_string(h) + " " + std::to_string(argb));
  }
  int DrawImage(const ZGLPaintParam* param, ZGLImageObject*, const ZGLImageRect*) override {
    // Of the transform, the offsets a13 and a23 and the scale a11 are logged, which is enough to
    // tell where a tile lands and how large it is.
    const ZGLAffine& a = *param->pAffine;
    char text[64];
    std::snprintf(text, sizeof(text), "tile %g,%g x%g", double(a.a13), double(a.a23), double(a.a11));
    return Add(text);
  }
  int SelectParallaxView(int view) override {
    // The base is called as well, so what it does with the selection is not lost by logging.
    NullRenderContext::SelectParallaxView(view);
    return Add("view " + std::to_string(view));
  }
  std::string Name() const { return m_name; }

 private:
  int Add(const std::string& text) {
    m_log.push_back(m_name + ": " + text);
    return 0;
  }
  Log& m_log;
  std::string m_name;
};

class LoggingPaint : public ZGLPaintInterface {
 public:
  LoggingPaint(Log& log, std::string name) : m_log(log), m_name(std::move(name)) {}
  void Paint(ZGLAbstractWindow* window, S3DRenderContextInterface* context) override {
    // Read during the paint itself, since the current secondary producer is meant to be set just
    // while its view is drawn.
    const ZGLSecondaryViewProducer* current = ZGLSecondaryViewProducer::Current();
    // The cast relies on the test objects handing out no other kind of context. "UNLOCKED" appears
    // in none of the expected logs, so each comparison also checks that the window is locked while
    // it is painted.
    m_log.push_back(m_name + " paint " + static_cast<LoggingContext*>(context)->Name() +
                    (current != nullptr ? " (secondary current)" : "") +
                    (window->GetLockCount() > 0 ? "" : " UNLOCKED"));
  }
  void PrePaint(ZGLAbstractWindow*) override { m_log.push_back(m_name + " pre"); }
  void PostPaint(ZGLAbstractWindow*) override { m_log.push_back(m_name + " post"); }

 private:
  Log& m_log;
  std::string m_name;
};

// A producer whose contexts log; stereo or mono, and the display rectangle
// of its internal display.
class LoggingProducer : public ZGLWindowViewProducer {
 public:
  // Two separate contexts, so the log tells the scene pass from the client pass by name.
  explicit LoggingProducer(Log& log) : m_log(log), scene(log, "scene"), client(log, "client") {}
  uint64_t GetDisplayFlags() override { return 0; }
  void OnDisplaySizeChanged(ZGLAbstractWindow*, int32_t, int32_t) override {}
  void OnClientSizeChanged(ZGLAbstractWindow*, int32_t w, int32_t h) override {
    m_log.push_back("inner client " + std::to_string(w) + "x" + std::to_string(h));
  }
  void OnWindowCreated(ZGLAbstractWindow*) override {}
  void OnWindowDestroyed(ZGLAbstractWindow*) override {}
  void OnWindowMoved(ZGLAbstractWindow*) override {}
  bool EnterFullScreen(ZGLAbstractWindow*, uint32_t, uint32_t, bool, const char*) override { return false; }
  void LeaveFullScreen(ZGLAbstractWindow*) override {}
  void GetViewportRect(int32_t rect[4]) override { std::copy(viewport, viewport + 4, rect); }
  // Offers no rectangle of its own; the margins expected below match the one DisplayWindow gives.
  bool GetInternalDisplayRect(int32_t*) override { return false; }
  void GetDisplayToClientTransform(float*) override {}
  int BeginRender(ZGLAbstractWindow*) override { return 0; }
  int EndRender(ZGLAbstractWindow*) override { return 0; }
  S3DRenderContextInterface* GetRenderContext(ZGLAbstractWindow*, bool, const int32_t*, ZGLImage* colour,
                                              ZGLImage*, ZGLImage* colour2, ZGLImage*) override {
    // Keeps the targets it was handed, so a test can see which images a wrapping producer put in
    // place of the caller's.
    lastColour = colour;
    lastColour2 = colour2;
    return &scene;
  }
  void ReleaseRenderContext(ZGLAbstractWindow*, S3DRenderContextInterface*, bool) override {}
  S3DRenderContextInterface* GetClientRenderContext(ZGLAbstractWindow*, bool, const int32_t*, ZGLImage*, ZGLImage*,
                                                    ZGLImage*, ZGLImage*) override {
    return &client;
  }
  void ReleaseClientRenderContext(ZGLAbstractWindow*, S3DRenderContextInterface*, bool) override {}
  void EndFrame(ZGLAbstractWindow*, bool, bool) override { m_log.push_back("inner end frame"); }
  int EnableZBuffer(ZGLAbstractWindow*, bool) override { return 0; }
  int EnableLayered(ZGLAbstractWindow*, bool) override { return 0; }
  // Answers 1 where LoggingMethod answers 0, so the result shows who handled the request.
  int SetStereoDisplayMode(ZGLAbstractWindow*, const char16_t*, uint64_t, uint64_t) override { return 1; }
  bool IsStereoDisplayActive() override { return stereo; }
  bool IsSupportedStereoDisplayMode(ZGLAbstractWindow*, const char16_t*) override { return false; }
  int32_t* GetDisplaySize(int32_t size[2]) override { return size; }
  VKLObject* GetViewProducer() override { return nullptr; }

  Log& m_log;
  LoggingContext scene;
  LoggingContext client;
  bool stereo = false;
  int32_t viewport[4] = {0, 0, 0, 0};
  ZGLImage* lastColour = nullptr;
  ZGLImage* lastColour2 = nullptr;
};

// A window whose internal display is given by the test.
class DisplayWindow : public ZorvikTest::BareWindow {
 public:
  // Both rectangles are x, y, width, height. A display of 640 at x = 80 in a client width of 800
  // leaves margins of 80 pixels on the left and from 720 on the right, and none above or below.
  int GetInternalDisplayPosition(int32_t render[4], int32_t display[4]) override {
    std::copy(client, client + 4, render);
    std::copy(displayRect, displayRect + 4, display);
    return 0;
  }
  int32_t client[4] = {0, 0, 800, 480};
  int32_t displayRect[4] = {80, 0, 640, 480};
};

class Secondary : public ZGLSecondaryViewProducer {
 public:
  // Being exclusive is a property the producer reports. The main view is hidden once the framework
  // is also told to use it through SetExclusiveView.
  Secondary(Log& log, bool exclusive) : context(log, "secondary"), m_bExclusive(exclusive) {}
  S3DRenderContextInterface* GetRenderContext(ZGLAbstractWindow*) override { return &context; }
  void ReleaseRenderContext(ZGLAbstractWindow*, S3DRenderContextInterface*) override {}
  // Not stereo, so its view is painted once, as view -1.
  bool IsStereo() override { return false; }
  bool IsExclusive() override { return m_bExclusive; }
  bool IsActive() override { return true; }
  LoggingContext context;

 private:
  bool m_bExclusive;
};

class ViewFrameworkTest : public ::testing::Test {
 protected:
  // The system library is started and stopped around each test, so the two calls have to stay
  // paired.
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override { SSystem::Finalize(); }
  Log log;
};

TEST_F(ViewFrameworkTest, OneFrameCallsInOrderMonoAndStereo) {
  DisplayWindow window;
  LoggingProducer producer(log);
  LoggingPaint paint(log, "P"), direct(log, "D");
  ZGLWindowViewFramework framework;
  // The colour is given without alpha and filled as opaque: 0x102030 becomes 0xFF102030, which is
  // 4279246896 in the log.
  framework.SetExteriorBackground(exteriorFillColor, 0x102030, nullptr, nullptr, nullptr, nullptr, nullptr);
  framework.RenderFrame(&window, &producer, &paint, &direct, nullptr, nullptr);
  // Both paints prepare before anything is drawn and finish after everything is. The scene is
  // painted first, then the client context gets the margins, and the direct paint comes over them.
  // View -1 stands for a mono pass.
  const Log mono = {"P pre",           "D pre",         "scene: view -1",         "scene: reset",
                    "P paint scene",   "client: view -1", "client: reset",        "client: fill 0,0 80x480 4279246896",
                    "client: fill 720,0 80x480 4279246896", "D paint client", "P post",  "D post"};
  EXPECT_EQ(log, mono);

  log.clear();
  producer.stereo = true;
  // No direct paint this time, so the client pass consists of the margins alone.
  framework.RenderFrame(&window, &producer, &paint, nullptr, nullptr, nullptr);
  // All scene views come before the client views, and each view selects its side and resets the
  // transform before drawing. The margins are filled once per eye, while the pre and post calls
  // remain one per frame.
  const Log stereo = {"P pre",          "scene: view 0", "scene: reset",   "P paint scene",
                      "scene: view 1",  "scene: reset",  "P paint scene",  "client: view 0",
                      "client: reset",  "client: fill 0,0 80x480 4279246896", "client: fill 720,0 80x480 4279246896",
                      "client: view 1", "client: reset", "client: fill 0,0 80x480 4279246896",
                      "client: fill 720,0 80x480 4279246896", "P post"};
  EXPECT_EQ(log, stereo);
  // The locks taken during both frames have been given back.
  EXPECT_EQ(window.GetLockCount(), 0);
}

TEST_F(ViewFrameworkTest, SecondaryViewsComeFirstAndAnExclusiveOneHidesTheMainView) {
  DisplayWindow window;
  // The display now covers the whole client width, so there are no margins and the log holds no
  // fills.
  window.displayRect[0] = 0;
  window.displayRect[2] = 800;
  LoggingProducer producer(log);
  LoggingPaint paint(log, "P");
  Secondary second(log, true);
  ZGLWindowViewFramework framework;
  // The framework is given a plain pointer. The producer is declared before it and so is destroyed
  // after it.
  framework.AddSecondaryViewProducer(&second);
  framework.RenderFrame(&window, &producer, &paint, nullptr, nullptr, nullptr);
  const Log both = {"P pre", "secondary: view -1", "secondary: reset", "P paint secondary (secondary current)",
                    "scene: view -1", "scene: reset", "P paint scene", "client: view -1", "client: reset",
                    "P post"};
  EXPECT_EQ(log, both);
  // The current producer is cleared after its view; otherwise later paints would take themselves
  // for secondary ones.
  EXPECT_EQ(ZGLSecondaryViewProducer::Current(), nullptr);
  log.clear();
  framework.SetExclusiveView(&second);
  framework.RenderFrame(&window, &producer, &paint, nullptr, nullptr, nullptr);
  // The scene and the client pass are both gone, yet the paint still gets its pre and post calls.
  const Log exclusive = {"P pre", "secondary: view -1", "secondary: reset", "P paint secondary (secondary current)",
                         "P post"};
  EXPECT_EQ(log, exclusive);
}

TEST_F(ViewFrameworkTest, TilesEndAtTheDisplayAndImagesWithoutPixelsAreSkipped) {
  ZGLImage tile;
  ASSERT_EQ(tile.CreateBuffer(30, 40, formatARGB, 32), 0);
  LoggingContext context(log, "c");
  // A 30-pixel tile in an 80-pixel left margin, aligned to its right edge.
  ZGLWindowViewFramework::TileImage(&context, &tile, 0, 0, 80, 40, true, false, 1.0);
  EXPECT_EQ(log, (Log{"c: tile -10,0 x1", "c: tile 20,0 x1", "c: tile 50,0 x1"}));
  log.clear();
  // At scale 0.5 the tile is 15 x 20, so four tiles fill 60 pixels exactly and one row fills the
  // height.
  ZGLWindowViewFramework::TileImage(&context, &tile, 0, 0, 60, 20, false, true, 0.5);
  EXPECT_EQ(log, (Log{"c: tile 0,0 x0.5", "c: tile 15,0 x0.5", "c: tile 30,0 x0.5", "c: tile 45,0 x0.5"}));

  // An image of no pixels, a scale of 0 and one too small to count never
  // end a frame: they draw nothing.
  log.clear();
  ZGLImage empty;
  ZGLWindowViewFramework::TileImage(&context, &empty, 0, 0, 80, 480, true, false, 1.0);
  ZGLWindowViewFramework::TileImage(&context, &tile, 0, 0, 80, 480, true, false, 0.0);
  ZGLWindowViewFramework::TileImage(&context, &tile, 0, 0, 80, 480, true, false, 1e-9);
  EXPECT_TRUE(log.empty());

  // Through the margins: the left image (or the tile) with stretch.
  DisplayWindow window;
  LoggingProducer producer(log);
  ZGLWindowViewFramework framework;
  // The left margin has no image of its own and falls back to the tile. The right one has an
  // image, though without pixels, and so draws nothing instead of falling back.
  framework.SetExteriorBackground(exteriorStretch, 0, &tile, nullptr, &empty, nullptr, nullptr);
  framework.PaintExterior(&window, &context);
  // Left: the tile at 480 / 40; right: an image without pixels.
  EXPECT_EQ(log, (Log{"c: tile -280,0 x12"}));
}

// The display-method producer: forwards, renders into its own images (the
// second only for stereo methods) and presents through its method.
class LoggingMethod : public ZGLWindowDisplayMethod {
 public:
  LoggingMethod(Log& log, bool stereo) : m_log(log), m_bStereo(stereo) {}
  // Logging the destruction lets the test see when a replaced method is deleted, and that this
  // comes after it was told of the window's end.
  ~LoggingMethod() override { m_log.push_back("method deleted"); }
  void OnClientSizeChanged(ZGLAbstractWindow*, int32_t w, int32_t h) override {
    m_log.push_back("method client " + std::to_string(w) + "x" + std::to_string(h));
  }
  void OnWindowCreated(ZGLAbstractWindow*) override { m_log.push_back("method created"); }
  void OnWindowDestroyed(ZGLAbstractWindow*) override { m_log.push_back("method destroyed"); }
  void OnWindowMoved(ZGLAbstractWindow*) override { m_log.push_back("method moved"); }
  bool EnterFullScreen(ZGLAbstractWindow*, uint32_t, uint32_t, bool, const char*) override { return false; }
  void LeaveFullScreen(ZGLAbstractWindow*) override {}
  int Present(ZGLAbstractWindow*, ZGLImage* first, ZGLImage* second) override {
    // Shows which images were passed: a missing second one adds nothing to the text, a missing
    // first one becomes "-".
    m_log.push_back(std::string("present ") + (first != nullptr ? "first" : "-") + (second != nullptr ? " second" : ""));
    return 0;
  }
  // Takes the first 64-bit mode value of the producer's call as two 32-bit halves.
  int SetStereoDisplayMode(ZGLAbstractWindow*, const char16_t*, uint32_t low, uint32_t high) override {
    m_log.push_back("mode " + std::to_string(low) + " " + std::to_string(high));
    return 0;
  }
  bool IsStereo() override { return m_bStereo; }
  bool IsSupportedStereoDisplayMode(ZGLAbstractWindow*, const char16_t*) override { return true; }

 private:
  Log& m_log;
  bool m_bStereo;
};

TEST_F(ViewFrameworkTest, DisplayMethodProducerRendersIntoItsImagesAndPresentsThem) {
  DisplayWindow window;
  // Made on the heap because it is handed over to the wrapper; the test deletes it after taking it
  // back at the end.
  auto* inner = new LoggingProducer(log);
  ZGLWindowDisplayMethodProducer wrapper(&window, inner);
  EXPECT_TRUE(wrapper.IsKindOf(&ZGLWindowViewProducer::m_RuntimeClass));
  // Without a display method the request goes to the inner producer, whose answer is 1.
  EXPECT_EQ(wrapper.SetStereoDisplayMode(&window, u"x", 1, 0), 1);
  EXPECT_FALSE(wrapper.IsStereoDisplayActive());
  // Both images take the client size at once, even though no method is there yet to use them, and
  // the inner producer is told as well.
  wrapper.OnClientSizeChanged(&window, 64, 48);
  EXPECT_EQ(wrapper.GetFirstColorImage().GetWidth(), 64);
  EXPECT_EQ(wrapper.GetSecondColorImage().GetHeight(), 48);
  wrapper.ExchangeDisplayMethod(new LoggingMethod(log, true));
  // A replaced method hears that the window is destroyed and is deleted before its successor is
  // attached. The new one is then told of the creation, the current client size and the position,
  // because it missed those events when they happened.
  wrapper.ExchangeDisplayMethod(new LoggingMethod(log, true));
  EXPECT_EQ(log, (Log{"inner client 64x48", "method created", "method client 64x48", "method moved",
                      "method destroyed", "method deleted", "method created", "method client 64x48",
                      "method moved"}));
  log.clear();
  ZGLImage target;
  // The caller's target is set aside: the inner producer has to draw into the wrapper's images, or
  // there would be nothing to present.
  wrapper.GetRenderContext(&window, true, nullptr, &target, nullptr, nullptr, nullptr);
  EXPECT_EQ(inner->lastColour, &wrapper.GetFirstColorImage());
  EXPECT_EQ(inner->lastColour2, &wrapper.GetSecondColorImage());
  // The answer comes from the method, as the inner producer's own stereo flag is still false.
  EXPECT_TRUE(wrapper.IsStereoDisplayActive());
  wrapper.EndFrame(&window, true, true);
  // The value is split into halves: 0x200000001 has 1 in its low and 2 in its high 32 bits. The 0
  // returned is the method's answer.
  EXPECT_EQ(wrapper.SetStereoDisplayMode(&window, u"x", 0x200000001ull, 0), 0);
  // No "inner end frame" appears: with a method in place, presenting takes the place of the inner
  // producer's end of frame.
  EXPECT_EQ(log, (Log{"present first second", "mode 1 2"}));

  // A mono method gets the first image only.
  log.clear();
  wrapper.ExchangeDisplayMethod(new LoggingMethod(log, false));
  // Drops the entries of the exchange, which were checked above.
  log.clear();
  wrapper.GetRenderContext(&window, true, nullptr, &target, nullptr, nullptr, nullptr);
  // The null target tells the inner producer that there is no second eye to draw, although the
  // wrapper still has its second image.
  EXPECT_EQ(inner->lastColour2, nullptr);
  wrapper.EndFrame(&window, true, true);
  EXPECT_EQ(log, (Log{"present first"}));

  // Taken back, the inner producer outlives the wrapper.
  ZGLWindowViewProducer* back = wrapper.TakeInnerProducer();
  EXPECT_EQ(back, inner);
  delete back;
}

TEST_F(ViewFrameworkTest, FactoryKnowsTheGdiMethodsOnly) {
  // The caller owns the method created and deletes it.
  for (const char16_t* id : {u"AnaglyphView", u"InterleavedView"}) {
    ZGLWindowDisplayMethod* method = zglCreateGDIDisplayMethod(id);
    ASSERT_NE(method, nullptr);
    EXPECT_TRUE(method->IsSupportedStereoDisplayMode(nullptr, id));
    EXPECT_TRUE(method->IsStereo());
    delete method;
  }
  // Names are compared exactly, so the lower-case spelling is unknown, and an empty or null name
  // gives null as well. The cast gives the null entry the same type as the strings, without which
  // the list's element type could not be deduced.
  for (const char16_t* id : {u"NVStereoBLT", u"anaglyphview", u"", static_cast<const char16_t*>(nullptr)}) {
    EXPECT_EQ(zglCreateGDIDisplayMethod(id), nullptr);
  }
}

}  // namespace
