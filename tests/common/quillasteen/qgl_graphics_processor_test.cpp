// The graphics processor without a display: screens under a parent sprite
// the test owns (init, select, swap, clone, delete), styles from the
// configuration, layers made by class with images served by the module
// manager (".oxq" added, a buffered default style that takes no image),
// layers of one file sharing one decoded image, layer_exist, moves by
// command on the clock the test moves through the parent's frame update, filters added and cleared, buffer freezes, movie
// layers (opened through the module manager, played, waited for, stopped),
// and saved screens read back whole (their layers' images opened again
// through the module manager) or refused (damaged, or naming classes that
// do not belong where they stand).
#include <algorithm>
#include <fstream>
#include <limits>
#include <vector>
#include <memory>
#include <string>

#include "common/palimor/pl_context.h"
#include "common/quillasteen/qgl_graphics_processor.h"
#include "common/system/s_initialize.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_shared_image_cache.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter_blend_alpha.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter_transparency_drawer.h"
#include "support/temp_directory.h"
#include "common/zorvikgl/zgl_media_player.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_animator.h"
#include "common/zorvikglx/sprite/zglx_sprite_movie.h"
#include "qgl_test_support.h"
#include "support/run_program.h"

namespace QuillasteenTest {

using QuillasteenGL::QGLGraphicsLayer;
using QuillasteenGL::QGLGraphicsProcessor;
using ZorvikGL::ZGLSprite;

namespace {

// A 2 x 2, 24-bit Windows bitmap.
std::string BitmapFile() {
  // Numbers go in lowest byte first, as the bitmap format wants. The size is 54 bytes of headers
  // plus 16 of pixels.
  std::string bytes = "BM";
  auto put32 = [&bytes](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto put16 = [&bytes](uint16_t v) {
    bytes.push_back(static_cast<char>(v));
    bytes.push_back(static_cast<char>(v >> 8));
  };
  put32(54 + 16);
  put32(0);
  put32(54);
  put32(40);
  put32(2);
  put32(2);
  put16(1);
  put16(24);
  put32(0);
  put32(16);
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  for (int row = 0; row < 2; ++row) {
    bytes += std::string("\x10\x20\x30\x40\x50\x60", 6);
    // A row of two 3-byte pixels has 6 bytes, and bitmap rows are padded to a multiple of four,
    // hence 2 zero bytes and 8 per row. None of the pixels is black, which the painting test
    // relies on when it counts lit pixels.
    bytes += std::string(2, '\0');
  }
  return bytes;
}

// A 2 x 2, 32-bit Windows bitmap: pixels a sprite shows as they are.
std::string Bitmap32File() {
  std::string bytes = "BM";
  auto put = [&bytes](uint32_t v, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
  };
  // Rows of two 4-byte pixels are 8 bytes long and need no padding, so the pixel data is again 16
  // bytes.
  for (uint32_t v : {54u + 16u, 0u, 54u, 40u, 2u, 2u}) put(v, 4);
  put(1, 2);
  put(32, 2);
  for (uint32_t v : {0u, 16u, 2835u, 2835u, 0u, 0u}) put(v, 4);
  for (uint32_t pixel : {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u}) put(pixel, 4);
  return bytes;
}

// Adds a graphics processor to the kernel that KernelTest sets up, and gives it a parent sprite
// owned by the test. Time passes only when a test calls FrameUpdate on that parent, and script
// threads go on only when the kernel is told to run them, so each test decides the order of the
// two.
class GraphicsTest : public KernelTest {
 protected:
  void SetUp() override {
    SSystem::Initialize();
    ZorvikGL::ZGLImageDecoderManager::RegisterDefaultDecoders();
    KernelTest::SetUp();
    // The processor is created by its class name. The cast keeps a null as null, so the check
    // below catches a name that creates nothing.
    graphics = static_cast<QGLGraphicsProcessor*>(kernel->AddProcessor(u"QuillasteenGL::QGLGraphicsProcessor"));
    ASSERT_NE(nullptr, graphics);
    parentSprite = std::make_unique<ZGLSprite>();
    graphics->SetParentSprite(parentSprite.get());
  }
  void TearDown() override {
    // The base teardown runs while the parent sprite still exists, because the processor was given
    // it as a bare pointer. The sprite goes next, and Finalize comes last.
    KernelTest::TearDown();
    parentSprite.reset();
    SSystem::Finalize();
  }
  void SetGlobal(const char16_t* name, int64_t value) {
    Palimor::PLContext* context = kernel->GetContext();
    // The value is cut to 32 bits here, so the 64-bit parameter does not mean that larger numbers
    // arrive whole.
    context->ReleaseObject(machine->CreateMember(context, name, context->NewNumber(static_cast<int32_t>(value))));
  }
  int64_t Global(const char16_t* name) {
    Palimor::PLObject* value = machine->GetMember(kernel->GetContext(), name);
    // 99 comes back when the variable is missing or holds no integer. The tests expect -1 or 0, so
    // neither case can pass for a result.
    int64_t number = 99;
    if (value != nullptr) {
      value->GetInteger(number);
    }
    kernel->GetContext()->ReleaseObject(value);
    return number;
  }
  // The module "wait" held on its first turn, then ended by a skip of kind.
  void ExpectWaitEndedBySkip(int kind) {
    // The caller must have stored a module named "wait" in the manager beforehand. A failed ASSERT
    // leaves only this helper, and the test that called it goes on.
    ASSERT_NE(nullptr, kernel->CreateThread(u"wait", nullptr, nullptr, u"wait"));
    kernel->ExecuteThreads();
    EXPECT_EQ(1u, kernel->GetThreadCount());
    // The kind is used in two ways: as a bit number in the request and as an index into the counts
    // of skips.
    skipper->requested = 1 << kind;
    kernel->ExecuteThreads();
    EXPECT_EQ(0u, kernel->GetThreadCount());
    EXPECT_EQ(1, skipper->skipped[kind]);
  }
  // The files opened since the last call, the test's modules left out.
  std::string OpenedFiles() {
    std::string names;
    for (const std::string& name : manager.opened) {
      // A prefix test: names beginning with "g" are dropped as the test's own modules. A resource
      // file given such a name would be missing from the list, while a module under another name,
      // such as "wait", would appear in it.
      if (name.rfind("g", 0) != 0) {
        names += (names.empty() ? "" : " ") + name;
      }
    }
    // Clearing makes each call report only what was opened since the one before, and tests also
    // call it just to forget earlier names.
    manager.opened.clear();
    return names;
  }
  // Paths start at the current screen, so a test has to select one first. Without a current screen
  // the result is null, the same as for a path that leads nowhere.
  ZGLSprite* Layer(const char16_t* path) {
    return graphics->GetCurrentScreen() != nullptr
               ? QuillasteenGL::qglFindLayerByPath(graphics->GetCurrentScreen(), path)
               : nullptr;
  }

  std::unique_ptr<ZGLSprite> parentSprite;
  // Owned by the kernel and borrowed here.
  QGLGraphicsProcessor* graphics = nullptr;
};

TEST_F(GraphicsTest, ScreensInitSelectSwapCloneDelete) {
  Run("<screen_init screen='0' priority='5'/><screen_init screen='0' visible='false'/>"
      "<screen_init screen='2' visible='false' layer_type='layer'/>");
  ASSERT_EQ(3u, graphics->GetScreenCount());
  QGLGraphicsLayer* first = graphics->GetScreen(0);
  ASSERT_NE(nullptr, first);
  EXPECT_TRUE(first->IsVisible()) << "a second screen_init changes nothing";
  // screen_init adds a base of 100 to the priority in the script: 100 + 5. The second screen_init
  // for the same index is ignored as a whole, so neither its visible='false' nor its missing
  // priority changes anything.
  EXPECT_EQ(105, first->GetPriority());
  EXPECT_EQ(QuillasteenGL::QGL_LAYER_FB_RAM, first->GetStyle().layer_type);
  EXPECT_EQ(parentSprite.get(), first->GetParent());
  // Three screens are counted although only two exist: the count runs to the highest index, and
  // the gap at 1 is null.
  EXPECT_EQ(nullptr, graphics->GetScreen(1));
  EXPECT_FALSE(graphics->GetScreen(2)->IsVisible());
  EXPECT_EQ(QuillasteenGL::QGL_LAYER_PLAIN, graphics->GetScreen(2)->GetStyle().layer_type);

  // Selecting a screen that does not exist leaves no current screen, and it does not keep the
  // former one.
  Run("<screen_select screen='7'/><layer_create class='x' id='a'/>");
  EXPECT_EQ(nullptr, graphics->GetCurrentScreen());
  EXPECT_EQ(0u, first->GetChildCount()) << "no current screen: layer commands do nothing";

  // Without attributes the swap exchanges indices 0 and 1. The current screen is remembered as a
  // layer, not as an index, so it follows its layer to index 1.
  Run("<screen_select screen='0'/><screen_swap/>");
  EXPECT_EQ(first, graphics->GetCurrentScreen()) << "the current screen stays the same layer";
  EXPECT_EQ(first, graphics->GetScreen(1));
  EXPECT_EQ(nullptr, graphics->GetScreen(0));

  Run("<screen_clone screen='1' src_screen='1' priority='3'/>");
  QGLGraphicsLayer* clone = graphics->GetScreen(1);
  ASSERT_NE(nullptr, clone);
  // From here on first is only compared and must not be used to reach the layer, because the copy
  // has taken the source's place.
  EXPECT_NE(first, clone) << "cloned onto its own index, the copy replaces the source";
  EXPECT_EQ(103, clone->GetPriority());
  EXPECT_EQ(nullptr, graphics->GetCurrentScreen()) << "the replaced screen was the current one";
  // The clone and screen 2. A replaced source left under the parent would make it three.
  EXPECT_EQ(2u, parentSprite->GetChildCount());

  // Deleting a screen that does not exist passes without a word, while an index out of range is
  // traced, so the trace below holds one line.
  Run("<screen_delete screen='2'/><screen_delete screen='9'/><screen_init screen='5000'/>");
  EXPECT_EQ(nullptr, graphics->GetScreen(2));
  EXPECT_EQ(1u, parentSprite->GetChildCount());
  EXPECT_EQ("screen number out of range: 5000\n", Traces());
}

TEST_F(GraphicsTest, ScreenPrioritiesNearTheIntLimitsAreClamped) {
  // The base priority (100) is added to the script's: the sum stays in int.
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  // Numbers are first brought into the range of int, and only then is the base added, with the sum
  // held to the range again. 2147483600 + 100 would overflow and becomes the maximum. -99999999999
  // first becomes the minimum, and adding 100 then gives -2147483548, the same as for the minimum
  // itself.
  const struct {
    const char* priority;
    int expected;
  } cases[] = {
      {"5", 105},
      {"2147483600", kMax},
      {"2147483647", kMax},
      {"99999999999", kMax},
      {"-2147483648", kMin + 100},
      {"-99999999999", kMin + 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.priority);
    const std::string priority = std::string("priority='") + c.priority + "'";
    // The clone names its own priority, so both commands go through the same addition, and each
    // case checks the two.
    Run("<screen_init screen='3' " + priority + "/><screen_clone screen='4' src_screen='3' " + priority + "/>");
    ASSERT_NE(nullptr, graphics->GetScreen(3));
    ASSERT_NE(nullptr, graphics->GetScreen(4));
    EXPECT_EQ(c.expected, graphics->GetScreen(3)->GetPriority());
    EXPECT_EQ(c.expected, graphics->GetScreen(4)->GetPriority());
    // Both screens have to go before the next case, since screen_init leaves a screen that already
    // exists as it is.
    Run("<screen_delete screen='3'/><screen_delete screen='4'/>");
  }
}

TEST_F(GraphicsTest, StylesFromTheConfiguration) {
  Configure("<config><graphics><styles layer_type='layer' layer_width='640'>"
            "<style id='wide' layer_width='2000' offset_x='7'/><style id='moved' ref='wide' offset_y='9'/>"
            "<style ref='wide'/><style id='typed' layer_type='buf_layer' priority='4'/></styles>"
            "<init_screen screen='3' style='moved'/></graphics></config>");
  EXPECT_EQ(640, graphics->GetDefaultStyle().layer_width);
  // The style takes the values of the one it refers to and then its own: width 2000 and offset_x 7
  // from "wide", offset_y 9 from itself.
  QuillasteenGL::LAYER_STYLE moved = graphics->GetStyle(u"moved", -1);
  EXPECT_EQ(2000, moved.layer_width);
  EXPECT_EQ(7, moved.offset_x);
  EXPECT_EQ(9, moved.offset_y);
  EXPECT_EQ(QuillasteenGL::QGL_LAYER_BUFFERED, graphics->GetStyle(u"typed", -1).layer_type);
  // An unknown name falls back to the default style with its width of 640. The second argument
  // then supplies the layer type, as the 6 checked below shows, while -1 leaves "typed" with the
  // type it was configured with.
  EXPECT_EQ(640, graphics->GetStyle(u"unknown", 6).layer_width);
  EXPECT_EQ(6, graphics->GetStyle(u"unknown", 6).layer_type);
  // Screens listed in the configuration are made here and not while it is read. Screen 3 gets
  // priority 0, so the base of 100 that screen_init adds does not apply to it.
  kernel->InitializeProcessors();
  QGLGraphicsLayer* initial = graphics->GetScreen(3);
  ASSERT_NE(nullptr, initial);
  EXPECT_EQ(7, initial->GetParameter().vDst.x);
  EXPECT_EQ(9, initial->GetParameter().vDst.y);
  EXPECT_EQ(0, initial->GetPriority());
}

TEST_F(GraphicsTest, ImageLayersAndTheirFiles) {
  manager.files["pic.oxq"] = BitmapFile();
  manager.files["a.b/pic.oxq"] = BitmapFile();
  manager.files["pic.bmp"] = BitmapFile();
  Run("<screen_init layer_type='layer_set'/><screen_select/>"
      "<layer_create class='image' id='buffered' file='pic'/>"
      "<layer_create class='image' id='plain' layer_type='layer' file='pic'/>"
      "<layer_create class='image' id='folder' layer_type='layer' file='a.b/pic'/>"
      "<layer_create class='image' id='named' layer_type='layer' file='pic.bmp' x='12' tr='64' priority='2'/>"
      "<layer_create class='image' id='missing' layer_type='layer' file='none'/>");
  // ".oxq" is added only when the file name has no extension: the dot in the folder "a.b" does not
  // count as one, and "pic.bmp" stays as it is. pic.oxq is opened twice, because the first layer
  // could not take the image and so nothing kept it for the second.
  EXPECT_EQ("pic.oxq pic.oxq a.b/pic.oxq pic.bmp none.oxq", OpenedFiles());
  EXPECT_EQ("QGLGraphicsProcessor:error:image レイヤーへ \"pic.oxq\" の読み込みに失敗しました。\n "
            "QGLGraphicsProcessor:error:image レイヤーへ \"none.oxq\" の読み込みに失敗しました。\n",
            Traces())
      << "the default style buffers the layer, which takes no image";
  for (const char16_t* id : {u"plain", u"folder", u"named"}) {
    ZGLSprite* layer = Layer(id);
    ASSERT_NE(nullptr, layer) << ZorvikTest::Utf8(id);
    EXPECT_NE(nullptr, layer->GetImage()) << ZorvikTest::Utf8(id);
  }
  ZGLSprite* named = Layer(u"named");
  EXPECT_EQ(12, named->GetParameter().vDst.x);
  EXPECT_EQ(64, named->GetParameter().nTransparency);
  // Layers get the same base as screens: 100 + 2.
  EXPECT_EQ(102, named->GetPriority());
  // All five count: a layer whose image could not be loaded stays in place, only without the
  // image.
  EXPECT_EQ(5u, graphics->GetCurrentScreen()->GetChildCount());

  Run("<layer_create class='image' id='named' layer_type='layer'/>");
  EXPECT_EQ(5u, graphics->GetCurrentScreen()->GetChildCount()) << "a layer of the same ID is replaced";
  // Looked up again by path, because named still points to the layer that has just been replaced.
  EXPECT_EQ(nullptr, Layer(u"named")->GetImage());
  // The second command names no layer, which elsewhere means the current screen itself. Here it
  // must do nothing, so four layers and the screen are left.
  Run("<layer_delete layer='named'/><layer_delete/>");
  EXPECT_EQ(4u, graphics->GetCurrentScreen()->GetChildCount());
  EXPECT_NE(nullptr, graphics->GetScreen(0)) << "layer_delete never removes a screen";
}

// Layers of one file show one decoded image: the file is read once, every
// layer's frame is the same record, and the decoded image goes with the
// last layer showing it (a layer made afterwards reads the file again).
TEST_F(GraphicsTest, LayersOfOneFileShareOneDecodedImage) {
  manager.files["pic.oxq"] = Bitmap32File();
  // Both files hold the same bytes, so only the addresses of the frames can show that layer c has
  // an image of its own.
  manager.files["other.oxq"] = Bitmap32File();
  Run("<screen_init layer_type='layer'/><screen_select/>"
      "<layer_create class='image' id='a' layer_type='layer' file='pic'/>"
      "<layer_create class='image' id='b' layer_type='layer' file='pic'/>"
      "<layer_create class='image' id='c' layer_type='layer' file='other'/>");
  EXPECT_EQ("pic.oxq other.oxq", OpenedFiles());
  // Follows a layer to its first frame and returns the address of the record. Equal addresses
  // prove that the image is shared, which equal pixels would not.
  auto frameOf = [this](const char16_t* id) -> ZorvikGL::ZGLImageBuffer* {
    ZGLSprite* layer = Layer(id);
    auto* image = layer != nullptr ? vkl_cast<ZorvikGL::ZGLMultiImage>(layer->GetImage()) : nullptr;
    return image != nullptr ? image->GetFrameBuffer(0) : nullptr;
  };
  ASSERT_NE(nullptr, frameOf(u"a"));
  EXPECT_EQ(frameOf(u"a"), frameOf(u"b"));
  EXPECT_NE(frameOf(u"a"), frameOf(u"c")) << "another file is another image";
  // Three layers but two entries, one for each file.
  EXPECT_EQ(2u, graphics->GetImageCache().GetEntryCount());

  Run("<layer_delete layer='a'/>");
  EXPECT_EQ(2u, graphics->GetImageCache().GetEntryCount()) << "layer b still shows pic";
  Run("<layer_delete layer='b'/><layer_delete layer='c'/>");
  // The cache does not keep an image alive by itself: with the last layer the entry goes as well,
  // so the next layer has to read the file again.
  EXPECT_EQ(0u, graphics->GetImageCache().GetEntryCount());
  Run("<layer_create class='image' id='d' layer_type='layer' file='pic'/>");
  EXPECT_EQ("pic.oxq", OpenedFiles()) << "the image no layer showed any more is read again";
  EXPECT_NE(nullptr, frameOf(u"d"));
}

TEST_F(GraphicsTest, LayerExistSetsTheResultVariable) {
  // 5 is neither of the two results, so a variable the command left alone would show up. A layer
  // that exists gives -1, one that does not gives 0.
  SetGlobal(u"found", 5);
  SetGlobal(u"other", 5);
  Run("<screen_init/><screen_select/><layer_create class='x' id='a'/>"
      "<layer_exist result='found' layer='a'/><layer_exist result='other' layer='b'/>");
  EXPECT_EQ(-1, Global(u"found"));
  EXPECT_EQ(0, Global(u"other"));
}

TEST_F(GraphicsTest, MovesByCommand) {
  Run("<screen_init layer_type='layer'/><screen_select/><layer_create class='x' id='a' layer_type='layer'/>"
      "<layer_add_move layer='a' x='0' time='5000'/><layer_add_move layer='a' x='100' time='1000'/>"
      "<layer_start_move layer='a'/>");
  ZGLSprite* layer = Layer(u"a");
  ASSERT_NE(nullptr, layer);
  // Half of the second key's 1000 ms, so x is 50. Had the first key's 5000 ms counted, the layer
  // would still stand at 0.
  parentSprite->FrameUpdate(500);
  EXPECT_NEAR(50, layer->GetParameter().vDst.x, 1e-3) << "the first key is the start; its time is not used";

  manager.files["wait"] = Module("<layer_wait_move layer='a'/><trace text='moved'/>");
  ASSERT_NE(nullptr, kernel->CreateThread(u"wait", nullptr, nullptr, u"wait"));
  // The first turn reaches the wait with 500 ms of the move left, so the thread stays. Once the
  // parent has moved the clock to the end of the move, the next turn passes the wait and traces.
  kernel->ExecuteThreads();
  EXPECT_EQ(1u, kernel->GetThreadCount());
  parentSprite->FrameUpdate(500);
  kernel->ExecuteThreads();
  EXPECT_EQ(0u, kernel->GetThreadCount());
  EXPECT_EQ("moved", Traces());
  EXPECT_NEAR(100, layer->GetParameter().vDst.x, 1e-3);

  // layer_pre_move makes the present state the first key, here x 100, and dx counts from there, so
  // the loop runs from 100 to 110. The wait in the middle would hold the script for a one-shot
  // move, but a loop lets it pass.
  Run("<layer_pre_move layer='a'/><layer_add_move layer='a' dx='10' time='100'/>"
      "<layer_start_move layer='a' loop='loop'/><layer_wait_move layer='a'/><layer_flush_move layer='a'/>");
  EXPECT_EQ(1u, layer->GetActionCount()) << "a loop holds no wait, nor goes by a flush of one-shot moves";
  parentSprite->FrameUpdate(50);
  // 50 of 100 ms on the way from 100 to 110.
  EXPECT_NEAR(105, layer->GetParameter().vDst.x, 1e-3);
  Run("<layer_flush_move layer='a' all_move='true'/>");
  // all_move includes loops. They have to go here, so that the offset move below runs over a layer
  // that is otherwise at rest.
  EXPECT_EQ(0u, layer->GetActionCount());

  Run("<layer_pre_move layer='a' offset='true'/><layer_add_move layer='a' tr='128' time='100'/>"
      "<layer_start_move layer='a' offset='true'/>");
  parentSprite->FrameUpdate(100);
  EXPECT_EQ(128, layer->GetParameter().nTransparency) << "offset transparency over an opaque layer";
}

TEST_F(GraphicsTest, WaitMoveEndsOnAnEffectSkip) {
  Run("<screen_init layer_type='layer'/><screen_select/>"
      "<layer_pre_move/><layer_add_move x='40' time='1000'/><layer_start_move/>");
  manager.files["wait"] = Module("<layer_wait_move/><trace text='done'/>");
  // The clock is not moved in this test, so the move can only reach 40 because the skip completes
  // it. Ending the wait alone would leave the layer at 0.
  ExpectWaitEndedBySkip(QuillasteenGL::QGL_WAIT_EFFECT);
  EXPECT_EQ(40, graphics->GetScreen(0)->GetParameter().vDst.x) << "the move is completed";
}

TEST_F(GraphicsTest, FiltersByName) {
  manager.files["curve.tcf"] = "not a tone file";
  manager.files["mask.oxq"] = BitmapFile();
  Run("<screen_init layer_type='layer'/><screen_select/>"
      "<layer_add_filter filter='transparency'/><layer_add_filter filter='shading_off' transition='true'/>"
      "<layer_add_filter filter='tone_curve' tone_file='curve'/><layer_add_filter filter='unknown'/>"
      "<layer_add_filter filter='alpha_mask' alpha_file='mask' alpha_coef='64'/>"
      "<layer_add_filter filter='alpha_mask' alpha_file='lost.bmp'/>");
  const SSystem::SLockableObjectArray& filters = graphics->GetScreen(0)->GetFilters();
  // Six commands but five filters. The unknown name adds nothing, while a tone curve whose file is
  // not readable as one, and a mask whose file does not open, still add their filter. That puts
  // the two alpha masks at 3 and 4.
  ASSERT_EQ(5u, filters.GetLength());
  // The extension added depends on the filter: ".tcf" for a tone file, ".oxq" for a mask.
  // "lost.bmp" brings its own.
  EXPECT_EQ("curve.tcf mask.oxq lost.bmp", OpenedFiles());
  auto* blend = vkl_cast<ZorvikGL::ZGLSpriteFilterBlendAlpha>(filters.GetObjectAt(3));
  ASSERT_NE(nullptr, blend);
  EXPECT_NE(nullptr, blend->GetMaskImage()) << "the mask opened through the module manager";
  EXPECT_EQ(u"mask.oxq", blend->GetMaskPath());
  EXPECT_EQ(64, blend->GetAlphaCoefficient());
  auto* unmasked = vkl_cast<ZorvikGL::ZGLSpriteFilterBlendAlpha>(filters.GetObjectAt(4));
  ASSERT_NE(nullptr, unmasked);
  EXPECT_EQ(nullptr, unmasked->GetMaskImage()) << "a mask that does not open leaves the filter without one";
  // 256 is the coefficient when the script gives none.
  EXPECT_EQ(256, unmasked->GetAlphaCoefficient());
}

TEST_F(GraphicsTest, ClearFilterRemovesEveryFilterAndADrawerAmongThem) {
  const struct {
    const char* name;
    bool drawerIsFilter;  // else the drawer is a filter of its own
  } cases[] = {{"drawer among the filters", true}, {"drawer of its own", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Run("<screen_init layer_type='layer'/><screen_select/><layer_create class='x' id='a' layer_type='layer'/>"
        "<layer_add_filter layer='a' filter='transparency'/><layer_add_filter layer='a' filter='shading_off'/>");
    ZGLSprite* layer = Layer(u"a");
    ASSERT_NE(nullptr, layer);
    ASSERT_EQ(2u, layer->GetFilters().GetLength());
    // In the first case the drawer is the transparency filter itself, so it sits in the filter
    // list and in the drawer slot at once. In the second it is an object outside the list.
    ZorvikGL::ZGLSpriteDrawer* drawer =
        c.drawerIsFilter ? vkl_cast<ZorvikGL::ZGLSpriteDrawer>(layer->GetFilters().GetObjectAt(0))
                         : new ZorvikGL::ZGLSpriteFilterTransparencyDrawer;
    layer->SetDrawer(drawer);
    ASSERT_EQ(drawer, layer->GetDrawer());
    Run("<layer_clear_filter layer='missing'/>");
    EXPECT_EQ(2u, layer->GetFilters().GetLength()) << "no target, nothing cleared";
    Run("<layer_clear_filter layer='a'/>");
    EXPECT_EQ(0u, layer->GetFilters().GetLength());
    // When the drawer was one of the filters, the slot has to be emptied with the list, or it
    // would still point to a filter that was removed. A drawer of its own is none of the command's
    // business and stays.
    EXPECT_EQ(c.drawerIsFilter ? nullptr : drawer, layer->GetDrawer());
    // Takes the layer away along with its screen, so the next case starts with a new screen and a
    // layer without filters.
    Run("<screen_delete/>");
  }
}

TEST_F(GraphicsTest, FreezeAndDefrostCountOnTheTarget) {
  Run("<screen_init layer_type='layer'/><screen_select/><layer_create class='x' id='a' layer_type='layer'/>"
      "<layer_freeze layer='a'/><layer_freeze layer='a'/><layer_defrost layer='a'/><layer_freeze/>"
      "<layer_freeze layer='missing'/>");
  // Two freezes and one defrost leave 1. The command without a layer goes to the current screen,
  // and the one for a missing layer counts nowhere. Two more defrosts then bring the layer to 1 -
  // 2 = -1, so the count does not stop at zero.
  EXPECT_EQ(1, Layer(u"a")->GetFreezeCount());
  EXPECT_EQ(1, graphics->GetScreen(0)->GetFreezeCount());
  Run("<layer_defrost layer='a'/><layer_defrost layer='a'/>");
  EXPECT_EQ(-1, Layer(u"a")->GetFreezeCount()) << "calls need not balance";
}

// Movie layers over a 3-second movie that ffmpeg makes, served by the module
// manager under a name without extension (".qvd" appended).
class GraphicsMovieTest : public GraphicsTest {
 protected:
  // Runs once before the tests of this class. The movie is read into memory, since its folder goes
  // with the local TempDirectory on return. When ffmpeg fails, s_movie stays null and the check in
  // SetUp fails each test.
  static void SetUpTestSuite() {
    ZorvikTest::TempDirectory folder;
    const std::string path = folder / "movie.mp4";
    std::string output;
    if (ZorvikTest::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc=size=64x48:rate=25:duration=3", "-f", "lavfi", "-i",
                                "sine=frequency=1000:duration=3", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
                                "aac", "-shortest", path},
                               output) != 0) {
      std::fprintf(stderr, "ffmpeg failed: %s\n", output.c_str());
      return;
    }
    std::ifstream file(path, std::ios::binary);
    s_movie = new std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  static void TearDownTestSuite() {
    delete s_movie;
    s_movie = nullptr;
  }
  void SetUp() override {
    GraphicsTest::SetUp();
    // Has to come before the next line, which reads through the pointer.
    ASSERT_NE(nullptr, s_movie);
    manager.files["clip.qvd"] = *s_movie;
  }
  ZorvikGL::ZGLSpriteMovie* Movie(const char16_t* path) { return vkl_cast<ZorvikGL::ZGLSpriteMovie>(Layer(path)); }
  // Null both for a layer that is no movie sprite and for a movie sprite whose file did not open.
  // Movie tells the two apart.
  ZorvikGL::ZGLMediaPlayer* Player(const char16_t* path) {
    ZorvikGL::ZGLSpriteMovie* movie = Movie(path);
    return movie != nullptr ? movie->GetMediaPlayer() : nullptr;
  }
  static std::string* s_movie;
};
std::string* GraphicsMovieTest::s_movie = nullptr;

TEST_F(GraphicsMovieTest, MovieLayersOpenThroughTheManager) {
  manager.files["bad.qvd"] = "no movie";
  Run("<screen_init layer_type='layer'/><screen_select/>"
      "<layer_create class='movie' id='m' file='clip' x='5'/><layer_create class='movie' id='none' file='lost'/>"
      "<layer_create class='movie' id='bad' file='bad'/>");
  EXPECT_EQ("clip.qvd lost.qvd bad.qvd", OpenedFiles());
  EXPECT_EQ("QGLGraphicsProcessor:error:movie レイヤーで \"lost.qvd\" を開けませんでした。\n "
            "QGLGraphicsProcessor:error:movie レイヤーで \"bad.qvd\" を開けませんでした。\n",
            Traces());
  EXPECT_EQ(nullptr, Player(u"bad")) << "a file that is no movie leaves the sprite without one";
  ASSERT_NE(nullptr, Movie(u"m"));
  EXPECT_NE(nullptr, Player(u"m"));
  EXPECT_EQ(u"clip.qvd", Movie(u"m")->GetMoviePath());
  EXPECT_EQ(5, Movie(u"m")->GetParameter().vDst.x);
  ASSERT_NE(nullptr, Movie(u"none")) << "the sprite stays, without movie";
  EXPECT_EQ(nullptr, Player(u"none"));

  // A saved movie layer opens its movie again through the manager.
  SSystem::SXMLDocument element;
  // SaveState fills an element supplied by the caller, so an empty document object is first marked
  // as one.
  element.m_nKind = SSystem::SXMLDocument::nodeElement;
  ASSERT_EQ(0, graphics->SaveState(&element, kernel.get()));
  ASSERT_EQ(0, graphics->LoadState(&element, kernel.get()));
  ASSERT_EQ(0, graphics->ApplyState(kernel.get()));
  // Only the movie that had opened is asked for again. The two layers left without one make no new
  // attempt when the state comes back.
  EXPECT_EQ("clip.qvd", OpenedFiles());
  EXPECT_NE(nullptr, Player(u"m"));
}

TEST_F(GraphicsMovieTest, OperationsPlayWaitAndStop) {
  // These waits run inside the script that sets up the screen. If one of them held, the script
  // would not get past it.
  Run("<screen_init layer_type='layer'/><screen_select/><layer_create class='movie' id='m' file='clip'/>"
      "<layer_create class='x' id='plain' layer_type='layer'/>"
      "<layer_operate layer='plain' operate='movie_wait'/><layer_operate layer='m' operate='unknown'/>"
      "<layer_operate layer='m' operate='movie_wait'/>");
  ZorvikGL::ZGLMediaPlayer* player = Player(u"m");
  ASSERT_NE(nullptr, player);
  EXPECT_FALSE(player->IsPlaying()) << "not a movie, an unknown operation, a movie not playing: no wait";

  Run("<layer_operate layer='m' operate='movie_play' loop='true'/>");
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_TRUE(Movie(u"m")->IsLooping());
  manager.files["wait"] = Module("<layer_operate layer='m' operate='movie_wait'/><trace text='waited'/>");
  ASSERT_NE(nullptr, kernel->CreateThread(u"wait", nullptr, nullptr, u"wait"));
  kernel->ExecuteThreads();
  // A second turn with the movie still playing shows that the wait is checked anew on each turn,
  // not just on the first.
  kernel->ExecuteThreads();
  EXPECT_EQ(1u, kernel->GetThreadCount()) << "the wait holds while the movie plays";
  Run("<layer_operate layer='m' operate='movie_stop'/>");
  EXPECT_FALSE(player->IsPlaying());
  kernel->ExecuteThreads();
  EXPECT_EQ(0u, kernel->GetThreadCount());
  EXPECT_EQ("waited", Traces());

  // An event skip ends the wait and the movie.
  Run("<layer_operate layer='m' operate='movie_play'/>");
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_FALSE(Movie(u"m")->IsLooping());
  // Runs the "wait" module stored above a second time. The movie is playing without a loop now,
  // and the skip has to stop the player as well as let the thread go on.
  ExpectWaitEndedBySkip(QuillasteenGL::QGL_WAIT_EVENT);
  EXPECT_FALSE(player->IsPlaying());
}

TEST_F(GraphicsTest, SavedScreensComeBackWithANullBetween) {
  Run("<screen_init screen='0' layer_type='layer'/><screen_init screen='2' layer_type='layer' priority='4'/>"
      "<screen_select screen='2'/><layer_create class='x' id='child' layer_type='layer' x='33'/>");
  SSystem::SXMLDocument element;
  element.m_nKind = SSystem::SXMLDocument::nodeElement;
  ASSERT_EQ(0, graphics->SaveState(&element, kernel.get()));
  EXPECT_EQ(2, element.GetAttrInteger(u"current_screen", -9));
  // The empty index 1 is not written at all. The gap comes back from the index attribute on each
  // of the two elements, not from their order.
  ASSERT_EQ(2u, element.m_arrayChildren.GetLength());
  EXPECT_EQ(0, element.m_arrayChildren[0]->GetAttrInteger(u"index", -1));
  EXPECT_EQ(2, element.m_arrayChildren[1]->GetAttrInteger(u"index", -1));

  ASSERT_EQ(0, graphics->LoadState(&element, kernel.get()));
  // Loading drops the present screens from the parent and builds the new ones apart from it. Only
  // ApplyState puts them on show, which is why the two calls come in this order.
  EXPECT_EQ(0u, parentSprite->GetChildCount()) << "screens join the parent when the state is applied";
  ASSERT_EQ(0, graphics->ApplyState(kernel.get()));
  ASSERT_EQ(3u, graphics->GetScreenCount());
  EXPECT_NE(nullptr, graphics->GetScreen(0));
  EXPECT_EQ(nullptr, graphics->GetScreen(1));
  ASSERT_NE(nullptr, graphics->GetScreen(2));
  EXPECT_EQ(graphics->GetScreen(2), graphics->GetCurrentScreen());
  // The stored priority is taken as it is: 100 + 4 when the screen was made, and no second 100 on
  // loading.
  EXPECT_EQ(104, graphics->GetScreen(2)->GetPriority());
  ASSERT_NE(nullptr, Layer(u"child"));
  EXPECT_EQ(33, Layer(u"child")->GetParameter().vDst.x);
  EXPECT_EQ(2u, parentSprite->GetChildCount());
  ASSERT_EQ(0, graphics->ApplyState(kernel.get()));
  EXPECT_EQ(2u, parentSprite->GetChildCount()) << "applied twice, each screen is still one child";
}

TEST_F(GraphicsTest, SavedScreensFromOutsideAreBounded) {
  Run("<screen_init layer_type='layer'/>");
  SSystem::SXMLDocument element;
  element.m_nKind = SSystem::SXMLDocument::nodeElement;
  ASSERT_EQ(0, graphics->SaveState(&element, kernel.get()));
  // One valid record is used under several indices, so a refusal in those entries can only come
  // from the index or from the damage done to the text.
  SSystem::SString good = element.m_arrayChildren[0]->GetAttrString(u"base64");
  std::string text = "<graphics current_screen='9'>"
                     "<screen index='-1' base64='" + ZorvikTest::Utf8(good.GetString()) + "'/>"
                     "<screen index='1024' base64='" + ZorvikTest::Utf8(good.GetString()) + "'/>"
                     "<screen index='1' base64='" + ZorvikTest::Utf8(good.Left(good.GetLength() / 2).GetString()) + "'/>"
                     "<screen index='2' base64='***'/><screen index='3'/>"
                     "<screen index='4' base64='" + ZorvikTest::Utf8(good.GetString()) + "'/></graphics>";
  SSystem::SXMLDocument saved;
  ASSERT_EQ(0, saved.ReadDocument(text.data(), text.size(), nullptr));
  // Read and thrown away, so that the comparison below sees only what loading traces.
  Traces();
  // Returns 0 although several screens fail, because a bad screen is reported and left empty while
  // the rest goes on. Index 3, which has no data, is left empty without a trace.
  ASSERT_EQ(0, graphics->LoadState(saved.m_arrayChildren[0], kernel.get()));
  EXPECT_EQ("screen number out of range: -1\n screen number out of range: 1024\n saved screen not read: 1\n"
            " saved screen not read: 2\n",
            Traces());
  // The highest index loaded is 4, which makes five places, four of them null.
  EXPECT_EQ(5u, graphics->GetScreenCount());
  EXPECT_EQ(nullptr, graphics->GetScreen(1)) << "a damaged record loses its screen only";
  EXPECT_EQ(nullptr, graphics->GetScreen(2));
  EXPECT_EQ(nullptr, graphics->GetScreen(3));
  EXPECT_NE(nullptr, graphics->GetScreen(4));
  // The saved number 9 names no screen, so there is no current one.
  EXPECT_EQ(nullptr, graphics->GetCurrentScreen());
}

}  // namespace

// An engine class that is neither a sprite nor a sprite action: it counts
// how often the class factory creates it. Outside the anonymous namespace:
// the class table could name its creation function.
class CountingObject : public ZorvikGL::ZGLObject {
  VKL_DECLARE_RUNTIME_CLASS(CountingObject, ZorvikGL::ZGLObject)

 public:
  CountingObject() { ++s_created; }
  // Set to 0 before each case. If it is still 0 after loading, no constructor of this class ran.
  static int s_created;
};
int CountingObject::s_created = 0;
// Registers the class under the very name the test writes into the records, so the factory could
// create it. A refusal therefore comes from the check on its kind and not from an unknown name.
ZGL_IMPLEMENT_DYNCREATE(CountingObject, "QuillasteenTest::CountingObject", ZorvikGL::ZGLObject, NewCountingObject)

namespace {

// The class name as an object record begins: u32 count, UTF-16 units.
std::string ClassNameBytes(const std::string& ascii) {
  // "AB" becomes 02 00 00 00 41 00 42 00. Each character gets a zero high byte, so this holds for
  // ASCII names only.
  std::string bytes;
  for (int i = 0; i < 4; ++i) {
    bytes += static_cast<char>(ascii.size() >> (8 * i));
  }
  for (char c : ascii) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

// A saved screen's children and actions are created by the class names its
// record holds: a name of a class that is not a sprite (for a child) or not
// a sprite action (for an action) fails the screen before the class's
// constructor runs. A sprite named where an action belongs fails it too.
TEST_F(GraphicsTest, SavedScreensCreateOnlyClassesOfTheirPlace) {
  // Screen 0 gets a child layer and screen 1 a running move, so each record holds one class name
  // of the kind that its cases replace.
  Run("<screen_init screen='0' layer_type='layer'/><screen_select/><layer_create class='x' id='c' layer_type='layer'/>"
      "<screen_init screen='1' layer_type='layer'/><screen_select screen='1'/>"
      "<layer_pre_move/><layer_add_move x='40' time='1000'/><layer_start_move/>");
  SSystem::SXMLDocument element;
  element.m_nKind = SSystem::SXMLDocument::nodeElement;
  ASSERT_EQ(0, graphics->SaveState(&element, kernel.get()));
  ASSERT_EQ(2u, element.m_arrayChildren.GetLength());
  // Decodes a new copy of the saved record on each call, so the cases do not build on each other's
  // changes and element can be loaded unharmed at the end.
  auto record = [&](unsigned index) {
    SSystem::SArray<unsigned char> bytes;
    SSystem::SString text = element.m_arrayChildren[index]->GetAttrString(u"base64");
    EXPECT_EQ(0, SSystem::SString::DecodeBase64(bytes, text.GetString(), static_cast<int>(text.GetLength())));
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetLength());
  };
  const std::string layerName = "QuillasteenGL::QGLGraphicsLayer";
  const std::string moveName = "QuillasteenGL::QGLGraphicsLayer::LayerMoveAction";
  const struct {
    const char* name;
    unsigned screen;  // 0 has a child layer, 1 a move action
    std::string renamed;
    std::string replacement;
  } cases[] = {
      {"a child that is no sprite", 0, layerName, "QuillasteenTest::CountingObject"},
      {"an action that is no action", 1, moveName, "QuillasteenTest::CountingObject"},
      {"a sprite where an action belongs", 1, moveName, "ZorvikGL::ZGLSpriteMovie"},
      {"the kernel as a child", 0, layerName, "QuillasteenGL::QGLKernel"},
      {"a child of an unknown class", 0, layerName, "QuillasteenTest::NoSuchClass"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data = record(c.screen);
    const std::string renamed = ClassNameBytes(c.renamed);
    // The search includes the length in front of the name. Without it the layer's name would also
    // match the beginning of the move action's longer name.
    const size_t at = data.find(renamed);
    ASSERT_NE(std::string::npos, at);
    // The new name may have another length, which moves the bytes behind it. The count in front is
    // replaced along with it, so the record can still be parsed up to the name that gets it
    // refused.
    data.replace(at, renamed.size(), ClassNameBytes(c.replacement));
    SSystem::SString encoded;
    encoded.EncodeBase64(data.data(), static_cast<unsigned>(data.size()));
    const std::string text = "<graphics><screen index='" + std::to_string(c.screen) + "' base64='" +
                             ZorvikTest::Utf8(encoded.GetString()) + "'/></graphics>";
    SSystem::SXMLDocument saved;
    ASSERT_EQ(0, saved.ReadDocument(text.data(), text.size(), nullptr));
    Traces();
    CountingObject::s_created = 0;
    ASSERT_EQ(0, graphics->LoadState(saved.m_arrayChildren[0], kernel.get()));
    EXPECT_EQ("saved screen not read: " + std::to_string(c.screen) + "\n", Traces());
    EXPECT_EQ(nullptr, graphics->GetScreen(static_cast<int>(c.screen)));
    // This says something only for the two cases that name CountingObject. For the others the
    // trace and the null screen are the proof.
    EXPECT_EQ(0, CountingObject::s_created) << "refused by its name, never created";
  }
  // The records as written read back whole, child and move included.
  ASSERT_EQ(0, graphics->LoadState(&element, kernel.get()));
  ASSERT_NE(nullptr, graphics->GetScreen(0));
  ASSERT_NE(nullptr, graphics->GetScreen(1));
  EXPECT_EQ(1u, graphics->GetScreen(0)->GetChildCount());
  EXPECT_EQ(1u, graphics->GetScreen(1)->GetActionCount());
}

// A saved screen names a filter's mask file: it opens through the module
// manager, and a path outside it (absolute) is not read from the disk.
TEST_F(GraphicsTest, FilesNamedInSavedScreensOpenThroughTheManager) {
  ZorvikTest::TempDirectory folder;
  const std::string maskPath = folder / "m.bmp";
  {
    // The inner block closes the file, so its bytes are on the disk before the mask is loaded from
    // it.
    std::ofstream file(maskPath, std::ios::binary);
    file << BitmapFile();
  }
  Run("<screen_init layer_type='layer'/>");
  auto* filter = new ZorvikGL::ZGLSpriteFilterBlendAlpha;
  // Loaded straight from the disk through its absolute path, without the module manager. This is
  // how a record that names such a path comes about.
  ASSERT_EQ(0, filter->LoadAlphaMask(ZorvikTest::Utf16(maskPath).GetString()));
  graphics->GetScreen(0)->AddFilter(filter);
  SSystem::SXMLDocument element;
  element.m_nKind = SSystem::SXMLDocument::nodeElement;
  ASSERT_EQ(0, graphics->SaveState(&element, kernel.get()));
  SSystem::SXMLDocument* screen = element.m_arrayChildren[0];

  // Null when the screen, its filter or the mask is missing, so a null alone does not tell which.
  // The relative path further down, which goes through the same steps, shows that the screen and
  // its filter do come back.
  auto maskOfScreen = [&]() -> ZorvikGL::ZGLImageObject* {
    QGLGraphicsLayer* loaded = graphics->GetScreen(0);
    if (loaded == nullptr || loaded->GetFilters().GetLength() == 0) {
      return nullptr;
    }
    auto* read = vkl_cast<ZorvikGL::ZGLSpriteFilterBlendAlpha>(loaded->GetFilters().GetObjectAt(0));
    return read != nullptr ? read->GetMaskImage() : nullptr;
  };
  manager.opened.clear();
  ASSERT_EQ(0, graphics->LoadState(&element, kernel.get()));
  EXPECT_EQ(nullptr, maskOfScreen()) << "an absolute path is refused";
  // The manager is not even asked for an absolute path, so the refusal comes before any attempt to
  // open it.
  EXPECT_TRUE(manager.opened.empty());

  // The same record naming a relative path of the same length.
  std::string relative(maskPath.size() - 6, 'd');
  relative += "/m.bmp";
  SSystem::SArray<unsigned char> bytes;
  SSystem::SString text = screen->GetAttrString(u"base64");
  ASSERT_EQ(0, SSystem::SString::DecodeBase64(bytes, text.GetString(), static_cast<int>(text.GetLength())));
  std::string record(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetLength());
  auto utf16 = [](const std::string& ascii) {
    std::string units;
    for (char c : ascii) {
      units += c;
      units += '\0';
    }
    return units;
  };
  size_t at = record.find(utf16(maskPath));
  ASSERT_NE(std::string::npos, at);
  // Two bytes for each character, since the path is stored in UTF-16.
  record.replace(at, maskPath.size() * 2, utf16(relative));
  SSystem::SString encoded;
  encoded.EncodeBase64(record.data(), static_cast<unsigned>(record.size()));
  screen->SetAttrString(u"base64", encoded.GetString());
  manager.files[relative] = BitmapFile();
  ASSERT_EQ(0, graphics->LoadState(&element, kernel.get()));
  EXPECT_NE(nullptr, maskOfScreen());
  ASSERT_EQ(1u, manager.opened.size());
  EXPECT_EQ(relative, manager.opened[0]);
}

TEST_F(GraphicsTest, SavedLayersOpenTheirImagesAgainThroughTheManager) {
  manager.files["pic.oxq"] = BitmapFile();
  manager.files["other.bmp"] = BitmapFile();
  Configure("<config><graphics><styles layer_type='layer'>"
            "<style id='fading' layer_type='buf_layer' layer_width='2' layer_height='2'/>"
            "</styles></graphics></config>");
  // Three ways for a layer to get its image: named when it is created, given later by layer_image,
  // and given to a buffered layer, which puts it on its sub layer "@sub".
  Run("<screen_init/><screen_select/>"
      "<layer_create class='image' id='created' layer_type='layer' file='pic'/>"
      "<layer_create class='image' id='given' layer_type='layer'/><layer_image layer='given' file='other.bmp'/>"
      "<layer_create class='image' id='faded' style='fading'/><layer_image layer='faded' file='pic.oxq'/>");
  SSystem::SXMLDocument element;
  element.m_nKind = SSystem::SXMLDocument::nodeElement;
  ASSERT_EQ(0, graphics->SaveState(&element, kernel.get()));
  // The file each layer's animator was given; empty when it has no image.
  auto shown = [this](const char16_t* path) -> std::string {
    ZGLSprite* layer = Layer(path);
    auto* animator = layer != nullptr ? vkl_cast<ZorvikGL::ZGLSpriteAnimator>(layer->GetImager()) : nullptr;
    if (animator == nullptr || animator->GetMainImage() == nullptr || layer->GetImage() == nullptr) {
      return std::string();
    }
    return animator->GetFileName().GetMultiByte();
  };

  // Removes the layers that show the images, so that no decoded image is left over from before and
  // the files opened below are those that loading asks for.
  Run("<screen_delete/>");
  OpenedFiles();
  ASSERT_EQ(0, graphics->LoadState(&element, kernel.get()));
  ASSERT_EQ(0, graphics->ApplyState(kernel.get()));
  graphics->SelectScreen(0);
  std::vector<std::string> opened = manager.opened;
  // Sorted because the order of opening is not what is tested. pic.oxq stands there twice, once
  // for "created" and once for the sub layer of "faded".
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ((std::vector<std::string>{"other.bmp", "pic.oxq", "pic.oxq"}), opened) << "each layer's image once";
  EXPECT_EQ("pic.oxq", shown(u"created"));
  EXPECT_EQ("other.bmp", shown(u"given"));
  EXPECT_EQ("pic.oxq", shown(u"faded.@sub"));

  // The names open through the manager only: once it lacks one, that layer
  // comes back without its image and the others keep theirs.
  manager.files.erase("other.bmp");
  ASSERT_EQ(0, graphics->LoadState(&element, kernel.get()));
  ASSERT_EQ(0, graphics->ApplyState(kernel.get()));
  graphics->SelectScreen(0);
  EXPECT_EQ("pic.oxq", shown(u"created"));
  EXPECT_EQ("", shown(u"given"));
  // shown also gives an empty string for a layer that does not exist, so this check is needed to
  // tell a lost image from a lost layer.
  ASSERT_NE(nullptr, Layer(u"given")) << "the layer itself is read back";
  EXPECT_EQ("pic.oxq", shown(u"faded.@sub"));
}

// What the processor puts on screen, painted in software: a moved image
// layer looks exactly like the same image on plain sprites placed through
// the sprite API.
std::vector<uint32_t> Paint(ZGLSprite& root) {
  ZorvikGL::ZGLImage target;
  EXPECT_EQ(0, target.CreateBuffer(64, 48, ZorvikGL::formatARGB, 32));
  ZorvikGL::ZGLPaintBuffer painter;
  painter.SetPaintFlags(0);
  EXPECT_EQ(0, painter.AttachTargetImage(&target, nullptr, nullptr));
  // The ground is opaque black, so after the alpha is masked off below, an untouched pixel reads
  // as 0 and any other value was painted.
  painter.FillClearTarget(0xFF000000, 0);
  root.Draw(&painter, nullptr, ZGLSprite::viewMono);
  painter.DetachTargetImage();
  std::vector<uint32_t> pixels;
  for (unsigned y = 0; y < 48; ++y) {
    for (unsigned x = 0; x < 64; ++x) {
      uint32_t value = 0;
      // GetPixel returns false when it succeeds.
      EXPECT_FALSE(target.GetPixel(&value, x, y));
      // Pixels are stored row by row, so (x, y) is found at y * 64 + x. Only the colour is kept,
      // and a difference in alpha would not be noticed.
      pixels.push_back(value & 0xFFFFFF);
    }
  }
  return pixels;
}

TEST_F(GraphicsTest, MovedImageLayerPaintsLikeTheSpriteApi) {
  manager.files["pic.bmp"] = BitmapFile();
  Run("<screen_init layer_type='layer'/><screen_select/>"
      "<layer_create class='image' id='a' layer_type='layer' file='pic.bmp' x='10' y='8' sx='4' sy='4'/>"
      "<layer_pre_move layer='a'/><layer_add_move layer='a' x='30' time='1000'/><layer_start_move layer='a'/>");
  // Halfway from x 10, the place layer_pre_move took as its start, to x 30: the layer stands at
  // 20, which is where the reference is placed by hand.
  parentSprite->FrameUpdate(500);
  const std::vector<uint32_t> drawn = Paint(*parentSprite);

  std::unique_ptr<ZorvikGL::ZGLImage> image = graphics->OpenImage(u"pic.bmp");
  ASSERT_NE(nullptr, image);
  ZGLSprite root;
  ZGLSprite screen;
  ZGLSprite layer;
  // The sprite shows an image it was given as a bare pointer, so image is declared before the
  // sprites and outlives them.
  layer.AttachAnimation(image.get(), nullptr);
  layer.SetPosition(20, 8);
  layer.SetZoom(4, 4);
  // Three levels, as in the processor's tree: parent, screen, layer.
  screen.AddChild(&layer);
  root.AddChild(&screen);
  const std::vector<uint32_t> reference = Paint(root);
  // The sprites are locals and are destroyed in reverse order, children first. Detaching them
  // beforehand leaves no parent with a pointer to a child that is gone.
  root.DetachChild(&screen);
  screen.DetachChild(&layer);

  EXPECT_EQ(reference, drawn);
  const size_t lit = static_cast<size_t>(std::count_if(drawn.begin(), drawn.end(), [](uint32_t p) { return p != 0; }));
  // 2 * 4 = 8 pixels each way, and 8 * 8 = 64. This also rules out that the two pictures are equal
  // only because both are empty.
  EXPECT_EQ(64u, lit) << "the 2 x 2 image zoomed 4 times";
  // The pixel at x 22, y 10. The image covers x 20 to 27 and y 8 to 15 at this moment, while at
  // the start it would cover x 10 to 17 and at the end x 30 to 37, so the pixel is lit only if the
  // layer really is on its way.
  EXPECT_NE(0u, drawn[10 * 64 + 22]) << "at x 20 halfway through the move";
}

}  // namespace

}  // namespace QuillasteenTest
