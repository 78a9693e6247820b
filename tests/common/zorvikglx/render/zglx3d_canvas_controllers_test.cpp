// The basic canvas controller's placement (the composed affine and the
// multiplied opacities) and the image controller: its rows, the image it
// looks up in the document, its paint flags and the reference point it takes
// from the image's origin.
#include <gtest/gtest.h>

#include <cmath>

#include "canvas_test_support.h"

namespace {

using namespace canvas_test;
using ZorvikGL::S3DVector;
using ZorvikGL::ZGLAffine;
using ZorvikGL::ZGLDrawImageParamList;

// A controller point through an affine.
ZorvikGL::ZGLDoublePoint Apply(const ZGLAffine& a, double x, double y) {
  // The translation is in a13 and a23, and the other four members turn and scale the point before
  // it is added.
  return {a.a11 * x + a.a12 * y + a.a13, a.a21 * x + a.a22 * y + a.a23};
}

// A drawer that records the list's affine and transparency when asked.
class PlacementProbe : public S3DCanvasBasicController {
 public:
  PlacementProbe() : S3DCanvasBasicController(u"probe") {}
  void Draw(ZGLDrawImageParamList* list) override {
    ++draws;
    // The values are copied during the call because AppendDrawing puts the list back as it was
    // afterwards; read later, they would be those of the parent.
    affine = list->m_affine;
    transparency = list->m_nTransparency;
  }
  // The count separates a drawing that was skipped from one that was made with default values.
  int draws = 0;
  ZGLAffine affine{};
  uint32_t transparency = 0;
};

TEST(CanvasBasicController, RowsAndDefaults) {
  ComposerTest::EngineScope engine;
  PlacementProbe probe;
  const char* ids[] = {"position", "center2d", "zoom2d", "rotation_z", "transparency", "visible"};
  const int32_t types[] = {1, 15, 3, 6, 6, 8};
  // These six rows come first in the derived controllers too, which is why the image's own rows
  // start at index 6.
  ASSERT_EQ(probe.GetParameterCount(), 6u);
  for (uint32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(ComposerTest::Utf8(probe.GetParameterID(i)), ids[i]);
    EXPECT_EQ(probe.GetParameterType(i), types[i]) << ids[i];
    EXPECT_EQ(probe.GetParameterDescription(i), nullptr);
  }
  EXPECT_EQ(probe.GetParameterAttributes(0), 0x2u);
  double lo = 0, hi = 0;
  EXPECT_TRUE(probe.GetParameterRange(3, lo, hi));
  EXPECT_EQ(lo, -360.0);
  EXPECT_EQ(hi, 360.0);
  EXPECT_EQ(probe.GetVectorParameter(2).x, 1.0);
  EXPECT_TRUE(probe.GetBooleanParameter(5));
  EXPECT_EQ(probe.GetScalarParameter(4), 0.0);
  // A row past the end reads as a zero vector.
  EXPECT_EQ(probe.GetVectorParameter(7).x, 0.0);
  // The reference point from exactly 16 bytes.
  const double twelve[2] = {5.0, 6.0};
  // The size must be exactly two doubles. A block of 12 bytes holds a whole first value, but it is
  // not taken in part, so the point stays at 0.
  EXPECT_EQ(probe.SetBinaryParameter(1, twelve, 12), 0u);
  EXPECT_EQ(probe.GetCenter().x, 0.0);
  EXPECT_EQ(probe.SetBinaryParameter(1, twelve, 16), 16u);
  EXPECT_EQ(probe.GetCenter().y, 6.0);
  EXPECT_EQ(probe.GetBinaryParameter(nullptr, 0, 1), 16u);
}

TEST(CanvasBasicController, TransparencyLevelsAndTheirComposition) {
  ComposerTest::EngineScope engine;
  const struct {
    double transparency;
    bool visible;
    uint32_t parent;
    bool drawn;
    uint32_t composed;
  } cases[] = {
      {0.0, true, 0, true, 0},       {0.998, true, 0, true, 255},   {0.5, true, 128, true, 192},
      {1.0, true, 0, false, 0},      {1.5, true, 0, false, 0},      {-0.5, true, 0, true, 0},
      {-0.5, true, 100, true, 100},  {0.5, false, 0, false, 0},     {0.25, true, 256, true, 256},
      {1.0 / 512, true, 0, true, 0}, {3.0 / 512, true, 0, true, 2}, {NAN, true, 0, false, 0},
      {1e300, true, 0, false, 0},
  };
  // A transparency becomes a level from 0 to 256, with halves going to the even number: 1/512 is
  // 0.5 and gives 0, 3/512 is 1.5 and gives 2, and 0.998 is 255.49 and gives 255. Level 256 and
  // above skips the drawing, NaN does too, and a negative value counts as 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.transparency << " under " << c.parent);
    PlacementProbe probe;
    probe.SetScalarParameter(4, c.transparency);
    probe.SetBooleanParameter(5, c.visible);
    ZGLDrawImageParamList list;
    list.m_nTransparency = c.parent;
    probe.AppendDrawing(&list);
    // The decision rests on the controller's own level: a parent at 256 does not stop the drawing,
    // it only makes the composed level 256.
    EXPECT_EQ(probe.draws, c.drawn ? 1 : 0);
    if (c.drawn) {
      EXPECT_EQ(probe.transparency, c.composed);
    }
    // The level is put back in every case, also when the drawing was skipped, or the next
    // controller in the list would inherit it.
    EXPECT_EQ(list.m_nTransparency, c.parent) << "restored";
  }
  // 0.998 → 255: the drawing keeps 1/256 of the parent's opacity.
  EXPECT_EQ(S3DCanvasBasicController::ComposeTransparency(0, 255), 255u);
  // The opacities multiply: 128 is half opaque, half of a half is 64 of 256, and the transparency
  // left is 256 - 64 = 192.
  EXPECT_EQ(S3DCanvasBasicController::ComposeTransparency(128, 128), 192u);
}

TEST(CanvasBasicController, TheAffineTurnsAndZoomsAboutTheReferencePoint) {
  ComposerTest::EngineScope engine;
  PlacementProbe probe;
  probe.SetScalarParameter(3, 90.0);
  // Unequal zooms make the order visible. With the zoom applied after the turn, the point (11, 0)
  // would end up at y = 51 and not at 52.
  probe.SetVectorParameter(2, {2.0, 1.0, 1.0});
  const double reference[2] = {10.0, 0.0};
  probe.SetBinaryParameter(1, reference, 16);
  probe.SetVectorParameter(0, {100.0, 50.0, 7.0});
  ZGLDrawImageParamList list;
  probe.AppendDrawing(&list);
  ASSERT_EQ(probe.draws, 1);
  // The reference point itself must land on the position, whatever the turn and the zoom are.
  auto p = Apply(probe.affine, 10.0, 0.0);
  EXPECT_NEAR(p.x, 100.0, 1e-4);
  EXPECT_NEAR(p.y, 50.0, 1e-4);
  // Traced through, (11, 0) is (1, 0) from the reference, zoomed to (2, 0), turned to (0, 2) and
  // moved to (100, 52).
  p = Apply(probe.affine, 11.0, 0.0);
  EXPECT_NEAR(p.x, 100.0, 1e-4);
  EXPECT_NEAR(p.y, 52.0, 1e-4) << "two pixels below: canvas y grows downward";
  // One unit along y is not zoomed, and the quarter turn sends it to negative x: 100 - 1 = 99.
  p = Apply(probe.affine, 10.0, 1.0);
  EXPECT_NEAR(p.x, 99.0, 1e-4);
  EXPECT_NEAR(p.y, 50.0, 1e-4);
  EXPECT_EQ(list.m_affine.a11, 1.0f) << "restored";
  EXPECT_EQ(list.m_affine.a13, 0.0f);

  // The list's own affine applies after the controller's.
  ZGLDrawImageParamList shifted;
  // The last two values are the translation, a13 and a23, as the check after the drawing confirms.
  // With the scale of one half, (100, 52) becomes (53, 30).
  shifted.m_affine = {0.5f, 0.0f, 0.0f, 0.5f, 3.0f, 4.0f};
  probe.AppendDrawing(&shifted);
  p = Apply(probe.affine, 11.0, 0.0);
  EXPECT_NEAR(p.x, 0.5 * 100.0 + 3.0, 1e-4);
  EXPECT_NEAR(p.y, 0.5 * 52.0 + 4.0, 1e-4);
  EXPECT_EQ(shifted.m_affine.a13, 3.0f);
}

TEST(CanvasImageController, RowsSelectorsAndColours) {
  ComposerTest::EngineScope engine;
  S3DCanvasImageController image;
  const char* ids[] = {"image", "smoothing", "color_effect_type", "effect_color", "cmd_ref_center"};
  ASSERT_EQ(image.GetParameterCount(), 11u);
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(ComposerTest::Utf8(image.GetParameterID(6 + i)), ids[i]);
    // The image's rows share the category bits 0x1000 of their attributes, which set them apart
    // from the basic rows.
    EXPECT_EQ(image.GetParameterAttributes(6 + i) & 0xF000u, 0x1000u) << ids[i];
  }
  EXPECT_EQ(image.GetParameterAttributes(10), 0x1101u);
  EXPECT_EQ(ComposerTest::Utf8(image.GetTag()), "canvas_image");
  EXPECT_EQ(ComposerTest::Utf8(image.GetCommandParameter(8)), "no");
  image.SetCommandParameter(8, u"add");
  image.SetCommandParameter(8, u"screen");
  // An unknown name is ignored and the effect chosen before it stays.
  EXPECT_EQ(ComposerTest::Utf8(image.GetCommandParameter(8)), "add");
  const struct {
    S3DVector in;
    uint32_t stored;
    S3DVector out;
  } colours[] = {{{300, -5, 127.6}, 0x00FF0080, {255, 0, 128}},
                 {{128, 128, 128}, 0x00808080, {128, 128, 128}},
                 {{0.49, 0.5, 1.5}, 0x00000002, {0, 0, 2}}};
  for (const auto& c : colours) {
    image.SetVectorParameter(9, c.in);
    EXPECT_EQ(image.GetEffectColor(), c.stored);
    // The colour is read back from the packed bytes, so what returns is the clamped and rounded
    // value. Halves go to the even number here as well: 0.5 is stored as 0 and 1.5 as 2.
    const S3DVector back = image.GetVectorParameter(9);
    EXPECT_EQ(back.x, c.out.x);
    EXPECT_EQ(back.y, c.out.y);
    EXPECT_EQ(back.z, c.out.z);
  }
  SSystem::SObjectArray<SSystem::SString> effects, names;
  ASSERT_TRUE(image.GetParameterEnumeration(8, effects));
  ASSERT_EQ(effects.GetLength(), 3u);
  EXPECT_EQ(ComposerTest::Utf8(effects[2]->GetString()), "add");
  EXPECT_TRUE(image.GetParameterEnumeration(6, names)) << "no owner: an empty list";
  EXPECT_EQ(names.GetLength(), 0u);
  EXPECT_EQ(ComposerTest::Utf8(image.GetCategoryName(1)), "画像設定");
  EXPECT_EQ(ComposerTest::Utf8(image.GetCategoryName(0)), "基本設定");
}

TEST(CanvasImageController, TheImageIsLookedUpWhenTheIdChangesAndAtReferencePasses) {
  CanvasScene s(CanvasElement("c", "", "<canvas_image id='i'/>"));
  s.document.AddImage(u"red", 4, 4, 0xFFFF0000);
  s.document.AddImage(u"blue", 2, 2, 0xFF0000FF);
  auto* image = s.ControllerOf<S3DCanvasImageController>(u"c", u"i");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetResolvedImage(), nullptr);
  // Setting a new id looks the image up at once, with no reference pass in between. The image was
  // added after the scene was built, so the lookup goes to the assets as they are now.
  image->SetCommandParameter(6, u"red");
  EXPECT_EQ(image->GetResolvedImage(), s.document.GetAssets().GetImage(u"red"));
  // A failed lookup has to drop the image found before, or the controller would go on drawing the
  // red one under another id.
  image->SetCommandParameter(6, u"missing");
  EXPECT_EQ(image->GetResolvedImage(), nullptr) << "an unknown id draws nothing";
  image->SetCommandParameter(6, u"blue");
  ASSERT_NE(image->GetResolvedImage(), nullptr);
  // The same id again does not look it up: an asset added since is only
  // found by the next reference pass that reloads assets.
  s.document.AddImage(u"blue2", 2, 2, 0xFF00FF00);
  image->SetCommandParameter(6, u"blue");
  EXPECT_EQ(image->GetResolvedImage(), s.document.GetAssets().GetImage(u"blue"));
  image->SetCommandParameter(6, u"");
  EXPECT_EQ(image->GetResolvedImage(), nullptr);
  image->SetCommandParameter(6, u"red");
  image->ResolveReferences(s.composition.get(), nullptr, 2);
  EXPECT_NE(image->GetResolvedImage(), nullptr);
  SSystem::SObjectArray<SSystem::SString> names;
  ASSERT_TRUE(image->GetParameterEnumeration(6, names));
  ASSERT_EQ(names.GetLength(), 3u);
  // The names come back in alphabetical order, not in the order the images were added, which was
  // red, blue, blue2.
  EXPECT_EQ(ComposerTest::Utf8(names[0]->GetString()), "blue");
  EXPECT_EQ(ComposerTest::Utf8(names[1]->GetString()), "blue2");
  EXPECT_EQ(ComposerTest::Utf8(names[2]->GetString()), "red");
}

TEST(CanvasImageController, ADocumentImageIsResolvedAfterTheAssetsLoad) {
  // The controller reads its id before the assets exist; the reference pass
  // after loading finds the image.
  CanvasScene s(CanvasElement("c", Value("canvas_width", "8") + Value("canvas_height", "8"),
                              "<canvas_image id='i'>" + Value("image", "late") + "</canvas_image>"));
  auto* image = s.ControllerOf<S3DCanvasImageController>(u"c", u"i");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetResolvedImage(), nullptr);
  s.document.AddImage(u"late", 2, 2, 0xFF00FF00);
  // The pass is started on the canvas, which hands it on to its controllers; the id itself has not
  // changed and would not cause a lookup.
  s.Canvas(u"c")->ResolveAllReferences(s.composition.get());
  EXPECT_EQ(image->GetResolvedImage(), s.document.GetAssets().GetImage(u"late"));
}

TEST(CanvasImageController, PaintFlagsFollowSmoothingAndTheEffect) {
  CanvasScene s(CanvasElement("c", "", "<canvas_image id='i'>" + Value("image", "red") + "</canvas_image>"));
  s.document.AddImage(u"red", 4, 4, 0xFFFF0000);
  auto* image = s.ControllerOf<S3DCanvasImageController>(u"c", u"i");
  ASSERT_NE(image, nullptr);
  // The image was added after the scene read its id, so it needs this pass before there is
  // anything to draw.
  image->ResolveReferences(s.composition.get(), nullptr, 1);
  const struct {
    bool smoothing;
    const char16_t* effect;
    uint32_t flags;
  } cases[] = {{true, u"no", 0x110}, {false, u"no", 0x100}, {true, u"mul", 0x820110}, {false, u"add", 0x800100}};
  for (const auto& c : cases) {
    image->SetBooleanParameter(7, c.smoothing);
    image->SetCommandParameter(8, c.effect);
    image->SetVectorParameter(9, {1, 2, 3});
    ZGLDrawImageParamList list;
    image->AppendDrawing(&list);
    ASSERT_EQ(list.GetCount(), 1u);
    // Each setting adds its own bits to a base of 0x100: smoothing 0x10, "mul" 0x820000 and "add"
    // 0x800000. Smoothed multiplication is therefore 0x820110.
    EXPECT_EQ(list.GetParams()[0].nFlags, c.flags) << ComposerTest::Utf8(c.effect) << c.smoothing;
    // The colour is handed over with each effect, "no" included; the flags alone decide whether it
    // is used.
    EXPECT_EQ(list.GetParams()[0].rgbColorParam, 0x00010203u);
    EXPECT_EQ(list.GetSourceRects()[0].w, 4);
  }
}

TEST(CanvasImageController, TheReferencePointComesFromTheImagesOrigin) {
  CanvasScene s(CanvasElement("c", "",
                              "<canvas_image id='i'>" + Value("image", "o") + Value("position", "100 100 0") +
                                  "</canvas_image><canvas_image id='none'/>"));
  s.document.AddImage(u"o", 64, 64, 0xFFFF0000, 32, 48);
  auto* image = s.ControllerOf<S3DCanvasImageController>(u"c", u"i");
  ASSERT_NE(image, nullptr);
  image->ResolveReferences(s.composition.get(), nullptr, 1);
  ZGLDrawImageParamList before;
  // This drawing is taken before the command, as the place the image must keep afterwards.
  image->AppendDrawing(&before);
  image->SetBooleanParameter(10, true);
  // The row is a command, not a state: writing true carries it out and reading it gives false
  // again.
  EXPECT_FALSE(image->GetBooleanParameter(10));
  EXPECT_EQ(image->GetCenter().x, 32.0);
  EXPECT_EQ(image->GetCenter().y, 48.0);
  // The position moves by the same 32 and 48 as the reference point, from 100 to 132 and 148.
  // Without turn or zoom the two changes cancel, so the picture stays where it was.
  EXPECT_EQ(image->GetPosition().x, 132.0);
  EXPECT_EQ(image->GetPosition().y, 148.0);
  EXPECT_EQ(image->GetPosition().z, 0.0);
  ZGLDrawImageParamList after;
  image->AppendDrawing(&after);
  ASSERT_EQ(after.GetCount(), 1u);
  EXPECT_EQ(after.GetParams()[0].ptPaint.x, before.GetParams()[0].ptPaint.x) << "the image does not move";
  EXPECT_EQ(after.GetParams()[0].ptPaint.y, before.GetParams()[0].ptPaint.y);
  // Without an image the command does nothing.
  auto* none = s.ControllerOf<S3DCanvasImageController>(u"c", u"none");
  none->SetBooleanParameter(10, true);
  // With no image there is no origin to take, so the reference point and the position both keep
  // their zeros.
  EXPECT_EQ(none->GetCenter().x, 0.0);
  EXPECT_EQ(none->GetPosition().x, 0.0);
}

TEST(CanvasImageController, ARotatedImageIsPaintedWhereTheTransformPutsIt) {
  CanvasScene s(CanvasElement("c", Value("canvas_width", "16") + Value("canvas_height", "16"),
                              "<canvas_image id='i'>" + Value("image", "bar") + Value("rotation_z", "90") +
                                  Value("position", "8 2 0") + Value("smoothing", "false") + "</canvas_image>"));
  s.document.AddImage(u"bar", 8, 2, 0xFFFF0000);
  S3DCanvasSerializer* canvas = s.Canvas(u"c");
  ASSERT_NE(canvas, nullptr);
  canvas->ResolveAllReferences(s.composition.get());
  // The buffer matches the 16 by 16 canvas and has to exist before the frame is drawn, since the
  // pixels are read from it afterwards.
  ASSERT_EQ(canvas->CreateBuffer(16, 16, 0, 32, 0, false, false, 2), 0);
  s.Frame();
  ZorvikGL::ZGLImageObject* buffer = canvas->GetBuffer()->GetFinalImage(ZorvikGL::ZGLSprite::viewMono);
  // An 8 × 2 bar turned a quarter about its top-left corner at (8, 2):
  // x from 6 to 8, y from 2 to 10.
  EXPECT_EQ(paint_test::ReadPaintPixel(*buffer, 7, 5), 0xFFFF0000u);
  // Pixel (6, 9) is the far corner of the turned bar, the last one it covers on both axes.
  // Smoothing is off, so the edges are hard and the colours can be compared exactly.
  EXPECT_EQ(paint_test::ReadPaintPixel(*buffer, 6, 9), 0xFFFF0000u);
  // An unturned bar would cover columns 8 to 15 in rows 2 and 3, so an empty pixel at (9, 3) shows
  // that the turn was applied.
  EXPECT_EQ(paint_test::ReadPaintPixel(*buffer, 9, 3), 0u);
  EXPECT_EQ(paint_test::ReadPaintPixel(*buffer, 7, 11), 0u);
  EXPECT_EQ(paint_test::ReadPaintPixel(*buffer, 5, 5), 0u);
}

}  // namespace
