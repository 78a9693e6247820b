// The "lens_flare" item: its rows that grow with the flare count, the
// image look-ups, the occlusion casts against walls of collision geometry,
// the screen-circle fade, and where and how the images are drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/paint_test_support.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "lens_flare_test_support.h"

namespace {

using namespace LensFlareTest;
using F = S3DLensFlareSerializer;
using C = S3DSceneComposer;

constexpr int kWidth = 320, kHeight = 240;

struct LensFlare : ::testing::Test {
  EngineScope engine;
  FlareComposer document;
  // Items outlive the scene, whose spaces let them go when it ends.
  S3DScene::Camera camera;
  std::vector<std::unique_ptr<WallItem>> walls;
  std::unique_ptr<Composition> composition;
  S3DScene scene;
  F* flare = nullptr;
  ZGLImageObject* spot = nullptr;
  ZGLImageObject* ring = nullptr;

  ~LensFlare() override {
    if (composition != nullptr) {
      scene.GetRootSpace().RemoveChildSpace(composition.get());
    }
    scene.GetRootSpace().DetachAllItems();
  }
  // A composition holding the lens flare "f" with the parameter elements
  // given, two image assets ("spot" 8 × 8 and "ring" 16 × 4), the camera at
  // the origin looking along +z and a 320 × 240 screen at distance 160.
  F* Load(const std::string& parameters) {
    spot = document.AddImage(u"spot", paint_test::MakePaintImage(8, 8, 0xFFFFFFFF).release());
    ring = document.AddImage(u"ring", paint_test::MakePaintImage(16, 4, 0xFF808080).release());
    composition.reset(document.Instantiate(CompositionWith("<lens_flare id='f'>" + parameters + "</lens_flare>")));
    EXPECT_NE(composition, nullptr);
    flare = vkl_cast<F>(composition->FindItem(u"f"));
    EXPECT_NE(flare, nullptr);
    flare->ResolveAllReferences(composition.get());
    S3DScene::ScreenParameter screen;
    screen.fpCenterX = kWidth / 2;
    screen.fpCenterY = kHeight / 2;
    screen.fpScreenZ = 160;
    scene.SetScreenParameter(&screen);
    scene.GetRootSpace().AddItem(&camera);
    EXPECT_EQ(scene.GetRootSpace().AddChildSpace(composition.get()), 0);
    return flare;
  }
  void AddWall(Triangles triangles) {
    walls.push_back(std::make_unique<WallItem>(std::move(triangles)));
    scene.GetRootSpace().AddItem(walls.back().get());
  }
  // The view of the frame set and the collision built, as a frame does.
  F::View Locate(bool* drawn = nullptr) {
    scene.SetViewCamera(&camera);
    scene.CollisionStep();
    F::View view;
    const bool located = flare->Locate(&scene, view);
    if (drawn != nullptr) {
      *drawn = located;
    }
    return view;
  }
  std::vector<DrawnImage> Draw() {
    scene.SetViewCamera(&camera);
    scene.CollisionStep();
    RecordingContext context;
    flare->Draw(&scene, &context, 0, 0);
    return context.drawn;
  }
};

TEST_F(LensFlare, RowsGrowWithTheFlareCountAndAreKeptWhenItDrops) {
  Load("<flare_count value='2'/><flare_fade_radius value='1.5'/><flare_image1 value='spot'/>"
       "<flare_position1 value='0.25'/><flare_zoom1 value='2'/><flare_image2 value='ring'/>");
  EXPECT_EQ(flare->m_nRenderClass, S3DScene::classEffect2);
  ZorvikGL::S3DCompositionManager manager;
  std::unique_ptr<ItemSerializer> made(manager.CreateItem(u"lens_flare"));
  EXPECT_NE(vkl_cast<F>(made.get()), nullptr) << "made by its tag";
  ASSERT_EQ(flare->GetFlareCount(), 2u);
  EXPECT_EQ(flare->GetFadeRadius(), 1.5);
  EXPECT_EQ(flare->GetParameterCount(), 21u + 8u);
  EXPECT_EQ(flare->GetFlare(0).image, spot);
  EXPECT_EQ(flare->GetFlare(1).image, ring);
  EXPECT_EQ(flare->GetFlare(0).position, 0.25f);
  EXPECT_EQ(flare->GetFlare(0).zoom, 2.0f);
  EXPECT_EQ(flare->GetFlare(1).zoom, 1.0f) << "the default";
  EXPECT_EQ(Utf8(flare->GetParameterID(28)), "flare_offset2");
  EXPECT_EQ(flare->FindParameterID(u"flare_zoom2"), 27);
  EXPECT_EQ(flare->GetParameterType(28), C::typeVector2);
  EXPECT_EQ(flare->GetParameterAttributes(21), 0x1005u);

  // 3, then 1: the list shrinks, the twelve rows stay; 2 again adds none
  // and its second flare starts from the defaults.
  flare->SetIntegerParameter(F::rowFlareCount, 3);
  EXPECT_EQ(flare->GetDynamicRowCount(), 12u);
  flare->SetIntegerParameter(F::rowFlareCount, 1);
  EXPECT_EQ(flare->GetFlareCount(), 1u);
  EXPECT_EQ(flare->GetDynamicRowCount(), 12u);
  EXPECT_EQ(flare->GetParameterCount(), 33u);
  flare->SetIntegerParameter(F::rowFlareCount, 2);
  EXPECT_EQ(flare->GetDynamicRowCount(), 12u);
  EXPECT_EQ(flare->GetFlare(1).image, nullptr);
  EXPECT_EQ(flare->GetFlare(1).zoom, 1.0f);
  EXPECT_EQ(Utf8(flare->GetCommandParameter(25)), "");

  // Refused counts keep the count.
  for (int32_t count : {-1, static_cast<int32_t>(SSystem::kMaxDynamicParameterRows) + 1, INT32_MIN}) {
    EXPECT_FALSE(flare->SetFlareCount(count)) << count;
    EXPECT_EQ(flare->GetIntegerParameter(F::rowFlareCount), 2) << count;
  }

  // Rows of a flare beyond the count read empty and take no writes; the
  // offset goes through exactly 16 bytes.
  const uint32_t third = 21 + 8;
  flare->SetScalarParameter(third + 1, 0.75);
  flare->SetCommandParameter(third, u"spot");
  EXPECT_EQ(flare->GetScalarParameter(third + 1), 0.0);
  EXPECT_EQ(Utf8(flare->GetCommandParameter(third)), "");
  const double offset[2] = {3.0, -4.0};
  double back[2] = {0, 0};
  EXPECT_EQ(flare->SetBinaryParameter(third + 3, offset, 16), 0u);
  EXPECT_EQ(flare->GetBinaryParameter(back, 16, third + 3), 0u);
  EXPECT_EQ(flare->SetBinaryParameter(24, offset, 12), 0u) << "a short offset is refused";
  EXPECT_EQ(flare->SetBinaryParameter(24, offset, 16), 16u);
  EXPECT_EQ(flare->GetBinaryParameter(back, 8, 24), 0u);
  EXPECT_EQ(flare->GetBinaryParameter(back, 16, 24), 16u);
  EXPECT_EQ(back[0], 3.0);
  EXPECT_EQ(back[1], -4.0);

  // An image id set later is looked up at once; an unknown one stays
  // unresolved.
  flare->SetCommandParameter(25, u"spot");
  EXPECT_EQ(flare->GetFlare(1).image, spot);
  flare->SetCommandParameter(25, u"nowhere");
  EXPECT_EQ(flare->GetFlare(1).image, nullptr);
  SSystem::SObjectArray<SSystem::SString> images;
  ASSERT_TRUE(flare->GetParameterEnumeration(25, images));
  EXPECT_EQ(images.GetLength(), 2u);
}

TEST_F(LensFlare, TransparencyFadesAtTheScreenCircleAndWithTheOcclusion) {
  const double centre[2] = {160, 120};  // R = 200
  struct Case {
    const char* name;
    double offset[2];
    double occlusion;
    uint32_t opacity;
    int transparency;
  };
  const Case cases[] = {
      {"centre", {0, 0}, 0.0, 255, 0},
      {"on the circle", {120, 160}, 0.0, 255, 0},
      {"1.5 R", {300, 0}, 0.0, 255, 128},
      {"2 R", {0, 400}, 0.0, 255, 256},
      {"far", {0, 4000}, 0.0, 255, 256},
      {"A 0x80", {0, 0}, 0.0, 0x80, 127},
      {"A 0x80 at 1.5 R", {300, 0}, 0.0, 0x80, 256 - ((129 * 128) >> 8)},
      // 256 − (1 − 0.125⁴) × 256 is about 0.06: truncated to 0.
      {"an eighth hidden", {0, 0}, 0.125, 255, 0},
      {"half hidden", {0, 0}, 0.5, 255, 16},
      {"all hidden", {0, 0}, 1.0, 255, 256},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(F::FlareTransparency(centre, c.offset, c.occlusion, c.opacity), c.transparency) << c.name;
  }
  // A screen centred on (0, 0) has no circle: no fade, no division by 0.
  const double origin[2] = {0, 0};
  const double off[2] = {500, 500};
  EXPECT_EQ(F::FlareTransparency(origin, off, 0.0, 255), 0);
}

TEST_F(LensFlare, WallsHideTheSamplesTheyCover) {
  Load("<flare_count value='1'/><flare_image1 value='spot'/><flare_fade_radius value='3'/>"
       "<position value='0 0 100'/>");
  bool drawn = false;
  F::View view = Locate(&drawn);
  EXPECT_TRUE(drawn);
  EXPECT_EQ(view.occlusion, 0.0);
  EXPECT_EQ(view.transparency, 0);

  // Half of the outer ring (radius 3 at the source: 2.7 on a wall at z 90)
  // behind a half annulus: 6 of 12 samples, o = 0.125, still no fade.
  AddWall(Triangles::Sector(2.4, 3.0, -15, 165, 90));
  view = Locate(&drawn);
  EXPECT_DOUBLE_EQ(view.occlusion, 0.125);
  EXPECT_TRUE(drawn);
  EXPECT_EQ(view.transparency, 0);

  // The whole disc behind a square: nothing is drawn.
  AddWall(Triangles::Square(10, 80));
  view = Locate(&drawn);
  EXPECT_DOUBLE_EQ(view.occlusion, 1.0);
  EXPECT_FALSE(drawn);
  EXPECT_TRUE(Draw().empty());
}

TEST_F(LensFlare, WithoutARadiusOnlyTheCentreCounts) {
  Load("<flare_count value='1'/><flare_image1 value='spot'/><position value='0 0 100'/>");
  // A ring round the centre hides nothing at radius 0.
  AddWall(Triangles::Sector(1, 5, 0, 360, 90));
  bool drawn = false;
  F::View view = Locate(&drawn);
  EXPECT_TRUE(drawn);
  EXPECT_EQ(view.occlusion, 0.0);
  // The centre hidden: nothing.
  AddWall(Triangles::Square(0.5, 90));
  view = Locate(&drawn);
  EXPECT_FALSE(drawn);
}

TEST_F(LensFlare, ImagesLandOnTheLineFromTheSourceThroughTheCentre) {
  Load("<flare_count value='3'/><flare_image1 value='spot'/><flare_position1 value='0'/>"
       "<flare_image2 value='ring'/><flare_position2 value='1'/><flare_zoom2 value='2'/>"
       "<flare_image3 value='nowhere'/><position value='20 -10 100'/><color_mul value='255 255 255'/>");
  const double offset[2] = {2.0, -1.0};
  ASSERT_EQ(flare->SetBinaryParameter(21 + 3, offset, 16), 16u);
  F::View view = Locate();
  double source[2];
  double scale[2];
  scene.ProjectPoint(source, scale, view.viewPoint);
  const std::vector<DrawnImage> drawn = Draw();
  ASSERT_EQ(drawn.size(), 2u) << "the third flare has no image";

  // Position 0: the image point (4 + 2, 4 − 1) on the source's screen point.
  EXPECT_EQ(drawn[0].image, spot);
  EXPECT_EQ(drawn[0].flags, F::kFlarePaintFlags);
  EXPECT_EQ(drawn[0].transparency, 0u);
  EXPECT_FLOAT_EQ(drawn[0].affine.a11, 1.0f);
  EXPECT_FLOAT_EQ(drawn[0].affine.a22, 1.0f);
  EXPECT_NEAR(drawn[0].affine.a13 + 6.0, source[0], 1e-4);
  EXPECT_NEAR(drawn[0].affine.a23 + 3.0, source[1], 1e-4);
  EXPECT_NE(source[0], kWidth / 2) << "the source is off the centre";
  // Position 1: centred on the screen centre whatever the source, zoom 2.
  EXPECT_EQ(drawn[1].image, ring);
  EXPECT_FLOAT_EQ(drawn[1].affine.a11, 2.0f);
  EXPECT_NEAR(drawn[1].affine.a13 + 8.0 * 2, kWidth / 2, 1e-4);
  EXPECT_NEAR(drawn[1].affine.a23 + 2.0 * 2, kHeight / 2, 1e-4);

  // An opacity of 0x80 with no fade: transparency 256 − ((129 × 256) >> 8).
  flare->GetWritableTransformRecord().nTransparency = 0x7F;
  ZorvikGL::ZGLColorEffect effect;
  flare->GetColorEffect(&effect);
  ASSERT_EQ(effect.rgbMul >> 24, 0x80u);
  const std::vector<DrawnImage> half = Draw();
  ASSERT_EQ(half.size(), 2u);
  EXPECT_EQ(half[0].transparency, 127u);
  EXPECT_EQ(half[1].transparency, 127u);
  // An opacity of 1 or less draws nothing.
  flare->GetWritableTransformRecord().nTransparency = 254;
  EXPECT_TRUE(Draw().empty());
}

TEST_F(LensFlare, NothingIsDrawnBehindTheCameraInvisibleOrWithoutAView) {
  Load("<flare_count value='1'/><flare_image1 value='spot'/><position value='0 0 100'/>");
  EXPECT_EQ(Draw().size(), 1u);
  flare->SetLocalPosition({0, 0, -100});
  EXPECT_TRUE(Draw().empty()) << "behind";
  flare->SetLocalPosition({0, 0, 0});
  EXPECT_TRUE(Draw().empty()) << "at the eye";
  // Beyond twice the screen circle: R = 200 pixels, the source 400 off at
  // depth 100 with f = 1.6.
  flare->SetLocalPosition({251, 0, 100});
  EXPECT_TRUE(Draw().empty()) << "faded out";
  flare->SetLocalPosition({0, 0, 100});
  flare->GetWritableTransformRecord().nTransparency = 255;
  EXPECT_TRUE(Draw().empty()) << "invisible";
  flare->GetWritableTransformRecord().nTransparency = 0;
  scene.SetViewCamera(nullptr);
  RecordingContext context;
  flare->Draw(&scene, &context, 0, 0);
  EXPECT_TRUE(context.drawn.empty()) << "no view camera";
}

}  // namespace
