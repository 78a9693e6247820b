// The effect items "glow_effector", "dof_effector" and "shading_effector"
// read from documents: what their tags create, where and in which order a
// frame's preparation registers their effectors, the focus depth measured
// from the camera, the conversions of their rows, and the curtain's flash
// and ramp lists driven frame by frame (also while another thread adds
// entries).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_cube_environment_map_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_curtain_effect_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_depth_of_field_effect_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_glow_effect_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "composer_document_support.h"
#include "effect_item_fixture.h"

namespace {

using namespace ComposerTest;
using namespace EffectItemFixture;
using ZorvikGL::S3DCommonEffectorItemSerializer;
using ZorvikGL::S3DCompositionManager;
using ZorvikGL::S3DCubeEnvironmentMapSerializer;
using ZorvikGL::S3DCurtainEffectSerializer;
using ZorvikGL::S3DDepthOfFieldEffectSerializer;
using ZorvikGL::S3DGlowEffectSerializer;
using ZorvikGL::S3DVector;
using DrawLayerEffector = S3DScene::DrawLayerEffector;

// The item and its effector are one object with several bases, so casting the item to an effector
// class must lead to the very address GetEffector returns.
TEST_F(EffectItemTest, TagsCreateTheItemsWithTheirEffectorAsAPartOfTheSameObject) {
  struct Case {
    const char16_t* tag;
    const VKLRuntimeClass* itemClass;
    const char* name;
    std::vector<const VKLRuntimeClass*> effectorChain;
    int layerOrder;
  };
  // The curtain's chain also holds the glow effector class, so code that looks for glow effectors
  // finds curtains too. The last number is the layer order expected of a new item.
  const Case cases[] = {
      {u"glow_effector", &S3DGlowEffectSerializer::m_RuntimeClass, "ZorvikGL::S3DGlowEffectSerializer",
       {&S3DScene::EmissiveGlowEffector::m_RuntimeClass, &S3DScene::Effector::m_RuntimeClass}, 20},
      {u"dof_effector", &S3DDepthOfFieldEffectSerializer::m_RuntimeClass,
       "ZorvikGL::S3DDepthOfFieldEffectSerializer",
       {&S3DScene::DepthOfFieldEffector::m_RuntimeClass, &S3DScene::Effector::m_RuntimeClass}, 22},
      {u"shading_effector", &S3DCurtainEffectSerializer::m_RuntimeClass, "ZorvikGL::S3DCurtainEffectSerializer",
       {&S3DScene::CurtainEffector::m_RuntimeClass, &S3DScene::EmissiveGlowEffector::m_RuntimeClass,
        &S3DScene::Effector::m_RuntimeClass},
       20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.tag));
    // Asks the manager directly, because EffectComposer::CreateItem falls back to the plain test
    // tags and could hide a tag the manager lacks.
    std::unique_ptr<ItemSerializer> item(document.manager.CreateItem(c.tag));
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->GetRuntimeClass()->m_pszClassName, c.name);
    EXPECT_TRUE(item->IsKindOf(c.itemClass));
    EXPECT_TRUE(item->IsKindOf(&S3DCommonEffectorItemSerializer::m_RuntimeClass));
    EXPECT_TRUE(item->IsKindOf(&S3DSceneComposer::ItemBasicSerializer::m_RuntimeClass));
    EXPECT_TRUE(item->IsKindOf(&S3DScene::Item::m_RuntimeClass));
    auto* effectItem = vkl_cast<S3DCommonEffectorItemSerializer>(item.get());
    ASSERT_NE(effectItem, nullptr);
    for (const VKLRuntimeClass* cls : c.effectorChain) {
      EXPECT_TRUE(item->IsKindOf(cls)) << cls->m_pszClassName;
      // DynamicCast returns an untyped pointer, so the effector is brought to void* and plain
      // addresses are compared. A cast that forgot the offset of the base inside the item would
      // fail here.
      EXPECT_EQ(item->DynamicCast(cls), static_cast<void*>(effectItem->GetEffector())) << cls->m_pszClassName;
    }
    // A class the items do not have must be refused; otherwise an IsKindOf that said yes to
    // everything would pass the checks above.
    EXPECT_FALSE(item->IsKindOf(&S3DScene::Light::m_RuntimeClass));
    // The layer order and the priority row must show one value, so a document's effector_priority
    // can change the order in which effectors run.
    EXPECT_EQ(effectItem->GetEffector()->GetLayerOrder(), c.layerOrder);
    EXPECT_EQ(item->GetIntegerParameter(S3DCommonEffectorItemSerializer::rowEffectorPriority), c.layerOrder);
    EXPECT_STREQ(Utf8(item->GetCommandParameter(S3DCommonEffectorItemSerializer::rowEffectorClass)).c_str(),
                 "below");
    EXPECT_STREQ(Utf8(item->GetCommandParameter(S3DSceneComposer::ItemCommonSerializer::rowItemClass)).c_str(),
                 "prerender");
  }
  // Defaults of items built without a document. Source layer 1 is the name "emission" and 0 is
  // "composed", as the row tests below show, so a new glow takes the emission while a new curtain
  // takes the composed picture.
  S3DGlowEffectSerializer glow;
  EXPECT_EQ(glow.m_fpIntensity, 1.0f);
  EXPECT_EQ(glow.m_nSourceLayer, 1);
  EXPECT_EQ(glow.m_fpBlurDeviation, 12.0f);
  EXPECT_TRUE(glow.m_bAdditive);
  S3DCurtainEffectSerializer curtain;
  EXPECT_EQ(curtain.m_argbCurtain, 0xFFFFFFu);
  EXPECT_EQ(curtain.m_nSourceLayer, 0);
  EXPECT_FALSE(curtain.m_bAdditive);
  // The update flag is what the curtain's flash and ramp lists live on: they advance in
  // UpdateScene, while a glow has nothing to advance.
  EXPECT_NE(static_cast<S3DScene::Item&>(curtain).m_flags & S3DScene::Item::flagUpdate, 0u)
      << "the curtain updates every frame";
  EXPECT_EQ(static_cast<S3DScene::Item&>(glow).m_flags & S3DScene::Item::flagUpdate, 0u);
}

TEST_F(EffectItemTest, EffectorsRunInAscendingPriorityWithEqualOnesInPreparationOrder) {
  // Four items keep the default placement, below, with priorities 20, 10, 15 and 15; sorted they
  // give g10, e1, e2, g20. The two at 15 are of different classes, so the tie must be settled by
  // document order and not by kind. Above, -1 comes before 3, so a2 runs before a although it is
  // written later. The last item belongs to its parent space and must appear in neither frame
  // list.
  Load("<glow_effector id='g20'><effector_priority value='20'/></glow_effector>"
       "<glow_effector id='g10'><effector_priority value='10'/></glow_effector>"
       "<glow_effector id='e1'><effector_priority value='15'/></glow_effector>"
       "<dof_effector id='e2'><effector_priority value='15'/></dof_effector>"
       "<shading_effector id='a'><effector_class value='above'/><effector_priority value='3'/></shading_effector>"
       "<glow_effector id='a2'><effector_class value='above'/><effector_priority value='-1'/></glow_effector>"
       "<glow_effector id='local'><effector_class value='local_space'/></glow_effector>");
  // Several frames are needed because a list that was not emptied between them would be right in
  // the first frame and hold doubles from the second on.
  for (int frame = 0; frame < 3; ++frame) {
    Frame();
    // List B holds the effectors placed below and list A those placed above.
    EXPECT_EQ(scene.GetFrameEffectorsB(), Ids({u"g10", u"e1", u"e2", u"g20"}));
    EXPECT_EQ(scene.GetFrameEffectorsA(), Ids({u"a2", u"a"}));
    const S3DScene::Space& parent = ParentOf(u"local");
    ASSERT_EQ(parent.m_arrayEffectors.GetLength(), 1u) << "refilled, not added to, every frame";
    EXPECT_EQ(parent.m_arrayEffectors[0], Effector(u"local"));
  }
}

TEST_F(EffectItemTest, AHiddenItemSitsOutOnlyTheFramesItIsHidden) {
  // Both items have the default priority, so their order in the list is that of the document,
  // whatever the order in which they were made visible.
  Load("<glow_effector id='shown'/><glow_effector id='hidden'><visible value='false'/></glow_effector>");
  Frame();
  EXPECT_EQ(scene.GetFrameEffectorsB(), Ids({u"shown"}));
  auto* hidden = Find<S3DGlowEffectSerializer>(u"hidden");
  // The row is changed between two frames and must take effect in the next one without loading the
  // document again.
  hidden->SetBooleanParameter(S3DSceneComposer::CommonSerializer::rowVisible, true);
  Frame();
  EXPECT_EQ(scene.GetFrameEffectorsB(), Ids({u"shown", u"hidden"}));
  Find<S3DGlowEffectSerializer>(u"shown")->SetBooleanParameter(S3DSceneComposer::CommonSerializer::rowVisible, false);
  Frame();
  EXPECT_EQ(scene.GetFrameEffectorsB(), Ids({u"hidden"}));
}

TEST_F(EffectItemTest, ALocalSpaceEffectWithoutAParentSpaceRegistersNothing) {
  // Built on its own, this item belongs to no composition and has no parent space to register in.
  S3DGlowEffectSerializer loose;
  loose.SetCommandParameter(S3DCommonEffectorItemSerializer::rowEffectorClass, u"local_space");
  // OnPrepareClass is called directly, with no PrepareFrame around it, so the scene's lists
  // contain just what these calls add.
  loose.OnPrepareClass(&scene, S3DScene::classPrerender);
  loose.SetCommandParameter(S3DCommonEffectorItemSerializer::rowEffectorClass, u"above");
  // Here the placement is a valid one and the render class is the wrong one, which separates this
  // case from the missing parent above.
  loose.OnPrepareClass(&scene, S3DScene::classPrerenderFrame);
  EXPECT_TRUE(scene.GetFrameEffectorsA().empty()) << "only class 2 registers";
  EXPECT_TRUE(scene.GetFrameEffectorsB().empty());
  // The same item with the right placement and class does register. A size of exactly 1 also shows
  // that the two earlier calls left nothing behind in this list.
  loose.OnPrepareClass(&scene, S3DScene::classPrerender);
  EXPECT_EQ(scene.GetFrameEffectorsA().size(), 1u);
}

TEST_F(EffectItemTest, TheFocusDepthIsTheDistanceAlongTheLineOfSightInFrontOrBehind) {
  // The camera looks along +z from the origin, so the depth is the absolute z of the position:
  // 300, |-300| = 300, and 125.5 for the item aside, whose x and y do not count. The straight
  // distance to that item would be about 149, so a plain length would be caught.
  Load("<dof_effector id='front'><position value='0 0 300'/></dof_effector>"
       "<dof_effector id='behind'><position value='0 0 -300'/></dof_effector>"
       "<dof_effector id='aside'><position value='40 -70 125.5'/></dof_effector>"
       "<dof_effector id='hidden'><position value='0 0 50'/><visible value='false'/></dof_effector>");
  Frame();
  EXPECT_FLOAT_EQ(Find<S3DDepthOfFieldEffectSerializer>(u"front")->m_fpFocusDepth, 300.0f);
  EXPECT_FLOAT_EQ(Find<S3DDepthOfFieldEffectSerializer>(u"behind")->m_fpFocusDepth, 300.0f);
  EXPECT_FLOAT_EQ(Find<S3DDepthOfFieldEffectSerializer>(u"aside")->m_fpFocusDepth, 125.5f);
  EXPECT_FLOAT_EQ(Find<S3DDepthOfFieldEffectSerializer>(u"hidden")->m_fpFocusDepth, 50.0f)
      << "measured even when it does not run";
  // Four items were measured but the hidden one is not registered, which leaves three.
  EXPECT_EQ(scene.GetFrameEffectorsB().size(), 3u);
  // The camera moved and turned: eye (100, 0, 0) looking along +x.
  auto* camera = Find<S3DScene::Camera>(u"cam");
  // The target has to move with the eye. Left at (0, 0, 100), it would turn the line of sight to a
  // diagonal instead of +x.
  camera->SetLocalPosition({100, 0, 0});
  *camera->GetTargetPoint() = {200, 0, 0};
  Frame();
  // Along +x from x = 100, the item at x = 40 lies at -60 and the one at x = 0 at -100; their y
  // and z no longer matter. The new values also show that the depth is measured again in each of
  // these frames.
  EXPECT_FLOAT_EQ(Find<S3DDepthOfFieldEffectSerializer>(u"aside")->m_fpFocusDepth, 60.0f);
  EXPECT_FLOAT_EQ(Find<S3DDepthOfFieldEffectSerializer>(u"front")->m_fpFocusDepth, 100.0f);
}

// No frame is prepared, so the scene has not chosen a camera. The item stands at z = 300 so that a
// depth measured from the origin would differ from the default of 1000.
TEST_F(EffectItemTest, WithoutARenderCameraTheFocusDepthKeepsItsValue) {
  S3DDepthOfFieldEffectSerializer item;
  item.SetLocalPosition({0, 0, 300});
  item.OnPrepareClass(&scene, S3DScene::classPrerender);
  EXPECT_EQ(item.m_fpFocusDepth, 1000.0f);
}

TEST_F(EffectItemTest, RowsConvertIntoTheirEffectorFields) {
  Load("<glow_effector id='g'><glow_source value='composed'/><glow_gauss value='3.5'/>"
       "<gauss_sampling_scale value='3'/><glow_brightness value='1.5'/><effect_alpha value='0.25'/>"
       "<transparency value='0.5'/></glow_effector>"
       "<dof_effector id='d'><blur_gauss value='7'/><dof_near_depth value='12'/></dof_effector>"
       "<shading_effector id='c'><curtain_color value='255 128 0'/><curtain_alpha value='1.0'/>"
       "<curtain_fade value='0.5'/><glow_gauss value='2'/><gauss_sampling_scale value='4'/>"
       "<effect_alpha value='0.75'/></shading_effector>");
  auto* glow = Find<S3DGlowEffectSerializer>(u"g");
  // The default source is 1, so the 0 proves that the name "composed" was read.
  EXPECT_EQ(glow->m_nSourceLayer, 0);
  EXPECT_EQ(glow->m_fpBlurDeviation, 3.5f);
  EXPECT_EQ(glow->m_fpReductionDivisor, 3.0f);
  EXPECT_EQ(glow->m_fpBlurGain, 1.5f);
  EXPECT_EQ(glow->m_fpIntensity, 0.25f);
  EXPECT_EQ(glow->GetTransformRecord().nTransparency, 0u) << "rows 0 to 5 are not read from documents";
  // Transparency is stored in steps of 1/256: 0.3 * 256 = 76.8 is rounded to 77, and reading gives
  // 77/256 = 0.30078125 rather than 0.3.
  glow->SetScalarParameter(S3DSceneComposer::CommonSerializer::rowTransparency, 0.3);
  EXPECT_EQ(glow->GetTransformRecord().nTransparency, 77u);
  EXPECT_DOUBLE_EQ(glow->GetScalarParameter(S3DSceneComposer::CommonSerializer::rowTransparency), 77.0 / 256.0);
  // The effect's alpha and the item's transparency are separate values, so setting one must leave
  // the other.
  EXPECT_DOUBLE_EQ(glow->GetScalarParameter(S3DGlowEffectSerializer::rowEffectAlpha), 0.25);
  glow->SetCommandParameter(S3DGlowEffectSerializer::rowGlowSource, u"glow");
  EXPECT_EQ(glow->m_nSourceLayer, 0) << "an unknown name keeps the source";
  glow->SetCommandParameter(S3DGlowEffectSerializer::rowGlowSource, u"emission");
  EXPECT_EQ(Utf8(glow->GetCommandParameter(S3DGlowEffectSerializer::rowGlowSource)), "emission");
  // An unknown placement name is ignored like an unknown source, and the item stays below.
  glow->SetCommandParameter(S3DCommonEffectorItemSerializer::rowEffectorClass, u"sideways");
  EXPECT_EQ(glow->GetPlacement(), S3DCommonEffectorItemSerializer::placeBelow);

  auto* dof = Find<S3DDepthOfFieldEffectSerializer>(u"d");
  EXPECT_EQ(dof->m_fpBlurDeviation, 7.0f);
  EXPECT_EQ(dof->m_fpNearFocusRange, 12.0f);
  // The depths on the near and far side are two fields, and each is written here in turn to show
  // that its partner keeps its value.
  EXPECT_EQ(dof->m_fpFarFocusRange, 2000.0f) << "the near depth leaves the far one";
  dof->SetScalarParameter(S3DDepthOfFieldEffectSerializer::rowFarDepth, 3500.0);
  EXPECT_EQ(dof->m_fpNearFocusRange, 12.0f);
  EXPECT_DOUBLE_EQ(dof->GetScalarParameter(S3DDepthOfFieldEffectSerializer::rowFarDepth), 3500.0);

  auto* curtain = Find<S3DCurtainEffectSerializer>(u"c");
  // The colour 255 128 0 gives the bytes FF 80 00, and the alpha of 1.0 puts FF in the top byte.
  EXPECT_EQ(curtain->m_argbCurtain, 0xFFFF8000u);
  // The fade is held on a scale of 256, so 0.5 becomes 128.
  EXPECT_EQ(curtain->m_nStrength, 128);
  EXPECT_EQ(curtain->m_fpBlurDeviation, 2.0f);
  EXPECT_EQ(curtain->m_fpReductionDivisor, 4.0f);
  EXPECT_EQ(curtain->m_fpIntensity, 0.75f);
  // The alpha is held on a scale of 255: 0.5 * 255 = 127.5 is rounded to 128, or 0x80. Writing the
  // colour 16 32 64 afterwards may replace only the low three bytes, 10 20 40.
  curtain->SetScalarParameter(S3DCurtainEffectSerializer::rowCurtainAlpha, 0.5);
  curtain->SetVectorParameter(S3DCurtainEffectSerializer::rowCurtainColor, {16, 32, 64});
  EXPECT_EQ(curtain->m_argbCurtain, 0x80102040u) << "the colour keeps the alpha byte";
  const S3DVector color = curtain->GetVectorParameter(S3DCurtainEffectSerializer::rowCurtainColor);
  EXPECT_EQ(color.x, 16.0);
  EXPECT_EQ(color.y, 32.0);
  EXPECT_EQ(color.z, 64.0);
  struct Clamp {
    uint32_t row;
    double written;
    double read;
  };
  // Values outside 0 to 1 are held at the nearer end. The ones inside are picked to survive
  // storage exactly: 0.2 * 255 = 51 and 0.25 * 256 = 64. An alpha of 0.5 would not, since it reads
  // back as 128/255.
  const Clamp clamps[] = {
      {S3DCurtainEffectSerializer::rowCurtainAlpha, 2.0, 1.0},
      {S3DCurtainEffectSerializer::rowCurtainAlpha, -1.0, 0.0},
      {S3DCurtainEffectSerializer::rowCurtainAlpha, 0.2, 51.0 / 255.0},
      {S3DCurtainEffectSerializer::rowCurtainFade, 3.0, 1.0},
      {S3DCurtainEffectSerializer::rowCurtainFade, -0.5, 0.0},
      {S3DCurtainEffectSerializer::rowCurtainFade, 0.25, 0.25},
  };
  // The cases share one curtain and run in order, each overwriting the last, so that the check
  // after the loop covers all these writes together.
  for (const Clamp& c : clamps) {
    curtain->SetScalarParameter(c.row, c.written);
    EXPECT_DOUBLE_EQ(curtain->GetScalarParameter(c.row), c.read) << c.row << " " << c.written;
  }
  EXPECT_EQ(curtain->m_argbCurtain & 0x00FFFFFFu, 0x102040u) << "the alpha leaves the colour";
}

TEST_F(EffectItemTest, EnumerationsValidationAndCategories) {
  S3DGlowEffectSerializer glow;
  S3DDepthOfFieldEffectSerializer dof;
  S3DCurtainEffectSerializer curtain;
  SSystem::SObjectArray<SSystem::SString> names;
  ASSERT_TRUE(glow.GetParameterEnumeration(S3DCommonEffectorItemSerializer::rowEffectorClass, names));
  ASSERT_EQ(names.GetLength(), 3u);
  EXPECT_EQ(Utf8(names[0]->GetString()), "above");
  EXPECT_EQ(Utf8(names[2]->GetString()), "local_space");
  // Emptied before it is used again, so that the count of 2 belongs to the second enumeration
  // alone.
  names.RemoveAll();
  ASSERT_TRUE(glow.GetParameterEnumeration(S3DGlowEffectSerializer::rowGlowSource, names));
  ASSERT_EQ(names.GetLength(), 2u);
  EXPECT_EQ(Utf8(names[1]->GetString()), "emission");
  // A row that fails validation is not read from documents. The three classes agree on rows 6, 14
  // and 18 upwards, and the depth-of-field item accepts row 0 as well. The loop runs to the
  // curtain's row count for all three, so the other two are asked about the same indices.
  for (uint32_t row = 0; row < S3DCurtainEffectSerializer::kCurtainRowCount; ++row) {
    const bool common = row == 6 || row == 14 || row >= 18;
    EXPECT_EQ(curtain.IsParameterValidation(row), common) << row;
    EXPECT_EQ(glow.IsParameterValidation(row), common) << row;
    EXPECT_EQ(dof.IsParameterValidation(row), common || row == 0) << row;
  }
  EXPECT_EQ(Utf8(glow.GetCategoryName(0)), "基本設定");
  EXPECT_EQ(Utf8(glow.GetCategoryName(1)), "グロー設定");
  EXPECT_EQ(Utf8(dof.GetCategoryName(1)), "被写界深度");
  EXPECT_EQ(Utf8(curtain.GetCategoryName(1)), "ぼかし効果設定");
  // A category index past the last one gives null, which is how a caller can tell where the
  // categories end.
  EXPECT_EQ(curtain.GetCategoryName(2), nullptr);
  EXPECT_EQ(glow.GetParameterCount(), S3DGlowEffectSerializer::kGlowRowCount);
  EXPECT_EQ(Utf8(glow.GetParameterID(S3DCommonEffectorItemSerializer::rowEffectorClass)), "effector_class");
  // FindParameterID returns a signed index, because a negative one reports an unknown name; hence
  // the casts of the row constants.
  EXPECT_EQ(glow.FindParameterID(u"effect_alpha"), int32_t(S3DGlowEffectSerializer::rowEffectAlpha));
  EXPECT_EQ(dof.FindParameterID(u"dof_far_depth"), int32_t(S3DDepthOfFieldEffectSerializer::rowFarDepth));
  EXPECT_EQ(curtain.FindParameterID(u"curtain_fade"), int32_t(S3DCurtainEffectSerializer::rowCurtainFade));
}

TEST_F(EffectItemTest, WrittenDocumentsReadBackTheSameSettings) {
  // Most of these settings differ from a new item's: above instead of below, -4 instead of 20,
  // 5.25 instead of 12 and source 0 instead of 1. A row lost in writing or reading would fall back
  // to its default and be noticed.
  Load("<glow_effector id='g'><effector_class value='above'/><effector_priority value='-4'/>"
       "<glow_gauss value='5.25'/><glow_source value='composed'/></glow_effector>"
       "<shading_effector id='c'><curtain_color value='10 20 30'/><curtain_alpha value='0.6'/></shading_effector>");
  const std::string glowText = Written(*Find<ItemSerializer>(u"g"));
  const std::string curtainText = Written(*Find<ItemSerializer>(u"c"));
  // A second document, so that nothing can come from the first one's items. It is declared before
  // the composition it makes and is therefore destroyed after it.
  EffectComposer again;
  std::unique_ptr<Composition> reread(again.Instantiate(CompositionWith(glowText + curtainText)));
  ASSERT_NE(reread, nullptr);
  auto* glow = vkl_cast<S3DGlowEffectSerializer>(reread->FindItem(u"g"));
  ASSERT_NE(glow, nullptr) << glowText;
  EXPECT_EQ(glow->GetPlacement(), S3DCommonEffectorItemSerializer::placeAbove);
  EXPECT_EQ(glow->m_nLayerOrder, -4);
  EXPECT_EQ(glow->m_fpBlurDeviation, 5.25f);
  EXPECT_EQ(glow->m_nSourceLayer, 0);
  auto* curtain = vkl_cast<S3DCurtainEffectSerializer>(reread->FindItem(u"c"));
  ASSERT_NE(curtain, nullptr) << curtainText;
  // The alpha 0.6 * 255 = 153 is 0x99, and 10 20 30 are the bytes 0A 14 1E.
  EXPECT_EQ(curtain->m_argbCurtain, 0x990A141Eu);
}

// ---- the curtain's lists

class CurtainListTest : public EffectItemTest {
 protected:
  // Loads a single curtain with default rows. The tests built on this drive UpdateScene themselves
  // and never prepare a frame, because the lists advance in the update alone.
  void SetUp() override {
    Load("<shading_effector id='c'/>");
    curtain = Find<S3DCurtainEffectSerializer>(u"c");
    ASSERT_NE(curtain, nullptr);
  }
  S3DCurtainEffectSerializer* curtain = nullptr;
};

TEST_F(CurtainListTest, WithEmptyListsEveryFrameClearsTheSecondColour) {
  for (int frame = 0; frame < 3; ++frame) {
    // A leftover colour is put in before each update, so that the zero afterwards must have been
    // written by the update.
    curtain->m_argbSecond = 0x12345678;
    scene.UpdateScene(16);
    EXPECT_EQ(curtain->m_argbSecond, 0u);
  }
  // A curtain with nothing running reports no change, so an idle scene is not asked to redraw on
  // its account.
  EXPECT_EQ(scene.notices, 0);
}

TEST_F(CurtainListTest, FlashesRiseAndFallAndLaterOnesLieInFront) {
  struct Step {
    uint32_t elapsed;
    uint32_t second;
    size_t left;
  };
  // Rise 0, fall 100: full at once, fading; gone once 100 ms have passed.
  curtain->AddFlash({0xFF804020, 0, 0, 100});
  // The level falls from 256, and the four bytes are scaled by it with fractions dropped. After 25
  // ms it is 192: FF becomes 191 (BF), 80 becomes 60, 40 becomes 30 and 20 becomes 18. After 75 ms
  // it is 64, giving 3F 20 10 08. At 100 ms the flash is removed and its colour with it.
  const Step fade[] = {{25, 0xBF603018, 1}, {50, 0x3F201008, 1}, {25, 0, 0}};
  for (const Step& s : fade) {
    scene.UpdateScene(s.elapsed);
    EXPECT_EQ(curtain->m_argbSecond, s.second) << std::hex << s.second;
    EXPECT_EQ(curtain->GetFlashCount(), s.left);
  }
  // Rise and fall both 0: gone at the first update, never shown.
  curtain->AddFlash({0xFFFFFFFF, 0, 0, 0});
  // With no rise and no fall there is no length to divide by, so the entry must be dropped before
  // a level is worked out.
  scene.UpdateScene(1);
  EXPECT_EQ(curtain->GetFlashCount(), 0u);
  EXPECT_EQ(curtain->m_argbSecond, 0u);
  // Rising over 100 ms, then falling over 200; a second opaque flash laid
  // over the first hides it.
  curtain->AddFlash({0xFF000080, 0, 100, 200});
  // Halfway up the rise the level is 128, which turns FF into 7F and 80 into 40.
  scene.UpdateScene(50);
  EXPECT_EQ(curtain->m_argbSecond, 0x7F000040u);
  curtain->AddFlash({0xFF00FF00, 0, 0, 1000});
  // Earlier updates have already sent notices, so the count starts anew for the one update that
  // follows.
  scene.notices = 0;
  // The first flash is now FF000080 in full. The second has lost 50 * 256 / 1000 = 12 of its 256
  // levels, which leaves F300F300. Laid in front, it lets 12 of 255 parts of the first through:
  // about 6 of its blue 128, and enough alpha to make FF again.
  scene.UpdateScene(50);  // the first at its top, the second at level 244
  EXPECT_EQ(curtain->m_argbSecond, 0xFF00F306u);
  EXPECT_EQ(scene.notices, 2) << "one notice per running entry";
}

TEST_F(CurtainListTest, RampsMoveTheChosenFieldsAfterTheirDelayAndSettleOnTheTarget) {
  S3DCurtainEffectSerializer::Ramp ramp{};
  // The empty braces zero the fields that are not set below. The two masks overlap only in
  // intensity and colour: the gain is in the first alone and the strength in the second alone, so
  // the three combinations can be told apart.
  ramp.maskInterpolation = S3DCurtainEffectSerializer::rampIntensity | S3DCurtainEffectSerializer::rampCurtainColor |
                           S3DCurtainEffectSerializer::rampBlurGain;
  ramp.maskFinal = S3DCurtainEffectSerializer::rampIntensity | S3DCurtainEffectSerializer::rampCurtainColor |
                   S3DCurtainEffectSerializer::rampCurtainStrength;
  // The third value is the intensity, going from 0 to 1, followed by the colour and the strength.
  ramp.start = {1.0f, 9.0f, 0.0f, 0x00FF0080, 0};
  ramp.target = {20.0f, 5.0f, 1.0f, 0xFF0000FF, 256};
  ramp.msDelay = 100;
  ramp.msDuration = 200;
  curtain->AddRamp(ramp);
  // Remembered before the first update, because the ramp must not change it at any point.
  const float gain = curtain->m_fpBlurGain;
  // Exactly 100 ms still counts as delay. Had the ramp begun, the intensity would have dropped to
  // its start value of 0.
  scene.UpdateScene(100);
  EXPECT_EQ(curtain->m_fpIntensity, 1.0f) << "still in its delay";
  // A waiting ramp is an entry in the list and sends its notice like a running one.
  EXPECT_EQ(scene.notices, 1);
  scene.UpdateScene(50);  // f = 0.25, t = 64
  EXPECT_FLOAT_EQ(curtain->m_fpIntensity, 0.25f);
  // Each byte is mixed as start * 192 / 256 plus target * 64 / 256: alpha 0 to FF gives 3F, red FF
  // to 0 gives BF, and blue 80 to FF gives 96 + 63 = 159, or 9F.
  EXPECT_EQ(curtain->m_argbCurtain, 0x3FBF009Fu);
  EXPECT_EQ(curtain->m_nStrength, 0) << "the strength only takes the target at the end";
  EXPECT_EQ(curtain->m_fpBlurGain, gain) << "the gain is not in the final mask";
  EXPECT_EQ(curtain->m_fpBlurDeviation, 12.0f) << "the deviation is in neither mask";
  // Brings the total to 299 ms, one short of the 300 made by delay and duration, so the ramp must
  // still be in the list.
  scene.UpdateScene(149);
  EXPECT_EQ(curtain->GetRampCount(), 1u);
  scene.UpdateScene(1);
  EXPECT_EQ(curtain->GetRampCount(), 0u);
  // At the end the fields in the final mask take the target itself and not a last mixed value, so
  // no rounding is left over.
  EXPECT_EQ(curtain->m_fpIntensity, 1.0f);
  EXPECT_EQ(curtain->m_argbCurtain, 0xFF0000FFu);
  EXPECT_EQ(curtain->m_nStrength, 256);
  EXPECT_EQ(curtain->m_fpBlurGain, gain);
}

TEST_F(CurtainListTest, ARampOfNoDurationEndsAtOnce) {
  S3DCurtainEffectSerializer::Ramp ramp{};
  // Asking for interpolation of everything has no effect here, because only the strength is in the
  // final mask.
  ramp.maskInterpolation = ~0u;
  ramp.maskFinal = S3DCurtainEffectSerializer::rampCurtainStrength;
  ramp.target.nStrength = 77;
  curtain->AddRamp(ramp);
  // Even an update of 0 ms finishes this ramp, as delay and duration are both 0; the share of the
  // duration that has passed must not be computed by dividing by it.
  scene.UpdateScene(0);
  EXPECT_EQ(curtain->m_nStrength, 77);
  EXPECT_EQ(curtain->GetRampCount(), 0u);
}

// This test takes no lock, so the curtain itself has to guard its lists while AddFlash and AddRamp
// run beside UpdateScene. The final counts show that no entry stays stuck.
TEST_F(CurtainListTest, EntriesAddedFromAnotherThreadWhileFramesRun) {
  std::atomic<bool> done{false};
  std::thread adder([&] {
    // Adds 2000 flashes of 3 + 3 = 6 ms and, at every fourth step, a ramp of 4 ms, which makes
    // 500.
    for (int i = 0; i < 2000; ++i) {
      curtain->AddFlash({0xFF101010, 0, 3, 3});
      if (i % 4 == 0) {
        S3DCurtainEffectSerializer::Ramp ramp{};
        ramp.maskInterpolation = S3DCurtainEffectSerializer::rampIntensity;
        ramp.maskFinal = S3DCurtainEffectSerializer::rampIntensity;
        ramp.target.fpIntensity = 0.5f;
        ramp.msDuration = 4;
        curtain->AddRamp(ramp);
      }
    }
    done = true;
  });
  // The flag is atomic so that this loop is sure to see it change. How many updates run beside the
  // additions depends on the threads, so nothing is checked until they have ended.
  while (!done.load()) {
    scene.UpdateScene(1);
  }
  // Joined before the counts are read, and before the locals the thread refers to go out of scope.
  adder.join();
  // The last entries may have arrived after the last update above. Eight more of 1 ms outlast the
  // 6 ms of a flash and the 4 ms of a ramp, so both lists must run empty.
  for (int frame = 0; frame < 8; ++frame) {
    scene.UpdateScene(1);
  }
  EXPECT_EQ(curtain->GetFlashCount(), 0u);
  EXPECT_EQ(curtain->GetRampCount(), 0u);
  EXPECT_EQ(curtain->m_argbSecond, 0u);
  // The ramps share one target, so the order in which overlapping ones finish does not matter.
  EXPECT_EQ(curtain->m_fpIntensity, 0.5f);
}

// ---- the environment-map target

class EnvironmentTargetTest : public EffectItemTest {
 protected:
  void SetUp() override {
    // Updates are switched off so that a request can only come from a change in the cube. One
    // class is switched on and one off, to show both directions in the capture mask.
    Load("<envmap_target id='env'><position value='5 6 7'/><update_envmap value='false'/>"
         "<envmap_effect_item value='true'/><envmap_field value='false'/></envmap_target>");
    env = Find<S3DCubeEnvironmentMapSerializer>(u"env");
    ASSERT_NE(env, nullptr);
  }
  // The item's part of one frame's collection, and whether it asked the
  // scene for a capture (the scene's capture, which runs right after,
  // would take the request away).
  void Collect() {
    // Cleared first, so that the answer concerns this call and not a request left by an earlier
    // one.
    scene.m_flagCaptureRequested = false;
    env->PrepareFrame(&scene);
    requested = scene.m_flagCaptureRequested;
  }
  S3DCubeEnvironmentMapSerializer* env = nullptr;
  bool requested = false;
};

TEST_F(EnvironmentTargetTest, TheFirstFrameRequestsACaptureAtTheItemsPlaceAndLaterFramesOnlyWhenAsked) {
  // The default mask 0x3FC0 has bits 6 to 13 set. Taking out bit 8 (0x100) and adding bit 14
  // (0x4000) gives 0x7EC0.
  EXPECT_EQ(env->GetCaptureMask(), 0x3FC0u - 0x100u + 0x4000u) << "class 14 added and class 8 removed";
  Collect();
  EXPECT_TRUE(requested) << "the cube became the scene's";
  EXPECT_TRUE(scene.m_flagCubeCapture);
  EXPECT_TRUE(scene.m_flagCaptureOnRequest);
  // The scene gets pointers to the item's own images, not copies, which is why detaching has to
  // withdraw them.
  EXPECT_EQ(scene.m_pCubeImage, &env->GetCubeImage());
  EXPECT_EQ(scene.m_pCubeDepth, &env->GetCubeDepth());
  EXPECT_EQ(scene.m_vCapturePosition.x, 5.0);
  EXPECT_EQ(scene.m_vCapturePosition.z, 7.0);
  EXPECT_EQ(scene.m_maskCaptureLow, env->GetCaptureMask());
  EXPECT_EQ(scene.m_maskCaptureHigh, 0u);
  EXPECT_EQ(scene.m_nCaptureA, 0x4000000);
  // The cube is already the scene's and unchanged, so these frames have no reason for a new
  // capture.
  for (int frame = 0; frame < 3; ++frame) {
    Collect();
    EXPECT_FALSE(requested) << "no capture again while updates are off";
  }
  // With updates on, two calls in a row must ask, although nothing else about the item has
  // changed.
  env->SetBooleanParameter(S3DCubeEnvironmentMapSerializer::rowUpdate, true);
  Collect();
  EXPECT_TRUE(requested);
  Collect();
  EXPECT_TRUE(requested) << "every frame while updates are on";
}

TEST_F(EnvironmentTargetTest, ANewSideMakesTheCubeAgainAndAsksForACapture) {
  // The first call uses up the request that comes with a new cube and the second confirms that the
  // item is quiet. Without this, the request after the new side would prove nothing.
  Collect();
  Collect();
  ASSERT_FALSE(requested);
  env->SetIntegerParameter(S3DCubeEnvironmentMapSerializer::rowCubeWidth, 128);
  EXPECT_EQ(env->GetIntegerParameter(S3DCubeEnvironmentMapSerializer::rowCubeWidth), 128);
  Collect();
  EXPECT_TRUE(requested);
  // The side is a single row, so width and height must both follow it, and the depth image must
  // keep the same size as the colour image.
  EXPECT_EQ(env->GetCubeImage().GetWidth(), 128);
  EXPECT_EQ(env->GetCubeImage().GetHeight(), 128);
  EXPECT_EQ(env->GetCubeDepth().GetWidth(), 128);
  // Sides the frame cannot use are kept as written and used held in range.
  for (const int32_t side : {0, -5}) {
    // The row gives back 0 and -5 as they were set, so a document keeps what was written in it;
    // only the size used for the images is raised to 1.
    env->SetIntegerParameter(S3DCubeEnvironmentMapSerializer::rowCubeWidth, side);
    Collect();
    EXPECT_EQ(env->GetIntegerParameter(S3DCubeEnvironmentMapSerializer::rowCubeWidth), side);
    EXPECT_EQ(env->GetCubeImage().GetWidth(), 1) << side;
  }
}

TEST_F(EnvironmentTargetTest, TheScenesFrameHandsTheCubeToItsCapture) {
  // Runs the scene's whole preparation instead of Collect, so the scene's own capture follows the
  // item's request and consumes it.
  Frame();
  EXPECT_TRUE(scene.m_flagCubeCapture);
  EXPECT_EQ(scene.m_pCubeImage, &env->GetCubeImage());
  EXPECT_FALSE(scene.m_flagCaptureRequested) << "the frame's capture took the request";
  // No width is given in the document, so this is the default side.
  EXPECT_EQ(env->GetCubeImage().GetWidth(), 256);
}

TEST_F(EnvironmentTargetTest, DetachingWithdrawsTheCaptureAndLeavesARequest) {
  Collect();
  // The scene must let go of the images here, because it holds pointers into an item that may be
  // destroyed next.
  composition->NotifyControllersDetached(&scene, 0);
  EXPECT_EQ(scene.m_pCubeImage, nullptr);
  EXPECT_EQ(scene.m_pCubeDepth, nullptr);
  EXPECT_FALSE(scene.m_flagCubeCapture);
  // Collect had already set this flag and nothing has consumed it since, so detaching must not
  // clear it.
  EXPECT_TRUE(scene.m_flagCaptureRequested);
}

TEST_F(EnvironmentTargetTest, RowsValidationAndCategories) {
  for (uint32_t row = 0; row < S3DCubeEnvironmentMapSerializer::kEnvironmentRowCount; ++row) {
    // The rows read from documents are 0, 12 to 14, and 18 upwards.
    const bool read = !((row >= 1 && row <= 11) || (row >= 15 && row <= 17));
    EXPECT_EQ(env->IsParameterValidation(row), read) << row;
  }
  const struct {
    const char16_t* id;
    int renderClass;
  } rows[] = {{u"envmap_field", 8},         {u"envmap_static_item1", 9},  {u"envmap_static_item2", 10},
              {u"envmap_dynamic_item1", 11}, {u"envmap_dynamic_item2", 12}, {u"envmap_dynamic_item3", 13},
              {u"envmap_effect_item", 14},   {u"envmap_layered_item", 16}};
  // A row stands for one render class and its mask bit is 1 << class, so class 8 is 0x100 and
  // class 16 is 0x10000. Each is set and then cleared, which makes the check independent of its
  // state at the start.
  for (const auto& r : rows) {
    const int32_t index = env->FindParameterID(r.id);
    // Checked before the cast, since a negative index would turn into a huge unsigned row.
    ASSERT_GE(index, 0) << Utf8(r.id);
    env->SetBooleanParameter(uint32_t(index), true);
    EXPECT_NE(env->GetCaptureMask() & (1u << r.renderClass), 0u) << Utf8(r.id);
    EXPECT_TRUE(env->GetBooleanParameter(uint32_t(index)));
    env->SetBooleanParameter(uint32_t(index), false);
    EXPECT_EQ(env->GetCaptureMask() & (1u << r.renderClass), 0u) << Utf8(r.id);
  }
  // The loop leaves its eight classes switched off. What remains is bits 6 and 7, 0x40 + 0x80,
  // which no row in the table controls.
  EXPECT_EQ(env->GetCaptureMask(), 0xC0u) << "backscape and scape stay";
  EXPECT_EQ(Utf8(env->GetCategoryName(1)), "環境マップ");
  EXPECT_EQ(Utf8(env->GetCategoryName(2)), "環境マップ反映対象");
  EXPECT_EQ(env->GetCategoryName(3), nullptr);
}

}  // namespace
