// The canvas item: its rows read from and written to documents, the frame
// buffer it keeps (and refuses for sizes no image can have), the draw list
// of its drawers (the first listed on top), the effectors taking turns on
// the buffer and the work image, pointer routing, the local matrix of the
// two modes and the view fitting commands; pictures from the software
// renderer of its buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>

#include "canvas_test_support.h"
#include "common/zorvikglx/sprite/zglx_sprite_buffer.h"

namespace {

using namespace canvas_test;
using ZorvikGL::S3DMatrix;
using ZorvikGL::S3DVector;
using ZorvikGL::ZGLDoublePoint;
using ZorvikGL::ZGLImageObject;
using ZorvikGL::ZGLSprite;

// Returns null when the canvas has no buffer. It does not create one, so a frame or
// UseSoftwareBuffer has to come first.
ZGLImageObject* BufferImage(S3DCanvasSerializer* canvas) {
  ZGLSprite::Buffer* buffer = canvas->GetBuffer();
  return buffer != nullptr ? buffer->GetFinalImage(ZGLSprite::viewMono) : nullptr;
}

// A software-rendered buffer of the canvas's size that the canvas keeps
// (the buffers it makes itself live on the OpenGL device), cleared to the
// back alpha.
void UseSoftwareBuffer(S3DCanvasSerializer* canvas) {
  // A failed ASSERT leaves just this helper, not the test that called it, so the tests check the
  // buffer's image themselves before reading pixels.
  ASSERT_EQ(canvas->CreateBuffer(canvas->GetCanvasWidth(), canvas->GetCanvasHeight(), 0, 32, 0, false, false, 2), 0);
  // Writing the row again with its own value passes the back alpha on to the buffer just made. The
  // byte divided by 255 rounds back to the same byte, so the setting itself does not change.
  canvas->SetScalarParameter(S3DCanvasSerializer::rowBackAlpha, canvas->GetBackAlpha() / 255.0);
}

// Paints a marker colour over the whole picture. If the marker is still there after a frame, the
// canvas did not repaint; if it is gone, it did.
void Overwrite(ZGLImageObject* image, uint32_t argb) {
  const ZorvikGL::ZGLSize size = image->GetSize();
  // The width is widened before the multiplication, so the pixel count is worked out in size_t.
  paint_test::WritePaintPixels(*image, std::vector<uint32_t>(size_t(size.w) * size.h, argb));
}

TEST(CanvasItem, TheManagerCreatesTheCanvasAndItsImageControllerByTag) {
  ComposerTest::EngineScope engine;
  ZorvikGL::S3DCompositionManager manager;
  // The manager hands out a plain item; the unique_ptr owns it and the casts below only look at
  // it.
  std::unique_ptr<S3DSceneComposer::ItemSerializer> item(manager.CreateItem(u"canvas"));
  ASSERT_NE(item, nullptr);
  auto* canvas = vkl_cast<S3DCanvasSerializer>(item.get());
  ASSERT_NE(canvas, nullptr);
  EXPECT_NE(vkl_cast<ZorvikGL::S3DSceneItemSprite>(item.get()), nullptr);
  EXPECT_EQ(ComposerTest::Utf8(item->GetTag()), "canvas");
  std::unique_ptr<Controller> image(manager.CreateController(u"canvas_image"));
  ASSERT_NE(image, nullptr);
  EXPECT_NE(vkl_cast<S3DCanvasSerializer::ImageDrawer>(image.get()), nullptr);
  // An image controller draws but is no effector, so this cast has to give null. The canvas sorts
  // its controllers into these two roles.
  EXPECT_EQ(vkl_cast<S3DCanvasSerializer::ImageEffector>(image.get()), nullptr);
  EXPECT_EQ(std::string(S3DCanvasSerializer::m_RuntimeClass.m_pszClassName), "ZorvikGL::S3DCanvasSerializer");
  // The second way to make the controller, through the creation function in its runtime class,
  // must lead to the same type as the tag does.
  std::unique_ptr<VKLObject> byName(S3DCanvasImageController::m_RuntimeClass.m_pfnCreateObject());
  EXPECT_TRUE(byName->IsKindOf(&S3DCanvasImageController::m_RuntimeClass));
}

TEST(CanvasItem, DefaultsRowsAndItemSettings) {
  ComposerTest::EngineScope engine;
  S3DCanvasSerializer canvas;
  const char* ids[] = {"canvas_width",  "canvas_height",  "canvas_framebuffer", "canvas_back_alpha",
                       "canvas_center", "coords_mode",    "depth_mask_op",      "view3d_scale",
                       "view2d_angle",  "fit_view_angle", "fit_view_pos"};
  // The canvas's own eleven rows follow 19 inherited ones, so they are numbered 19 to 29. The
  // tests in this file use those numbers directly: 19 and 20 are the size, 21 the frame buffer
  // switch, 24 the mode.
  ASSERT_EQ(canvas.GetParameterCount(), 30u);
  for (uint32_t i = 0; i < 11; ++i) {
    EXPECT_EQ(ComposerTest::Utf8(canvas.GetParameterID(19 + i)), ids[i]);
    EXPECT_EQ(canvas.GetParameterAttributes(19 + i) & S3DSceneComposer::attrCategoryMask, 0x1000u) << ids[i];
  }
  EXPECT_EQ(canvas.GetIntegerParameter(19), 1280);
  EXPECT_EQ(canvas.GetIntegerParameter(20), 720);
  EXPECT_TRUE(canvas.GetBooleanParameter(21));
  EXPECT_EQ(canvas.GetScalarParameter(22), 0.0);
  EXPECT_EQ(ComposerTest::Utf8(canvas.GetCommandParameter(24)), "frame_3d");
  EXPECT_EQ(ComposerTest::Utf8(canvas.GetCommandParameter(25)), "no_write");
  EXPECT_EQ(canvas.GetScalarParameter(26), 100.0);
  EXPECT_EQ(canvas.GetScalarParameter(27), 60.0);
  // The screen scale is the tangent of half the view angle: 60 degrees gives tan 30°, and the 90
  // degrees set further down give tan 45° = 1.
  EXPECT_NEAR(canvas.m_dScreenScale, std::tan(std::numbers::pi / 6.0), 1e-15);
  EXPECT_EQ(canvas.m_nReferenceWidth, 1280);
  EXPECT_EQ(canvas.m_nRenderClass, 20);
  EXPECT_EQ(ComposerTest::Utf8(canvas.GetCommandParameter(17)), "effect3");
  EXPECT_EQ(canvas.m_flags & 0xCu, 0xCu);
  EXPECT_EQ(canvas.GetParameter().nSpriteFlags & S3DCanvasSerializer::spriteFlagScenePlane,
            S3DCanvasSerializer::spriteFlagScenePlane);
  // The canvas listens to its own item events. The cast picks its listener base, so both sides of
  // the comparison are the same kind of pointer.
  EXPECT_EQ(canvas.m_pListener, static_cast<ZorvikGL::S3DScene::ItemEventListener*>(&canvas));
  // The width is also the screen layer's reference width.
  canvas.SetIntegerParameter(19, 640);
  EXPECT_EQ(canvas.m_nReferenceWidth, 640);
  canvas.SetScalarParameter(27, 90.0);
  EXPECT_NEAR(canvas.m_dScreenScale, 1.0, 1e-15);
  EXPECT_EQ(ComposerTest::Utf8(canvas.GetCategoryName(1)), "キャンバス");
}

TEST(CanvasItem, BackAlphaRoundsToNearestAndClamps) {
  ComposerTest::EngineScope engine;
  // The fraction is scaled to a byte and rounded: 0.5 is 127.5 and becomes 128, 0.25 is 63.75 and
  // becomes 64. Values outside 0 to 1 end at the nearer limit, even one as large as 1e300.
  const struct {
    double value;
    uint8_t stored;
  } cases[] = {{1.0, 255}, {0.5, 128}, {0.25, 64}, {1.5, 255}, {-0.2, 0}, {0.0, 0}, {1e300, 255}};
  for (const auto& c : cases) {
    S3DCanvasSerializer canvas;
    // The buffer is made before the alpha is set, so the test also covers passing the new value on
    // to a buffer that exists.
    ASSERT_EQ(canvas.CreateBuffer(4, 4, 0, 32, 0x100, false, false, 2), 0);
    canvas.SetScalarParameter(22, c.value);
    EXPECT_EQ(canvas.GetBackAlpha(), c.stored) << c.value;
    // Reading gives the stored step and not the number that was set: 0.5 comes back as 128 / 255,
    // about 0.502.
    EXPECT_DOUBLE_EQ(canvas.GetScalarParameter(22), c.stored / 255.0);
    // Preset to a value that no case expects, so an output left untouched is noticed.
    uint32_t fill = 1;
    EXPECT_TRUE(canvas.GetFillBackColor(&fill));
    EXPECT_EQ(fill, uint32_t(c.stored) << 24) << c.value;
  }
}

TEST(CanvasItem, UnknownSelectorTextsAndShortCentresChangeNothing) {
  ComposerTest::EngineScope engine;
  S3DCanvasSerializer canvas;
  canvas.SetCommandParameter(24, u"view_2d");
  canvas.SetCommandParameter(24, u"View_2d");
  canvas.SetCommandParameter(24, nullptr);
  // Neither the unknown text nor the null puts the mode back to its default; 1 is view_2d.
  EXPECT_EQ(canvas.m_nMode, 1);
  canvas.SetCommandParameter(25, u"no_test");
  canvas.SetCommandParameter(25, u"never");
  EXPECT_EQ(canvas.GetDepthMaskOp(), 4);
  EXPECT_EQ(ComposerTest::Utf8(canvas.GetCommandParameter(25)), "no_test");
  // A stored value with no text in the list reads as null, where a lookup without a range check
  // would run past the names.
  canvas.m_nExtraDrawFeature = 9;
  EXPECT_EQ(canvas.GetCommandParameter(25), nullptr);

  SSystem::SObjectArray<SSystem::SString> modes, depths;
  ASSERT_TRUE(canvas.GetParameterEnumeration(24, modes));
  ASSERT_TRUE(canvas.GetParameterEnumeration(25, depths));
  ASSERT_EQ(modes.GetLength(), 2u);
  EXPECT_EQ(ComposerTest::Utf8(modes[1]->GetString()), "view_2d");
  ASSERT_EQ(depths.GetLength(), 5u);
  EXPECT_EQ(ComposerTest::Utf8(depths[3]->GetString()), "no_write_gt");

  const double centre[2] = {3.5, -2.0};
  const unsigned char twelve[12] = {1, 2, 3};
  // The centre is two doubles, 16 bytes. A shorter block is refused whole, with 0 returned, and x
  // is not changed from the first 8 bytes.
  EXPECT_EQ(canvas.SetBinaryParameter(23, twelve, 12), 0u);
  EXPECT_EQ(canvas.GetCanvasCenter().x, 0.0);
  EXPECT_EQ(canvas.SetBinaryParameter(23, centre, 16), 16u);
  // A null destination asks for the size needed. A destination that is too small, as in the 8 byte
  // call below, gets 0.
  EXPECT_EQ(canvas.GetBinaryParameter(nullptr, 0, 23), 16u);
  double back[2] = {};
  EXPECT_EQ(canvas.GetBinaryParameter(back, 8, 23), 0u);
  EXPECT_EQ(canvas.GetBinaryParameter(back, 16, 23), 16u);
  EXPECT_EQ(back[0], 3.5);
  EXPECT_EQ(back[1], -2.0);
  canvas.SetIntegerParameter(19, 100);
  canvas.SetIntegerParameter(20, 50);
  // The pivot is half the size plus the centre: 50 + 3.5 and 25 - 2.
  EXPECT_EQ(canvas.GetPivot().x, 53.5);
  EXPECT_EQ(canvas.GetPivot().y, 23.0);
}

TEST(CanvasItem, RowsAreAvailableByModeAndBuffer) {
  ComposerTest::EngineScope engine;
  S3DCanvasSerializer canvas;
  // frame_3d with a buffer, frame_3d without, view_2d with a buffer.
  const struct {
    uint32_t row;
    bool scene, sceneUnbuffered, screen;
  } rows[] = {{7, false, false, false},  {8, false, false, false},  {9, false, false, false},
              {10, false, false, false}, {11, false, false, false}, {15, false, false, false},
              {16, false, false, false}, {0, true, true, true},     {12, true, true, true},
              {19, true, true, true},    {24, true, true, true},    {25, false, true, false},
              {26, true, true, false},   {27, false, false, true},  {28, false, false, true},
              {29, true, true, true},    {30, false, false, false}};
  for (const auto& r : rows) {
    // Mode and switch are set afresh for each row, because the last step of the round before left
    // the canvas in view_2d.
    canvas.SetCommandParameter(24, u"frame_3d");
    canvas.SetBooleanParameter(21, true);
    EXPECT_EQ(canvas.IsParameterValidation(r.row), r.scene) << r.row;
    canvas.SetBooleanParameter(21, false);
    EXPECT_EQ(canvas.IsParameterValidation(r.row), r.sceneUnbuffered) << r.row;
    canvas.SetBooleanParameter(21, true);
    canvas.SetCommandParameter(24, u"view_2d");
    EXPECT_EQ(canvas.IsParameterValidation(r.row), r.screen) << r.row;
  }
}

TEST(CanvasItem, AWrittenCanvasReadsBackTheSame) {
  // The frame buffer is switched off here because depth_mask_op is available only in frame_3d
  // without one; with a buffer the row would be skipped. hide_near is given on purpose although
  // the canvas does not offer it.
  CanvasScene s(CanvasElement("c",
                              Value("canvas_width", "320") + Value("canvas_height", "200") +
                                  Value("canvas_framebuffer", "false") + Value("canvas_back_alpha", "0.5") +
                                  Value("canvas_center", "12 -4") + Value("depth_mask_op", "no_test") +
                                  Value("view3d_scale", "40") + Value("hide_near", "true"),
                              "<canvas_image id='i'>" + Value("transparency", "0.25") + "</canvas_image>"));
  S3DCanvasSerializer* canvas = s.Canvas(u"c");
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->GetCanvasWidth(), 320);
  EXPECT_EQ(canvas->GetCanvasHeight(), 200);
  EXPECT_FALSE(canvas->IsFrameBufferOn());
  EXPECT_EQ(canvas->GetBackAlpha(), 128);
  EXPECT_EQ(canvas->GetCanvasCenter().x, 12.0);
  EXPECT_EQ(canvas->GetCanvasCenter().y, -4.0);
  EXPECT_EQ(canvas->GetDepthMaskOp(), 4);
  EXPECT_EQ(canvas->GetView3DScale(), 40.0);
  EXPECT_EQ(canvas->m_flags & ZorvikGL::S3DScene::Item::flagHideNear, 0u) << "an unavailable row is not read";
  ASSERT_EQ(canvas->GetControllerCount(), 1u);
  EXPECT_EQ(canvas->GetController(0)->GetScalarParameter(4), 0.25);

  // The lambda is called at once and yields the element the canvas wrote. The result code is
  // checked inside it, before the text is looked at.
  const std::string written = ComposerTest::XMLText([&] {
    SSystem::SXMLDocument element;
    EXPECT_EQ(canvas->WriteXML(nullptr, element, 0), 0);
    return element;
  }());
  EXPECT_EQ(written.find("hide_near"), std::string::npos) << written;
  EXPECT_EQ(written.find("view2d_angle"), std::string::npos) << "only in view_2d: " << written;
  EXPECT_EQ(written.find("fit_view"), std::string::npos) << "commands are not stored: " << written;
  EXPECT_NE(written.find("depth_mask_op"), std::string::npos) << written;
  // Text in front of the canvas element is cut off, so the second scene receives the bare element
  // as the first one did.
  CanvasScene again(written.substr(written.find("<canvas")));
  S3DCanvasSerializer* copy = again.Canvas(u"c");
  ASSERT_NE(copy, nullptr) << written;
  for (uint32_t row : {19u, 20u}) {
    EXPECT_EQ(copy->GetIntegerParameter(row), canvas->GetIntegerParameter(row)) << row;
  }
  // 0.5 was stored as 128 and written as a fraction of 255, which rounds to 128 again. Repeated
  // saving therefore does not make the value drift.
  EXPECT_EQ(copy->GetBackAlpha(), 128);
  EXPECT_EQ(copy->GetCanvasCenter().y, -4.0);
  EXPECT_EQ(copy->GetDepthMaskOp(), 4);
  EXPECT_EQ(copy->GetView3DScale(), 40.0);
  ASSERT_EQ(copy->GetControllerCount(), 1u);
  EXPECT_EQ(copy->GetController(0)->GetScalarParameter(4), 0.25);
}

TEST(CanvasItem, TheLocalMatrixIsDividedByTheScaleOnlyInFrame3D) {
  ComposerTest::EngineScope engine;
  S3DCanvasSerializer canvas;
  canvas.SetVectorParameter(2, {2.0, 3.0, 4.0});
  canvas.SetScalarParameter(26, 50.0);
  // A reference to the live matrix, so the later checks see each change of mode without fetching
  // it again.
  const S3DMatrix& m = canvas.m_transform.matRotation;
  EXPECT_DOUBLE_EQ(m.m11, 2.0 / 50.0);
  EXPECT_DOUBLE_EQ(m.m22, 3.0 / 50.0);
  EXPECT_DOUBLE_EQ(m.m33, 4.0 / 50.0);
  // Changing the mode works the matrix out again from the item's own scale. Undoing and redoing
  // the division on the matrix itself would also let errors build up.
  canvas.SetCommandParameter(24, u"view_2d");
  EXPECT_DOUBLE_EQ(m.m11, 2.0);
  EXPECT_DOUBLE_EQ(m.m33, 4.0);
  canvas.SetCommandParameter(24, u"frame_3d");
  EXPECT_DOUBLE_EQ(m.m11, 2.0 / 50.0);
  // A matrix set directly: taken apart as for every item, then divided.
  const S3DMatrix turn = {0.0, -5.0, 0.0, 5.0, 0.0, 0.0, 0.0, 0.0, 5.0};
  // Called through the base item, so code that knows the canvas as a plain item gets the division
  // too.
  ZorvikGL::S3DScene::Item& item = canvas;
  item.SetLocalMatrix(turn);
  EXPECT_DOUBLE_EQ(m.m12, -0.1);
  EXPECT_DOUBLE_EQ(m.m21, 0.1);
  // The scale taken from the matrix is 5, undivided. Only the matrix in use is divided by 50, so
  // -5 became -0.1 above.
  EXPECT_DOUBLE_EQ(canvas.GetZoom().x, 5.0);
  canvas.SetCommandParameter(24, u"view_2d");
  item.SetLocalMatrix(turn);
  EXPECT_DOUBLE_EQ(m.m12, -5.0);
}

TEST(CanvasItem, AnEmptyCanvasIsClearedOnceAndNotRepaintedEveryFrame) {
  CanvasScene s(CanvasElement(
      "c", Value("canvas_width", "16") + Value("canvas_height", "8") + Value("canvas_back_alpha", "0.5")));
  S3DCanvasSerializer* canvas = s.Canvas(u"c");
  ASSERT_NE(canvas, nullptr);
  UseSoftwareBuffer(canvas);
  ASSERT_NE(canvas, nullptr);
  // The first frame clears the buffer although there is nothing to draw; without that the picture
  // would have undefined contents or stay unpainted.
  s.Frame();
  ZGLImageObject* image = BufferImage(canvas);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetSize().w, 16);
  EXPECT_EQ(image->GetSize().h, 8);
  EXPECT_EQ(paint_test::ReadPaintPixel(*image, 5, 5), 0x80000000u) << "cleared to black at the back alpha";
  Overwrite(image, 0xFF123456);
  s.Frame();
  EXPECT_EQ(paint_test::ReadPaintPixel(*image, 5, 5), 0xFF123456u) << "no drawer: the picture is kept";
  // The pivot (width / 2, height / 2) is the sprite's centre.
  EXPECT_EQ(canvas->GetParameter().vCenter.x, 8.0);
  EXPECT_EQ(canvas->GetParameter().vCenter.y, 4.0);

  auto* drawer = new TestDrawer;
  // Small enough that one frame shows both effects: pixel (1, 1) lies under the drawer, while (5,
  // 5) shows whether the background was cleared again.
  drawer->width = 4;
  drawer->height = 2;
  canvas->AddController(drawer);
  for (int frame = 0; frame < 2; ++frame) {
    // The marker is put back before each of the two frames, so the second proves a repaint of its
    // own and not the picture left by the first.
    Overwrite(image, 0xFF123456);
    s.Frame();
    EXPECT_EQ(paint_test::ReadPaintPixel(*image, 1, 1), 0xFFFF0000u) << "a drawer repaints every frame " << frame;
    EXPECT_EQ(paint_test::ReadPaintPixel(*image, 5, 5), 0x80000000u) << frame;
  }
  EXPECT_EQ(drawer->draws, 2);
}

TEST(CanvasItem, TheFirstListedControllerIsOnTop) {
  CanvasScene s(CanvasElement("c", Value("canvas_width", "8") + Value("canvas_height", "8"),
                              "<canvas_image id='top'>" + Value("image", "red") +
                                  "</canvas_image>"
                                  "<canvas_image id='bottom'>" +
                                  Value("image", "blue") + Value("position", "2 0 0") + "</canvas_image>"));
  s.document.AddImage(u"red", 4, 4, 0xFFFF0000);
  s.document.AddImage(u"blue", 4, 4, 0xFF0000FF);
  S3DCanvasSerializer* canvas = s.Canvas(u"c");
  ASSERT_NE(canvas, nullptr);
  UseSoftwareBuffer(canvas);
  ASSERT_NE(canvas, nullptr);
  // The images were added after the scene had been read, so the names "red" and "blue" have to be
  // looked up again before the frame can draw them.
  canvas->ResolveAllReferences(s.composition.get());
  s.Frame();
  ASSERT_EQ(canvas->GetDrawList().GetCount(), 2u);
  // The list is in painting order, back to front, the reverse of the controller list. The red
  // image of the first controller is therefore at index 1.
  EXPECT_EQ(canvas->GetDrawList().GetImages()[1], s.document.GetAssets().GetImage(u"red")) << "painted last";
  ZGLImageObject* image = BufferImage(canvas);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(paint_test::ReadPaintPixel(*image, 1, 1), 0xFFFF0000u);
  // Red covers x 0 to 3 and blue, moved by 2, covers x 2 to 5, so x 3 belongs to both. The pixel
  // at (1, 6) is below both images and shows the clear colour, with a back alpha of 0.
  EXPECT_EQ(paint_test::ReadPaintPixel(*image, 3, 1), 0xFFFF0000u) << "the overlap shows the first controller";
  EXPECT_EQ(paint_test::ReadPaintPixel(*image, 5, 1), 0xFF0000FFu);
  EXPECT_EQ(paint_test::ReadPaintPixel(*image, 1, 6), 0u);
}

TEST(CanvasItem, RefusedSizesMakeNoBufferAndTheCanvasDrawsWithoutOne) {
  // A side may be at most 32768, and the area is limited as well: 32768 × 16384 is refused
  // although each side is allowed, while 1 × 32768 passes. Zero and negative sides are refused
  // too.
  const struct {
    const char* width;
    const char* height;
    bool buffered;
  } cases[] = {{"16", "8", true},         {"0", "8", false},         {"16", "-3", false}, {"32769", "1", false},
               {"32768", "32768", false}, {"32768", "16384", false}, {"1", "32768", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.width) + " x " + c.height);
    CanvasScene s(
        CanvasElement("c", Value("canvas_width", c.width) + Value("canvas_height", c.height), "<test_drawer id='d'/>"));
    S3DCanvasSerializer* canvas = s.Canvas(u"c");
    ASSERT_NE(canvas, nullptr);
    s.Frame();
    EXPECT_EQ(canvas->IsBuffered(), c.buffered);
    EXPECT_EQ(canvas->GetDrawList().GetCount(), 1u) << "drawn, with or without a buffer";
    if (c.buffered) {
      EXPECT_EQ(BufferImage(canvas)->GetSize().w, std::stoi(c.width));
      // A size no image can have releases the buffer and makes none.
      canvas->SetIntegerParameter(19, 0);
      s.Frame();
      EXPECT_FALSE(canvas->IsBuffered());
    }
  }
}

TEST(CanvasItem, TheBufferFollowsTheSizeAndTheSwitch) {
  CanvasScene s(
      CanvasElement("c", Value("canvas_width", "16") + Value("canvas_height", "8") + Value("canvas_back_alpha", "1")));
  S3DCanvasSerializer* canvas = s.Canvas(u"c");
  ASSERT_NE(canvas, nullptr);
  s.Frame();
  ASSERT_TRUE(canvas->IsBuffered());
  // The canvas's own buffer: on the device, through the hybrid renderer,
  // cleared to black at the back alpha.
  EXPECT_EQ(canvas->GetBuffer()->GetBufferFlags() & 0x100u, 0x100u);
  EXPECT_EQ(canvas->GetBuffer()->GetRendererKind(), 1);
  EXPECT_TRUE(canvas->GetBuffer()->IsFillBack());
  EXPECT_EQ(canvas->GetBuffer()->GetFillColor(), 0xFF000000u);
  EXPECT_EQ(canvas->GetBuffer()->GetLeftImage(), nullptr) << "never a stereo pair";
  canvas->SetIntegerParameter(20, 12);
  // Setting a row does not touch the buffer. The next frame compares the sizes and makes a new
  // one, so code that holds the old image may go on reading it until then.
  EXPECT_EQ(BufferImage(canvas)->GetSize().h, 8) << "the size takes effect at the next frame";
  s.Frame();
  EXPECT_EQ(BufferImage(canvas)->GetSize().h, 12);
  // The switch works the same way: the buffer goes at the next frame, and comes back at the frame
  // after the switch is on again.
  canvas->SetBooleanParameter(21, false);
  s.Frame();
  EXPECT_FALSE(canvas->IsBuffered());
  canvas->SetBooleanParameter(21, true);
  s.Frame();
  EXPECT_TRUE(canvas->IsBuffered());
}

TEST(CanvasItem, EffectorsRunLastFirstAndTakeTurnsOnTheBufferAndTheWorkImage) {
  for (int effectors : {1, 2, 3}) {
    SCOPED_TRACE(effectors);
    // The effector that is switched off is listed with the others but must not take a turn, or the
    // order of buffer and work image would be shifted by one.
    std::string controllers = "<test_effector id='off'/>";
    for (int i = 0; i < effectors; ++i) {
      controllers += "<test_effector id='e" + std::to_string(i) + "'/>";
    }
    CanvasScene s(CanvasElement("c", Value("canvas_width", "8") + Value("canvas_height", "4"), controllers));
    S3DCanvasSerializer* canvas = s.Canvas(u"c");
    ASSERT_NE(canvas, nullptr);
    UseSoftwareBuffer(canvas);
    ASSERT_NE(canvas, nullptr);
    auto* off = s.ControllerOf<TestEffector>(u"c", u"off");
    ASSERT_NE(off, nullptr);
    off->effective = false;
    std::vector<TestEffector*> list;
    for (int i = 0; i < effectors; ++i) {
      // The id is put together from one character, which works for the digits 0 to 9; the test
      // needs no more than e2.
      list.push_back(s.ControllerOf<TestEffector>(u"c", (u"e" + std::u16string(1, char16_t(u'0' + i))).c_str()));
      // Each effector fills with its own number, so the final pixel tells which of them ran last.
      list.back()->fill = 0xFF000000u | uint32_t(i + 1);
    }
    s.Frame();
    ZGLImageObject* buffer = BufferImage(canvas);
    ASSERT_NE(buffer, nullptr);
    ZGLImageObject* work = &canvas->GetWorkImage();
    EXPECT_TRUE(off->calls.empty());
    // The last controller runs first, reading the buffer into the work image.
    ZGLImageObject* current = buffer;
    // Follows the expected path. With three, e2 goes from buffer to work image, e1 back to the
    // buffer and e0 to the work image again.
    for (int i = effectors - 1; i >= 0; --i) {
      ASSERT_EQ(list[i]->calls.size(), 1u) << i;
      EXPECT_EQ(list[i]->calls[0].source, current) << i;
      EXPECT_EQ(list[i]->calls[0].target, current == buffer ? work : buffer) << i;
      current = list[i]->calls[0].target;
    }
    EXPECT_EQ(work->GetSize().w, 8);
    // With one or three effectors the last result is written to the work image, yet the buffer is
    // what gets shown. The canvas has to bring the result back in those cases, and this pixel is
    // what shows it.
    EXPECT_EQ(paint_test::ReadPaintPixel(*buffer, 3, 2), 0xFF000001u) << "the first controller's result is shown";
  }
}

TEST(CanvasItem, AnEffectorThatIsNotEffectiveNeitherRunsNorRepaints) {
  CanvasScene s(
      CanvasElement("c", Value("canvas_width", "8") + Value("canvas_height", "4"), "<test_effector id='e'/>"));
  S3DCanvasSerializer* canvas = s.Canvas(u"c");
  ASSERT_NE(canvas, nullptr);
  UseSoftwareBuffer(canvas);
  auto* effector = s.ControllerOf<TestEffector>(u"c", u"e");
  ASSERT_NE(effector, nullptr);
  effector->effective = false;
  s.Frame();
  ZGLImageObject* buffer = BufferImage(canvas);
  ASSERT_NE(buffer, nullptr);
  // The marker goes in after the first frame, which clears the buffer in any case. The second
  // frame then shows whether the idle effector forces a repaint.
  Overwrite(buffer, 0xFF123456);
  s.Frame();
  EXPECT_EQ(paint_test::ReadPaintPixel(*buffer, 1, 1), 0xFF123456u);
  effector->effective = true;
  effector->inPlace = true;
  s.Frame();
  EXPECT_EQ(paint_test::ReadPaintPixel(*buffer, 1, 1), 0xFF00FF00u) << "an effective one repaints and runs";
  // One call in three frames: the two frames before it was made effective added none.
  ASSERT_EQ(effector->calls.size(), 1u);
}

TEST(CanvasItem, ADisabledControllerIsInert) {
  CanvasScene s(CanvasElement("c", Value("canvas_width", "8") + Value("canvas_height", "8"),
                              "<test_drawer id='d'/><test_effector id='e'/>"));
  S3DCanvasSerializer* canvas = s.Canvas(u"c");
  ASSERT_NE(canvas, nullptr);
  UseSoftwareBuffer(canvas);
  auto* drawer = s.ControllerOf<TestDrawer>(u"c", u"d");
  auto* effector = s.ControllerOf<TestEffector>(u"c", u"e");
  ASSERT_NE(drawer, nullptr);
  ASSERT_NE(effector, nullptr);
  // The flags are set before the first frame, so neither controller has drawn or run when the
  // counts are checked for zero.
  drawer->SetFlags(Controller::flagDisabled);
  effector->SetFlags(Controller::flagDisabled);
  s.Frame();
  ZGLImageObject* buffer = BufferImage(canvas);
  ASSERT_NE(buffer, nullptr);
  Overwrite(buffer, 0xFF123456);
  s.Frame();
  EXPECT_EQ(paint_test::ReadPaintPixel(*buffer, 1, 1), 0xFF123456u) << "no redraw forced";
  EXPECT_EQ(drawer->draws, 0);
  EXPECT_TRUE(effector->calls.empty());
  // Each route to a controller is tried in turn: hit tests, pointer moves, the leave and the
  // buttons. The counters and event lists afterwards show that none of them reached the drawer.
  EXPECT_FALSE(canvas->HitTestDrawers({1.0, 1.0}));
  ZGLDoublePoint point = {1.0, 1.0};
  EXPECT_EQ(canvas->GetHitSpriteAt(&point), nullptr);
  EXPECT_FALSE(canvas->OnMouseMove(1.0, 1.0, 0, 0));
  canvas->OnMouseLeave(0, 0);
  EXPECT_FALSE(canvas->OnButtonDown(1.0, 1.0, 0x10000, 0));
  EXPECT_EQ(drawer->hitTests, 0);
  EXPECT_TRUE(drawer->events.empty());
  // Enabled again, it takes part.
  drawer->SetFlags(0);
  EXPECT_TRUE(canvas->HitTestDrawers({1.0, 1.0}));
  EXPECT_TRUE(canvas->OnMouseMove(1.0, 1.0, 0, 0));
}

TEST(CanvasItem, ButtonsComeFromBits16To23) {
  // Only the byte in bits 16 to 23 counts, and only its values 1 and 2 are buttons. 0x30000 and
  // 0xFF0000 therefore give 0, bit 24 lies outside the byte, and the low bit in 0x10001 is
  // ignored.
  const struct {
    uint64_t flags;
    int button;
  } cases[] = {{0, 0}, {0x10000, 1}, {0x20000, 2}, {0x30000, 0}, {0xFF0000, 0}, {0x1000000, 0}, {0x10001, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(S3DCanvasSerializer::ButtonOf(c.flags), c.button) << std::hex << c.flags;
  }
  CanvasScene s(CanvasElement("c", Value("canvas_width", "8") + Value("canvas_height", "8"), "<test_drawer id='d'/>"));
  S3DCanvasSerializer* canvas = s.Canvas(u"c");
  auto* drawer = s.ControllerOf<TestDrawer>(u"c", u"d");
  ASSERT_NE(drawer, nullptr);
  // An unknown button is still delivered, as button 0, and the drawer may take it.
  EXPECT_TRUE(canvas->OnButtonDown(2.5, 3.0, 0x30000, 0));
  EXPECT_TRUE(canvas->OnButtonUp(2.5, 3.0, 0x20000, 0));
  EXPECT_TRUE(canvas->OnMouseWheel(-512, 1.0, 2.0, 0, 0));
  // The last number of the button events is the button; for the wheel it is the turn, where -512
  // arrives as -2, so 256 units make one step.
  const std::vector<std::string> expected = {"down 2.500000 3.000000 0.000000", "up 2.500000 3.000000 2.000000",
                                             "wheel 1.000000 2.000000 -2.000000"};
  EXPECT_EQ(drawer->events, expected);
}

TEST(CanvasItem, InputGoesToTheFirstDrawerThatTakesIt) {
  CanvasScene s(CanvasElement("c", Value("canvas_width", "32") + Value("canvas_height", "32"),
                              "<test_drawer id='a'/><test_drawer id='b'/>"));
  S3DCanvasSerializer* canvas = s.Canvas(u"c");
  auto* a = s.ControllerOf<TestDrawer>(u"c", u"a");
  auto* b = s.ControllerOf<TestDrawer>(u"c", u"b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  a->consume = false;
  // Moves the left edge of a's hit rectangle to x 20. The moves at x 4 still reach a, so they are
  // offered without a hit test.
  a->hitLeft = 20.0;
  EXPECT_TRUE(canvas->OnMouseMove(4.0, 5.0, 0, 0));
  EXPECT_EQ(a->events.size(), 1u);
  EXPECT_EQ(b->events.size(), 1u);
  a->consume = true;
  EXPECT_TRUE(canvas->OnMouseMove(4.0, 5.0, 0, 0));
  EXPECT_EQ(a->events.size(), 2u);
  EXPECT_EQ(b->events.size(), 1u) << "taken by the first";
  canvas->OnMouseLeave(0, 0);
  EXPECT_EQ(a->events.back(), "leave");
  EXPECT_EQ(b->events.back(), "leave") << "every drawer hears the leave";
  // Hit tests walk from the first; a's rectangle starts at x 20.
  EXPECT_TRUE(canvas->IsHitSprite(21.0, 1.0));
  EXPECT_EQ(a->hitTests, 1);
  EXPECT_EQ(b->hitTests, 0);
  ZGLDoublePoint p = {30.0, 30.0};
  EXPECT_EQ(canvas->GetHitSpriteAt(&p), nullptr);
  p = {3.0, 3.0};
  // The point misses a but is inside b. The answer is the canvas itself, since its drawers are not
  // sprites of their own.
  EXPECT_EQ(canvas->GetHitSpriteAt(&p), static_cast<ZGLSprite*>(canvas));
}

TEST(CanvasItem, FitViewAngleTakesTheCompositionsProjection) {
  CanvasScene s(CanvasElement("c", Value("coords_mode", "view_2d")));
  S3DCanvasSerializer* canvas = s.Canvas(u"c");
  ASSERT_NE(canvas, nullptr);
  CompositionInfo* info = s.composition->GetInfo();
  // Half the screen is 640 at a distance of 1000, so the tangent of half the angle is 0.64 and the
  // angle about 65.2 degrees.
  info->m_screen.fpCenterX = 640.0f;
  info->m_screen.fpScreenZ = 1000.0f;
  canvas->SetBooleanParameter(28, true);
  // The row is a command: setting it acts at once and stores nothing, so it still reads false.
  EXPECT_FALSE(canvas->GetBooleanParameter(28));
  EXPECT_NEAR(canvas->GetView2DAngle(), 2.0 * std::atan(0.64) * 180.0 / std::numbers::pi, 1e-12);
  EXPECT_NEAR(canvas->m_dScreenScale, 0.64, 1e-12);
  // Without a composition nothing happens.
  ComposerTest::EngineScope engine;
  S3DCanvasSerializer loose;
  loose.SetBooleanParameter(28, true);
  // With no composition there is no projection to take, and the default angle stays.
  EXPECT_EQ(loose.GetView2DAngle(), 60.0);
}

TEST(CanvasItem, FitViewPositionPutsTheCanvasWhereTheViewShowsIt) {
  // At distance 1000 a tangent of 0.64 spans 640 to each side, so the 1280 × 720 canvas fits at
  // its own size. Its corner is then half the size left of and above the eye, and 1000 in front.
  // The second eye shifts all three numbers: 10 - 640, 20 - 360 and -100 + 1000.
  const struct {
    S3DVector eye;
    S3DVector expected;
  } cases[] = {{{0, 0, 0}, {-640, -360, 1000}}, {{10, 20, -100}, {-630, -340, 900}}};
  for (const auto& c : cases) {
    CanvasScene s(CanvasElement("c", Value("coords_mode", "view_2d")));
    S3DCanvasSerializer* canvas = s.Canvas(u"c");
    ASSERT_NE(canvas, nullptr);
    CompositionInfo* info = s.composition->GetInfo();
    info->m_nScreenWidth = 1280;
    info->m_screen.fpCenterX = 640.0f;
    info->m_screen.fpScreenZ = 1000.0f;
    canvas->SetScalarParameter(27, 2.0 * std::atan(0.64) * 180.0 / std::numbers::pi);
    s.f.camera.m_transform.vPosition = c.eye;
    // The camera looks straight along z from every eye, so the canvas needs no turn and the matrix
    // is expected to be the identity.
    s.f.camera.m_vTarget = {c.eye.x, c.eye.y, c.eye.z + 10.0};
    canvas->SetBooleanParameter(29, true);
    const S3DVector& p = canvas->m_transform.vPosition;
    EXPECT_NEAR(p.x, c.expected.x, 1e-6);
    EXPECT_NEAR(p.y, c.expected.y, 1e-6);
    EXPECT_NEAR(p.z, c.expected.z, 1e-6);
    EXPECT_NEAR(canvas->m_transform.matRotation.m11, 1.0, 1e-12);
    EXPECT_NEAR(canvas->m_transform.matRotation.m12, 0.0, 1e-12);
    // In frame_3d the command does nothing.
    canvas->SetCommandParameter(24, u"frame_3d");
    // A position that the fit would not produce, so any action of the command in frame_3d would
    // show.
    canvas->m_transform.vPosition = {1, 2, 3};
    canvas->SetBooleanParameter(29, true);
    EXPECT_EQ(canvas->m_transform.vPosition.x, 1.0);
  }
}

TEST(CanvasItem, TheCompositionsSceneLockBecomesTheSpritesLock) {
  CanvasScene s(CanvasElement("c", ""));
  S3DCanvasSerializer* canvas = s.Canvas(u"c");
  ASSERT_NE(canvas, nullptr);
  canvas->NotifyControllers(s.f.scene.get(), 0, nullptr);
  ASSERT_EQ(canvas->LockScene(-1), 0);
  EXPECT_EQ(canvas->GetSceneLockCount(), 1);
  // The qualified name asks the sprite base for its own count, which shows that the scene lock was
  // taken on that lock and not just counted separately.
  EXPECT_EQ(canvas->ZorvikGL::ZGLSprite::GetLockCount(), 1);
  EXPECT_EQ(canvas->UnlockScene(), 0);
  EXPECT_EQ(canvas->GetSceneLockCount(), 0);
}

// The frame thread updates and draws while the UI thread moves the pointer
// and a third thread attaches and removes drawers (through the item's
// queues): controller lock, then canvas lock, everywhere.
TEST(CanvasItem, InputFramesAndControllerChangesOnThreeThreads) {
  CanvasScene s(
      CanvasElement("c", Value("canvas_width", "16") + Value("canvas_height", "16"), "<test_drawer id='d'/>"));
  S3DCanvasSerializer* canvas = s.Canvas(u"c");
  ASSERT_NE(canvas, nullptr);
  canvas->NotifyControllers(s.f.scene.get(), 0, nullptr);
  std::atomic<bool> done{false};
  std::thread ui([&] {
    for (int i = 0; !done.load(); ++i) {
      // The pointer calls are made under the canvas lock. HitTestDrawers below is called without
      // it and has to do its own locking against the frame thread.
      canvas->ZorvikGL::ZGLSprite::Lock(-1);
      canvas->OnMouseMove(i % 16, 3.0, 0, 0);
      canvas->OnButtonDown(2.0, 2.0, 0x10000, 0);
      canvas->ZorvikGL::ZGLSprite::Unlock();
      canvas->HitTestDrawers({1.0, 1.0});
    }
  });
  // Another thread changes the list through the item's queues, which the
  // frame thread's update applies; the frame thread publishes the count.
  std::atomic<uint32_t> count{1};
  std::thread changes([&] {
    for (int i = 0; i < 100; ++i) {
      canvas->QueueAddController(new TestDrawer);
      // Waits until the frame thread has applied the addition. Removing earlier could refer to an
      // index that does not exist yet, and the list would no longer move between one and two
      // drawers.
      while (count.load() != 2) {
        std::this_thread::yield();
      }
      // Indices 0 and 1 alternate, so both places in the list are emptied while the other threads
      // use it.
      canvas->QueueRemoveController(i % 2);
      while (count.load() != 1) {
        std::this_thread::yield();
      }
    }
    // Set after the last removal has been seen, so the frame thread goes on updating for as long
    // as this thread waits on it.
    done = true;
  });
  while (!done.load()) {
    canvas->ZorvikGL::ZGLSprite::Lock(-1);
    // The update applies the queued changes, the frame draws the new list, and only then is the
    // count published. The waiting thread goes on after a frame that has already used the changed
    // list.
    s.f.scene->UpdateScene(16);
    s.Frame();
    count = canvas->GetControllerCount();
    canvas->ZorvikGL::ZGLSprite::Unlock();
  }
  changes.join();
  ui.join();
  EXPECT_EQ(canvas->GetControllerCount(), 1u);
  s.Frame();
  EXPECT_EQ(canvas->GetDrawList().GetCount(), 1u);
}

}  // namespace
