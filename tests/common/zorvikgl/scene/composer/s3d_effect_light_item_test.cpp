// The effect items "ssgi_effect" and "delay_light" read from documents and
// prepared frame by frame, without a device: when each takes part in a
// frame, the panorama views the occlusion item renders around the camera
// (sizes, directions, pass arguments and the classes they draw), the delay
// light's fade by camera distance, the spot angles and the rows' meaning
// and validity.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/scene/composer/s3d_delay_light_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_ss_global_illumination_serializer.h"
#include "common/zorvikgl/zgl_image.h"
#include "effect_item_fixture.h"

namespace s3d_effect_light_item_test {

using namespace EffectItemFixture;
using ZorvikGL::S3DDelayLightSerializer;
using ZorvikGL::S3DSSGlobalIlluminationSerializer;
using ZorvikGL::S3DVector;
using SSGI = S3DSSGlobalIlluminationSerializer;
using DelayLight = S3DDelayLightSerializer;

// An item of one render class that logs, for each time it is drawn, the
// pass argument and the direction the view looks in.
class LoggingItem : public S3DScene::Item {
 public:
  // One entry is made per Draw call. The sight is a unit vector from the eye to the target, so two
  // views are compared by direction alone, whatever their target distances.
  struct Drawn {
    int pass;
    S3DVector sight;
  };
  // The class given here decides which passes draw the item, so a test can tell the passes apart
  // by which logger gained entries.
  explicit LoggingItem(int renderClass) { m_nRenderClass = renderClass; }
  // Reads the view from the scene at the moment of the call. The panorama swaps in its own camera
  // for each third, and that camera has to be seen while it is active, since the frame's camera is
  // restored afterwards.
  void Draw(S3DScene* scene, ZorvikGL::S3DRenderContextInterface*, int a, int) override {
    S3DVector sight;
    scene->m_vTargetPoint.Subtract(sight, scene->m_vEyePoint);
    drawn.push_back({a, sight.Normalize()});
  }
  // Entries stay in call order and add up over frames, so a test clears the list before it counts
  // a new frame.
  std::vector<Drawn> drawn;
};

// Compares exactly, without tolerance. That suits values that are stored and read back; computed
// directions are checked with EXPECT_NEAR instead.
bool Same(const S3DVector& a, const S3DVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

class LightItemTest : public EffectItemTest {
 protected:
  // The composition's root space, where loose test items go.
  S3DScene::Space& Root() { return *composition; }
};

TEST_F(LightItemTest, TagsCreateItemsThatAreTheirOwnEffectors) {
  // One row per tag holds the defaults expected of a newly created item, before any document has
  // set a parameter.
  struct Case {
    const char16_t* tag;
    const char* name;
    int layerOrder;
    uint32_t requirements;
    uint32_t rowCount;
  };
  const Case cases[] = {
      {u"ssgi_effect", "ZorvikGL::S3DSSGlobalIlluminationSerializer", 0, 0x3F, SSGI::kSSGIRowCount},
      {u"delay_light", "ZorvikGL::S3DDelayLightSerializer", 10, 0x2C, DelayLight::kDelayLightRowCount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.tag));
    // The unique_ptr takes over the created item, so each round of the loop frees its own.
    std::unique_ptr<ItemSerializer> item(document.manager.CreateItem(c.tag));
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->GetRuntimeClass()->m_pszClassName, c.name);
    auto* effectItem = vkl_cast<S3DCommonEffectorItemSerializer>(item.get());
    ASSERT_NE(effectItem, nullptr);
    EXPECT_TRUE(item->IsKindOf(&S3DScene::Effector::m_RuntimeClass));
    // DynamicCast yields a void pointer, so no base class adjustment happens in the comparison.
    // The two addresses match only if the lookup by runtime class arrives at the same Effector
    // subobject that GetEffector returns.
    EXPECT_EQ(item->DynamicCast(&S3DScene::Effector::m_RuntimeClass), static_cast<void*>(effectItem->GetEffector()));
    EXPECT_EQ(effectItem->GetEffector()->GetLayerOrder(), c.layerOrder);
    EXPECT_EQ(effectItem->GetEffector()->GetLayerRequirements(), c.requirements);
    EXPECT_EQ(effectItem->GetPlacement(), S3DCommonEffectorItemSerializer::placeAbove);
    EXPECT_EQ(item->GetParameterCount(), c.rowCount);
  }
  SSGI ssgi;
  EXPECT_EQ(ssgi.m_maskExtraClass, 0x10u) << "also prepared in class pass 4";
  // 0x3FFC0 has bits 6 to 17 set, one per render class. This is the mask with every panorama
  // reference row at its default; the later tests clear single bits of it.
  EXPECT_EQ(ssgi.GetPanoramaClassMask(), 0x3FFC0u);
  EXPECT_EQ(ssgi.GetIntegerParameter(SSGI::rowAOSamplingCount), 32);
  EXPECT_EQ(ssgi.GetIntegerParameter(SSGI::rowGISamplingCount), 16);
  EXPECT_EQ(ssgi.GetIntegerParameter(SSGI::rowPanoramaSize), 256);
  EXPECT_DOUBLE_EQ(ssgi.GetScalarParameter(SSGI::rowAOReach), 200.0);
  DelayLight light;
  EXPECT_EQ(light.GetLightEntry().typeLight, 4u);
  EXPECT_EQ(light.GetLightEntry().fpBrightness, 0.0f) << "dark until its brightness is set";
  EXPECT_EQ(light.GetLightEntry().fpAttenuationPower, 1.0f);
  EXPECT_EQ(light.GetLightEntry().fpAngle, 0.0f) << "the spot values wait for the angle rows";
  EXPECT_EQ(light.GetLightEntry().fpGradation, 0.0f);
  EXPECT_EQ(light.GetFadeFactor(), 1.0);
}

TEST_F(LightItemTest, TheOcclusionItemTakesPartOnlyWhileABlendRatioIsAboveTheThreshold) {
  struct Case {
    double ao;
    double gi;
    bool registered;
    uint32_t requirements;
  };
  // One ratio above the threshold is enough. 0.004 itself does not count, while 0.0041 does.
  // Registration and requirements follow different limits: two ratios of 0.004 keep the item out
  // of the frame yet leave its requirements at 0x3F, and these fall to 0 only in the rows where
  // neither ratio is above zero.
  const Case cases[] = {
      {0.5, 0.5, true, 0x3F},     {0.004, 0.004, false, 0x3F}, {0.0, 0.0, false, 0},
      {0.0, 0.0041, true, 0x3F}, {0.0041, 0.0, true, 0x3F},    {-1.0, 0.0, false, 0},
  };
  Load("<ssgi_effect id='s'><make_panorama value='true'/><panorama_size value='8'/></ssgi_effect>");
  auto* item = Find<SSGI>(u"s");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ao << " " << c.gi);
    item->SetScalarParameter(SSGI::rowAOBlendRatio, c.ao);
    item->SetScalarParameter(SSGI::rowGIBlendRatio, c.gi);
    // Emptied before each frame, because a panorama left over from an earlier case would still be
    // 24 wide and hide that the inactive item rendered nothing. The 24 is three views of the
    // written side 8.
    item->GetPanoramaImage(0).ReleaseBuffer();
    Frame();
    EXPECT_EQ(scene.GetFrameEffectorsA().size(), c.registered ? 1u : 0u);
    EXPECT_EQ(item->GetLayerRequirements(), c.requirements);
    EXPECT_EQ(item->GetPanoramaImage(0).GetSize().w, c.registered ? 24 : 0) << "the panorama is rendered when active";
  }
}

TEST_F(LightItemTest, ThePanoramaIsThreeViewsOf120DegreesTurnedAboutTheUpVector) {
  Load("<ssgi_effect id='s'><make_panorama value='true'/><panorama_size value='128'/></ssgi_effect>");
  LoggingItem field(S3DScene::classField);
  LoggingItem statics(S3DScene::classStaticItem1);
  // The loggers live on this test's stack while the composition belongs to the fixture, so both
  // are removed again at the end, before they are destroyed.
  Root().AddItem(&field);
  Root().AddItem(&statics);
  Frame();
  auto* item = Find<SSGI>(u"s");
  for (unsigned i = 0; i < 2; ++i) {
    // The three views lie side by side in one image: 3 * 128 = 384 wide and one side high. The
    // depth image has the same width.
    EXPECT_EQ(item->GetPanoramaImage(i).GetSize().w, 384);
    EXPECT_EQ(item->GetPanoramaImage(i).GetSize().h, 128);
  }
  EXPECT_EQ(item->GetPanoramaDepth().GetSize().w, 384);
  // Asserted rather than expected, since the loop below indexes the first three entries.
  ASSERT_EQ(statics.drawn.size(), 3u);
  // The sine of 120°, about 0.866. With the cosine of -0.5 it gives the side sights: +z turned by
  // 120° either way becomes (∓0.866, 0, -0.5).
  const double s = std::sqrt(3.0) / 2.0;
  // The camera looks along +z with up −y (x to the right): the left third
  // turned by +120° about −y looks back to the left, the middle one straight
  // on, the right third back to the right.
  const S3DVector sights[3] = {{-s, 0.0, -0.5}, {0.0, 0.0, 1.0}, {s, 0.0, -0.5}};
  // The two side views share one pass argument and the middle view has its own, so an item being
  // drawn can tell the straight view from the turned ones.
  const int passes[3] = {SSGI::kSideViewPass, SSGI::kMiddleViewPass, SSGI::kSideViewPass};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(statics.drawn[i].pass, passes[i]);
    EXPECT_NEAR(statics.drawn[i].sight.x, sights[i].x, 1e-9);
    EXPECT_NEAR(statics.drawn[i].sight.y, sights[i].y, 1e-9);
    EXPECT_NEAR(statics.drawn[i].sight.z, sights[i].z, 1e-9);
  }
  EXPECT_EQ(field.drawn.size(), 3u);
  EXPECT_TRUE(Same(*item->GetPanoramaCamera().GetUpVector(), {0.0, -1.0, 0.0}));
  EXPECT_EQ(scene.GetRenderCamera(), Find<S3DScene::Item>(u"cam")) << "the frame's camera is back";

  // Without the field row the panorama leaves class 8 out; the frame's own
  // classes are not the panorama's.
  item->SetBooleanParameter(item->FindParameterID(u"panorama_ref_field"), false);
  // 0x3FFC0 less bit 8, which is 0x100, leaves 0x3FEC0.
  EXPECT_EQ(item->GetPanoramaClassMask(), 0x3FEC0u);
  // Both logs still hold the three views of the first frame. Without clearing them the empty check
  // would fail and the count of three would become six.
  field.drawn.clear();
  statics.drawn.clear();
  Frame();
  EXPECT_TRUE(field.drawn.empty());
  // The other class is still drawn in all three views, so the missing field comes from the mask
  // and not from a panorama that was skipped.
  EXPECT_EQ(statics.drawn.size(), 3u);
  // The frame itself, drawn by the software renderer, still has the field.
  ZorvikGL::ZGLImage picture;
  ASSERT_EQ(picture.CreateBuffer(16, 16, ZorvikGL::formatARGB, 32), 0);
  // The software context and the picture are locals that the scene only points to. Both are taken
  // out of the scene again below, before they go out of scope.
  ZorvikGL::S3DRenderContext software;
  scene.SetRenderContexts(&software, nullptr, nullptr);
  scene.SetRenderTarget(&picture, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(scene.Render(nullptr, -1), 0);
  scene.EndFrame();
  scene.SetRenderContexts(nullptr, nullptr, nullptr);
  scene.SetRenderTarget(nullptr, nullptr, nullptr, nullptr, nullptr);
  // The field log was empty after the last prepared frame, so this single entry must come from the
  // Render call.
  ASSERT_EQ(field.drawn.size(), 1u);
  EXPECT_EQ(field.drawn[0].pass, 0) << "drawn by the frame, not by a panorama view";
  Root().RemoveItem(&field);
  Root().RemoveItem(&statics);
}

TEST_F(LightItemTest, AnOddCameraUpIsMadeSquareToTheSight) {
  Load("<ssgi_effect id='s'><make_panorama value='true'/><panorama_size value='4'/></ssgi_effect>");
  // The up vector is written through the camera's own pointer. Against the sight +z, the value (0,
  // -1, -1) has a part of -1 along the sight; taking that away leaves (0, -1, 0), which is the up
  // vector expected of the panorama camera.
  auto* camera = Find<S3DScene::Camera>(u"cam");
  *camera->GetUpVector() = {0.0, -1.0, -1.0};
  Frame();
  const S3DVector up = *Find<SSGI>(u"s")->GetPanoramaCamera().GetUpVector();
  EXPECT_NEAR(up.x, 0.0, 1e-12);
  EXPECT_NEAR(up.y, -1.0, 1e-12);
  EXPECT_NEAR(up.z, 0.0, 1e-12);
}

// A context whose device takes textures of at most 48 texels a side.
class SmallTextureContext : public ZorvikGL::S3DRenderContext {
 public:
  // Asks the real context first and then replaces the one limit, so the other capacities and the
  // result code stay as the base class gives them.
  int GetRenderingCapacity(RenderingCapacity* capacity) override {
    const int result = S3DRenderContext::GetRenderingCapacity(capacity);
    capacity->nMaxTextureSize = 48;
    return result;
  }
};

TEST_F(LightItemTest, PanoramaSidesOutsideTheTextureLimitsAreUsedHeld) {
  struct Case {
    int32_t written;
    int usedSide;
  };
  // The limit applies to the whole image, three sides wide: 3 * 16 = 48 just fits, 3 * 17 = 51
  // does not, so 17 is held to 16. Zero and negative sides are raised to 1. Three times 1 << 30 is
  // 3221225472, more than a 32-bit int can hold, so the bound must not depend on that product
  // computed in int.
  const Case cases[] = {{0, 1}, {-7, 1}, {1, 1}, {16, 16}, {17, 16}, {1 << 30, 16}};
  SmallTextureContext context;
  scene.SetRenderContexts(&context, nullptr, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    // A fresh item for each case, so the image size read below cannot be left over from the case
    // before.
    SSGI item;
    item.SetBooleanParameter(SSGI::rowMakePanorama, true);
    item.SetIntegerParameter(SSGI::rowPanoramaSize, c.written);
    // Prepared directly in the one class that renders the panorama, without a document or a full
    // frame.
    item.OnPrepareClass(&scene, S3DScene::classPrerenderFrame);
    EXPECT_EQ(item.GetPanoramaImage(1).GetSize().w, 3 * c.usedSide);
    EXPECT_EQ(item.GetPanoramaImage(1).GetSize().h, c.usedSide);
    EXPECT_EQ(item.GetIntegerParameter(SSGI::rowPanoramaSize), c.written) << "kept as written";
  }
  // The context is a local of this test, so the scene must let go of it before it is destroyed.
  scene.SetRenderContexts(nullptr, nullptr, nullptr);
}

TEST_F(LightItemTest, OcclusionRowsReadAndWriteTheirFields) {
  Load("<ssgi_effect id='s'><ao_reach value='55.5'/><ao_sampling_count value='500'/>"
       "<gi_sampling_count value='-3'/><sampling_scale value='2'/><gi_luminousness value='0.25'/>"
       "<ao_blend_ratio value='0.75'/><ao_shade_color value='16 32 64'/><gi_blend_ratio value='0'/>"
       "<write_emission value='true'/><panorama_ref_layered2 value='false'/>"
       "<panorama_ref_backscape value='false'/></ssgi_effect>");
  auto* item = Find<SSGI>(u"s");
  EXPECT_DOUBLE_EQ(item->GetScalarParameter(SSGI::rowAOReach), 55.5);
  EXPECT_EQ(item->GetIntegerParameter(SSGI::rowAOSamplingCount), 500) << "bounded only when sent";
  EXPECT_EQ(item->GetIntegerParameter(SSGI::rowGISamplingCount), -3);
  // The row holds the written number itself and not a position in the name list, where "2" is
  // entry 1.
  EXPECT_EQ(item->GetIntegerParameter(SSGI::rowSamplingScale), 2);
  EXPECT_DOUBLE_EQ(item->GetScalarParameter(SSGI::rowGILuminousness), 0.25);
  EXPECT_DOUBLE_EQ(item->GetScalarParameter(SSGI::rowAOBlendRatio), 0.75);
  EXPECT_DOUBLE_EQ(item->GetScalarParameter(SSGI::rowGIBlendRatio), 0.0);
  EXPECT_TRUE(Same(item->GetVectorParameter(SSGI::rowAOShadeColor), {16, 32, 64}));
  EXPECT_TRUE(item->GetBooleanParameter(SSGI::rowWriteEmission));
  EXPECT_FALSE(item->GetBooleanParameter(SSGI::rowMakePanorama));
  // Switching off layered2 and backscape clears the two outermost bits of the default mask:
  // 0x3FFC0 less 0x20000 and 0x40 is 0x1FF80.
  EXPECT_EQ(item->GetPanoramaClassMask(), 0x1FF80u);
  EXPECT_TRUE(item->GetBooleanParameter(item->FindParameterID(u"panorama_ref_layered1")));
  SSystem::SObjectArray<SSystem::SString> names;
  ASSERT_TRUE(item->GetParameterEnumeration(SSGI::rowSamplingScale, names));
  ASSERT_EQ(names.GetLength(), 2u);
  EXPECT_EQ(Utf8(names[0]->GetString()), "1");
  EXPECT_EQ(Utf8(names[1]->GetString()), "2");
  EXPECT_EQ(Utf8(item->GetCategoryName(1)), "大域照明設定");
  EXPECT_EQ(Utf8(item->GetCategoryName(2)), "GI用パノラマ画像");
  EXPECT_EQ(item->GetCategoryName(3), nullptr);
  // The item is written out and read back by a second composer. The rows switched off have to
  // appear in the text, because a row left out would come back as true and the copy's mask would
  // be 0x3FFC0 again.
  const std::string text = Written(*item);
  EXPECT_NE(text.find("ao_shade_color"), std::string::npos);
  EffectComposer again;
  std::unique_ptr<Composition> reread(again.Instantiate(CompositionWith(text)));
  ASSERT_NE(reread, nullptr);
  auto* copy = vkl_cast<SSGI>(reread->FindItem(u"s"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetPanoramaClassMask(), 0x1FF80u);
  EXPECT_EQ(copy->GetIntegerParameter(SSGI::rowAOSamplingCount), 500);
  EXPECT_TRUE(Same(copy->GetVectorParameter(SSGI::rowAOShadeColor), {16, 32, 64}));
}

TEST_F(LightItemTest, TheDelayLightFadesOutBeforeItsCutOffDistance) {
  struct Case {
    double distance;
    double fadeout;
    bool registered;
    double fade;
    uint32_t transparency;
  };
  // The cut-off distance is the default, 10000. The fade is the distance left to it divided by the
  // fade-out distance, held to 0..1: at 9950 that is 50 / 100 = 0.5, at 9975 it is 0.25.
  // Transparency is (1 - fade) * 256, hence 128 and 192. Reaching the cut-off gives 0 and no
  // registration. A fade-out distance of 0 means full light right up to the cut-off, with no
  // division by zero.
  const Case cases[] = {
      {9950.0, 100.0, true, 0.5, 128},  {9900.0, 100.0, true, 1.0, 0},  {100.0, 100.0, true, 1.0, 0},
      {9975.0, 100.0, true, 0.25, 192}, {10000.0, 100.0, false, 0.0, 256}, {20000.0, 100.0, false, 0.0, 256},
      {9999.0, 0.0, true, 1.0, 0},      {0.0, 100.0, true, 1.0, 0},
  };
  Load("<delay_light id='l'/>");
  auto* light = Find<DelayLight>(u"l");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.distance << " " << c.fadeout);
    // The position set next uses the factors 0.6 and 0.8, whose squares add up to 1, so the light
    // lies exactly the case's distance away. At 10000 its depth is just 8000, and a fade measured
    // by depth would wrongly keep it lit.
    light->SetScalarParameter(DelayLight::rowFadeoutDistance, c.fadeout);
    // Off the line of sight: the distance counts, not the depth.
    light->SetLocalPosition({c.distance * 0.6, 0.0, c.distance * 0.8});
    Frame();
    EXPECT_EQ(scene.GetFrameEffectorsA().size(), c.registered ? 1u : 0u);
    EXPECT_DOUBLE_EQ(light->GetFadeFactor(), c.fade);
    EXPECT_EQ(light->GetTransparency(), c.transparency);
  }
  // The camera moved next to the light: its distance is measured anew.
  light->SetLocalPosition({0.0, 0.0, 12000.0});
  Frame();
  EXPECT_TRUE(scene.GetFrameEffectorsA().empty());
  // The distance becomes 12000 - 2050 = 9950. The expected 0.5 also relies on the last case above
  // having left the fade-out distance at 100.
  Find<S3DScene::Camera>(u"cam")->SetLocalPosition({0.0, 0.0, 2050.0});
  Frame();
  EXPECT_DOUBLE_EQ(light->GetFadeFactor(), 0.5);
  // Hidden, it is measured but not registered.
  light->SetBooleanParameter(S3DSceneComposer::CommonSerializer::rowVisible, false);
  Frame();
  // The light is still 9950 away and would register by distance, so the empty list is due to its
  // visibility alone.
  EXPECT_TRUE(scene.GetFrameEffectorsA().empty());
}

// Spaces prepared as parallel jobs: every light measures its own fade and
// those inside their cut-off all register, whichever thread prepared them.
TEST_F(LightItemTest, DelayLightsPreparedOnTheScenesWorkersAllRegister) {
  constexpr int kSpaces = 4, kLights = 8;
  std::string children;
  for (int s = 0; s < kSpaces; ++s) {
    children += "<space id='s" + std::to_string(s) + "'><children>";
    for (int l = 0; l < kLights; ++l) {
      // Distances 9800, 9850 … 10150: the first three of each space in
      // full, 9950 at half, 10000 and on left out.
      const int distance = 9800 + 50 * l;
      children += "<delay_light id='l" + std::to_string(s) + std::to_string(l) + "'><position value='0 0 " +
                  std::to_string(distance) +
                  "'/></delay_light>";
    }
    children += "</children></space>";
  }
  // Set before the document is loaded and the first frame is prepared, so that every frame of this
  // test may use the workers.
  scene.SetWorkerLimit(4);
  Load(children);
  // Repeated because a registration lost between threads would show up only now and then. The
  // constant count also shows that the list starts anew each frame instead of growing.
  for (int frame = 0; frame < 20; ++frame) {
    Frame();
    // Four lights of each space lie inside the cut-off, the three at full strength and the one at
    // half, which makes 16 in all.
    ASSERT_EQ(scene.GetFrameEffectorsA().size(), size_t(kSpaces * 4)) << frame;
  }
  EXPECT_GT(scene.GetStartedWorkerCount(), 0u) << "the spaces ran as jobs";
  for (int s = 0; s < kSpaces; ++s) {
    for (int l = 0; l < kLights; ++l) {
      // Builds the same id as the document text, for example "l23" for light 3 of space 2. One
      // character per index is enough only while both counts stay at ten or below.
      const char16_t id[] = {u'l', char16_t(u'0' + s), char16_t(u'0' + l), 0};
      auto* light = Find<DelayLight>(id);
      ASSERT_NE(light, nullptr);
      const double expected = l < 3 ? 1.0 : l == 3 ? 0.5 : 0.0;
      EXPECT_NEAR(light->GetFadeFactor(), expected, 1e-9) << s << " " << l;
    }
  }
}

// The light is far beyond the default cut-off, but with no render camera there is no distance to
// measure. The fade keeps its initial 1.0 and the light registers instead of being dropped.
TEST_F(LightItemTest, WithoutARenderCameraTheDelayLightKeepsItsFadeAndRegisters) {
  DelayLight light;
  light.SetLocalPosition({0.0, 0.0, 50000.0});
  light.OnPrepareClass(&scene, S3DScene::classPrerender);
  EXPECT_EQ(light.GetFadeFactor(), 1.0);
  EXPECT_EQ(scene.GetFrameEffectorsA().size(), 1u);
}

TEST_F(LightItemTest, SpotAnglesGiveTheEntrysCosineAndDelta) {
  struct Step {
    const char16_t* row;
    double degrees;
    double cosine;
    double delta;
  };
  const double cos30 = std::cos(3.141592653589793 / 6.0);
  // The steps build on each other, since one light keeps the rows set before. The cosine is that
  // of the angle row. The delta is cos(angle - gradation) - cos(angle), with the difference held
  // at 0 or above: 60 and 90 give cos 0 - 0.5 = 0.5, and 180 and 45 give cos 135° + 1, about
  // 0.293. The first step sets no gradation, and its delta matches one of 30°.
  const Step steps[] = {
      {u"light_angle", 60.0, 0.5, cos30 - 0.5},
      {u"light_gradation", 90.0, 0.5, 0.5},
      {u"light_gradation", 0.0, 0.5, 0.0},
      {u"light_angle", 180.0, -1.0, 0.0},
      {u"light_gradation", 45.0, -1.0, std::cos(3.141592653589793 * 0.75) + 1.0},
  };
  DelayLight light;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << Utf8(s.row) << " " << s.degrees);
    light.SetScalarParameter(light.FindParameterID(s.row), s.degrees);
    EXPECT_NEAR(light.GetLightEntry().fpAngle, s.cosine, 1e-6);
    EXPECT_NEAR(light.GetLightEntry().fpGradation, s.delta, 1e-6);
    // The row must return the degrees as written. Working them back from the entry's float cosine
    // would lose digits and fail this comparison.
    EXPECT_DOUBLE_EQ(light.GetScalarParameter(light.FindParameterID(s.row)), s.degrees);
  }
}

TEST_F(LightItemTest, DelayLightRowsAndTheirValidityByKind) {
  Load("<delay_light id='l'><light_type value='spot'/><light_color value='255 128 0'/>"
       "<light_brightness value='0.75'/><light_direction value='0 1 0.5'/><light_attenuation value='2'/>"
       "<light_diffusion value='0.5'/><light_specular value='0.25'/><air_scattering value='0.3'/>"
       "<air_unit_length value='4'/><cutoff_distance value='500'/><write_emission value='true'/></delay_light>");
  auto* light = Find<DelayLight>(u"l");
  const ZorvikGL::S3DLightEntry& entry = light->GetLightEntry();
  EXPECT_EQ(entry.typeLight, 6u);
  // The colour is packed with red in bits 16 to 23, green in 8 to 15 and blue lowest: 255, 128, 0
  // becomes FF, 80, 00.
  EXPECT_EQ(entry.rgbColor, 0x00FF8000u) << "the whole colour, alpha 0";
  // The values compared exactly here are sums of powers of two, so the step from double to float
  // loses nothing.
  EXPECT_EQ(entry.fpBrightness, 0.75f);
  EXPECT_EQ(entry.vecDirection[2], 0.5f);
  EXPECT_EQ(entry.fpAttenuationPower, 2.0f);
  EXPECT_TRUE(Same(light->GetVectorParameter(DelayLight::rowLightColor), {255, 128, 0}));
  EXPECT_TRUE(Same(light->GetVectorParameter(DelayLight::rowLightDirection), {0, 1, 0.5}));
  EXPECT_DOUBLE_EQ(light->GetScalarParameter(DelayLight::rowLightSpecular), 0.25);
  EXPECT_DOUBLE_EQ(light->GetScalarParameter(DelayLight::rowCutoffDistance), 500.0);
  EXPECT_TRUE(light->GetBooleanParameter(DelayLight::rowWriteEmission));
  EXPECT_EQ(Utf8(light->GetCommandParameter(DelayLight::rowLightType)), "spot");
  light->SetCommandParameter(DelayLight::rowLightType, u"area");
  EXPECT_EQ(entry.typeLight, 6u) << "an unknown kind keeps the kind";
  // Setting by number accepts a kind that has no name. Reading the row as a command then gives
  // null, while the number itself is kept.
  light->SetIntegerParameter(DelayLight::rowLightType, 2);
  EXPECT_EQ(light->GetCommandParameter(DelayLight::rowLightType), nullptr);
  EXPECT_EQ(light->GetIntegerParameter(DelayLight::rowLightType), 2);
  SSystem::SObjectArray<SSystem::SString> names;
  ASSERT_TRUE(light->GetParameterEnumeration(DelayLight::rowLightType, names));
  ASSERT_EQ(names.GetLength(), 2u);
  EXPECT_EQ(Utf8(names[0]->GetString()), "point");
  EXPECT_EQ(Utf8(light->GetCategoryName(1)), "光源設定");

  struct Kind {
    uint32_t kind;
    bool brightness, direction, attenuation, angles;
  };
  // Kind 4 has no use for a direction, 6 uses every group, 2 has brightness and direction but no
  // attenuation or angles, and 1 uses none of them.
  const Kind kinds[] = {{4, true, false, true, false}, {6, true, true, true, true}, {2, true, true, false, false},
                        {1, false, false, false, false}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.kind);
    light->SetIntegerParameter(DelayLight::rowLightType, int32_t(k.kind));
    EXPECT_EQ(light->IsParameterValidation(DelayLight::rowLightBrightness), k.brightness);
    EXPECT_EQ(light->IsParameterValidation(DelayLight::rowLightDirection), k.direction);
    EXPECT_EQ(light->IsParameterValidation(DelayLight::rowLightAttenuation), k.attenuation);
    EXPECT_EQ(light->IsParameterValidation(DelayLight::rowLightAngle), k.angles);
    EXPECT_EQ(light->IsParameterValidation(DelayLight::rowLightGradation), k.angles);
    // Checked again for every kind, because the validity of the rows before the brightness must
    // not change with the kind of light.
    for (uint32_t row = 0; row < DelayLight::rowLightBrightness; ++row) {
      const bool valid = row == 0 || row == 6 || row == 14 || row >= 18;
      EXPECT_EQ(light->IsParameterValidation(row), valid) << row;
    }
  }
}

}  // namespace s3d_effect_light_item_test
