// The partial render controller ("partial_renderer"): its rows, the render
// class and its request word, the flag table with its repeated row, and the
// model item's exclusion and selection words set around each drawing and
// restored after it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/s3d_model_partial_render_controller.h"
#include "common/zorvikgl/scene/s3d_scene_model_item.h"
#include "composer/composer_document_support.h"

namespace s3d_model_partial_render_controller_test {

using namespace ComposerTest;
using Partial = ZorvikGL::S3DModelPartialRenderController;

// The controller comes from the composition manager by tag, not from its constructor, so the tag
// lookup and the cast back to the concrete class are covered too.
TEST(PartialRenderControllerTest, MadeByItsTagWithItsRowsAndRequestWord) {
  EngineScope engine;
  ZorvikGL::S3DCompositionManager manager;
  std::unique_ptr<Controller> made(manager.CreateController(u"partial_renderer"));
  auto* partial = vkl_cast<Partial>(made.get());
  ASSERT_NE(partial, nullptr);
  EXPECT_EQ(Utf8(made->GetTag()), "partial_renderer");
  EXPECT_EQ(made->GetFlags(), 0xCu) << "render-item and draw hooks";
  // 0x4000 is 1 << 14, the bit of the default class "effect_item"; the table of classes below
  // shows the same one-bit form, with "camera" at bit 0 and "end_frame" at bit 21.
  EXPECT_EQ(made->GetExtraFlags(), 0x4000u);
  ASSERT_EQ(made->GetParameterCount(), 6u);
  const char* ids[] = {"render_class", "render_priority", "partial_flag0", "partial_flag1", "partial_flag2",
                       "partial_flag3"};
  // Row 1, the priority, is the one integer row and has its own attribute word; the five others
  // are selectors that share 0xD.
  for (uint32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(Utf8(made->GetParameterID(i)), ids[i]);
    EXPECT_EQ(made->GetParameterAttributes(i), i == 1 ? 0x1u : 0xDu);
    EXPECT_EQ(made->GetParameterType(i), i == 1 ? S3DSceneComposer::typeInteger : S3DSceneComposer::typeSelector);
  }
  EXPECT_EQ(Utf8(made->GetCommandParameter(0)), "effect_item");
  EXPECT_EQ(made->GetIntegerParameter(1), 5);
  EXPECT_EQ(Utf8(made->GetCommandParameter(2)), "nothing");
  made->SetIntegerParameter(1, 9);
  EXPECT_EQ(made->GetIntegerParameter(1), 9);
  // A selector row read as an integer gives 0, even though the integer row beside it has just
  // taken 9.
  EXPECT_EQ(made->GetIntegerParameter(0), 0);

  // The order of this table matters: "nope" is expected to keep the word of "layered2" before it,
  // because an unknown name leaves the class as it was.
  const struct {
    const char16_t* name;
    uint32_t word;
  } classes[] = {{u"camera", 1u}, {u"layered2", 1u << 17}, {u"nope", 1u << 17}, {u"end_frame", 1u << 21}};
  for (const auto& c : classes) {
    made->SetCommandParameter(0, c.name);
    EXPECT_EQ(made->GetExtraFlags(), c.word) << Utf8(c.name);
  }
  EXPECT_EQ(Utf8(made->GetCommandParameter(0)), "end_frame");

  // 22 names fit the request bits 0 to 21, the last being the bit checked for "end_frame".
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(made->GetParameterEnumeration(0, names));
  EXPECT_EQ(names.GetLength(), 22u);
  SSystem::SObjectArray<SSystem::SString> flags;
  // Row 4 stands for the flag rows. Its list holds 13 names with "no_zbuffer" at both 1 and 2, so
  // the names cannot be taken as unique keys.
  EXPECT_TRUE(made->GetParameterEnumeration(4, flags));
  ASSERT_EQ(flags.GetLength(), 13u);
  EXPECT_EQ(Utf8(flags[1]->GetString()), "no_zbuffer");
  EXPECT_EQ(Utf8(flags[2]->GetString()), "no_zbuffer") << "the repeated row";
  // The priority is no selector, so asking for its names fails.
  EXPECT_FALSE(made->GetParameterEnumeration(1, flags));

  // Also order dependent: "bogus" must keep the mask of "no_zbuffer". 0x8000000000000 is bit 51,
  // so a mask cut to 32 bits would lose "app_extension4".
  const struct {
    const char16_t* name;
    uint64_t mask;
    const char* read;
  } masks[] = {{u"no_zbuffer", 0x20000, "no_zbuffer"},       {u"bogus", 0x20000, "no_zbuffer"},
               {u"app_extension4", 0x8000000000000, "app_extension4"}, {u"no_fog_effect", 0x10000000, "no_fog_effect"},
               {u"nothing", 0, "nothing"}};
  for (const auto& m : masks) {
    // Flag masks count from 0 while the flag rows start at 2, so row 3 is read back as mask 1.
    made->SetCommandParameter(3, m.name);
    EXPECT_EQ(partial->GetFlagMask(1), m.mask) << Utf8(m.name);
    EXPECT_EQ(Utf8(made->GetCommandParameter(3)), m.read);
  }
}

TEST(PartialRenderControllerTest, TheWordsAroundEachDrawingOfAModelItem) {
  EngineScope engine;
  std::unique_ptr<ItemSerializer> item(vkl_cast<ItemSerializer>(ModelSerializer::CreateObject()));
  auto* model = vkl_cast<S3DScene::ModelItem>(item.get());
  ASSERT_NE(model, nullptr);
  // Four different values, so that a word restored from the wrong half or from the other pair
  // shows up.
  model->m_flagsExtraRender[0] = 0x11, model->m_flagsExtraRender[1] = 0x22;
  model->m_maskMaterial[0] = 0x33, model->m_maskMaterial[1] = 0x44;
  // Left at its defaults, which means the class "effect_item" and four "nothing" flags;
  // classEffectItem is therefore its own pass below.
  Partial partial;
  {
    SCOPED_TRACE("all four 'nothing': the class's pass selects the whole model, others are unchanged");
    partial.OnBeforeDraw(nullptr, S3DScene::classEffectItem, item.get(), nullptr, 0, 0);
    // The OR of the two words is 0 only if both are, so one check covers the whole 64-bit
    // selection.
    EXPECT_EQ(model->m_maskMaterial[0] | model->m_maskMaterial[1], 0u);
    partial.OnAfterDraw(nullptr, S3DScene::classEffectItem, item.get(), nullptr, 0, 0);
    EXPECT_EQ(model->m_maskMaterial[0], 0x33u);
    partial.OnBeforeDraw(nullptr, S3DScene::classStaticItem1, item.get(), nullptr, 0, 0);
    EXPECT_EQ(model->m_flagsExtraRender[0], 0x11u);
    EXPECT_EQ(model->m_maskMaterial[1], 0x44u);
    partial.OnAfterDraw(nullptr, S3DScene::classStaticItem1, item.get(), nullptr, 0, 0);
  }
  // Rows 2 and 5 are the first and the last flag. Their masks fall into different 32-bit words:
  // 0x40000 into word 0 and bit 49 into word 1, where it reads 0x20000.
  partial.SetCommandParameter(2, u"no_write_zbuffer");
  partial.SetCommandParameter(5, u"app_extension2");
  {
    SCOPED_TRACE("flagged parts: selected in the class's pass, left out of the others");
    partial.OnBeforeDraw(nullptr, S3DScene::classEffectItem, item.get(), nullptr, 0, 0);
    // In the class's own pass the selection is replaced, not merged: nothing of the earlier 0x33
    // is left in 0x40000. The exclusion words stay untouched.
    EXPECT_EQ(model->m_maskMaterial[0], 0x40000u);
    EXPECT_EQ(model->m_maskMaterial[1], 0x20000u);
    EXPECT_EQ(model->m_flagsExtraRender[0], 0x11u);
    partial.OnAfterDraw(nullptr, S3DScene::classEffectItem, item.get(), nullptr, 0, 0);
    partial.OnBeforeDraw(nullptr, S3DScene::classDynamicItem1, item.get(), nullptr, 0, 0);
    // In another class's pass the exclusion is merged with what the item already had, 0x11 |
    // 0x40000 = 0x40011, and now the selection stays as it was.
    EXPECT_EQ(model->m_flagsExtraRender[0], 0x40011u);
    EXPECT_EQ(model->m_flagsExtraRender[1], 0x20022u);
    EXPECT_EQ(model->m_maskMaterial[0], 0x33u);
    partial.OnAfterDraw(nullptr, S3DScene::classDynamicItem1, item.get(), nullptr, 0, 0);
    // The added bits must go again after the drawing, or they would pile up in the item's words
    // and hide parts in its own pass.
    EXPECT_EQ(model->m_flagsExtraRender[0], 0x11u);
    EXPECT_EQ(model->m_flagsExtraRender[1], 0x22u);
    EXPECT_EQ(model->m_maskMaterial[0], 0x33u);
    EXPECT_EQ(model->m_maskMaterial[1], 0x44u);
  }
  // On an item that is no model item, and without one, nothing happens.
  ProbeItem other;
  partial.OnBeforeDraw(nullptr, S3DScene::classEffectItem, &other, nullptr, 0, 0);
  partial.OnAfterDraw(nullptr, S3DScene::classEffectItem, nullptr, nullptr, 0, 0);
  EXPECT_EQ(model->m_maskMaterial[0], 0x33u);
}

// Adds the "partial_renderer" tag to the test composer, so that a document can name the
// controller; other tags go on to the base class.
class PartialComposer : public TestComposer {
 public:
  Controller* CreateController(const char16_t* tag) override {
    // A null tag is turned into an empty string first, since a std::u16string may not be built
    // from a null pointer.
    if (std::u16string(tag != nullptr ? tag : u"") == u"partial_renderer") {
      return vkl_cast<Controller>(Partial::CreateObject());
    }
    return TestComposer::CreateController(tag);
  }
};

// Covers the way from the document's values to the model: the class chosen in the controller has
// to arrive in the item's mask of extra classes, or the model would not be called for that pass.
TEST(PartialRenderControllerTest, AModelFromADocumentAsksForTheControllersClass) {
  EngineScope engine;
  PartialComposer document;
  std::unique_ptr<Composition> composition(document.Instantiate(CompositionWith(
      "<model id='m'><controllers><partial_renderer id='p'><render_class value='effect2'/>"
      "<partial_flag0 value='no_fog_effect'/></partial_renderer></controllers></model>")));
  ASSERT_NE(composition, nullptr);
  auto* model = vkl_cast<S3DScene::ModelItem>(composition->FindItem(u"m"));
  ASSERT_NE(model, nullptr);
  EXPECT_NE(model->m_maskExtraClass & (1u << S3DScene::classEffect2), 0u);
  auto* partial = vkl_cast<Partial>(composition->FindItem(u"m")->GetController(0));
  ASSERT_NE(partial, nullptr);
  // The mask that "no_fog_effect" gave through SetCommandParameter, this time read from the
  // document into flag 0.
  EXPECT_EQ(partial->GetFlagMask(0), 0x10000000u);
}

}  // namespace s3d_model_partial_render_controller_test
