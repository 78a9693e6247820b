// Visibility from script flags: "quick_vis_flag" controllers in documents
// written by the tests follow the document's script variables on every
// update, combine them, fall back to their default, and put the timeline's
// visibility back at a reset.
#include <gtest/gtest.h>

#include <string>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_common_serializer.h"
#include "common/zorvikgl/scene/plugins/s3d_quick_visible_flag_controller.h"
#include "plugin_test_support.h"

namespace PluginTest {
namespace {

using ZorvikGL::S3DQuickVisibleFlagController;
using Flags = S3DQuickVisibleFlagController;
using CommonSerializer = ZorvikGL::S3DSceneComposer::CommonSerializer;

class QuickVisibleFlagTest : public DocumentFixture {
 protected:
  // A space "a" with one controller of the given parameter elements.
  S3DQuickVisibleFlagController* Bind(const std::string& parameters) {
    Composition* c = Load("<space id='a'><controllers><quick_vis_flag id='v'>" + parameters +
                              "</quick_vis_flag></controllers></space>",
                          declared ? "" : "var f0 = false; var f1 = false; var f2 = false; var f3 = false; var n = 0;");
    declared = true;
    return c != nullptr ? ControllerOf<S3DQuickVisibleFlagController>(u"a") : nullptr;
  }
  CommonSerializer* Item() { return vkl_cast<CommonSerializer>(composition->FindItem(u"a")); }
  bool declared = false;
};

std::string Expressions(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "<flag_expr" + std::to_string(i) + " value='f" + std::to_string(i) + "'/>";
  }
  return text;
}

// The combination of the four flags as the script changes them, against
// the truth table the rows describe.
TEST_F(QuickVisibleFlagTest, FlagsCombineAsTheScriptChangesThem) {
  struct Case {
    const char* logic;
    bool negative;
  };
  for (const Case& c : {Case{"and", false}, Case{"or", false}, Case{"and", true}, Case{"or", true}}) {
    SCOPED_TRACE(std::string(c.logic) + (c.negative ? " negated" : ""));
    auto* flags = Bind(Expressions(4) + "<comb_logic value='" + c.logic + "'/><neg_logic value='" +
                       (c.negative ? "true" : "false") + "'/>");
    ASSERT_NE(flags, nullptr);
    for (int bits = 0; bits < 16; ++bits) {
      for (int i = 0; i < 4; ++i) {
        const std::u16string set = u"f" + std::u16string(1, char16_t(u'0' + i)) + ((bits >> i) & 1 ? u" = true" : u" = false");
        Run(set.c_str());
      }
      flags->OnUpdate(nullptr, composition->FindItem(u"a"), 16);
      const bool all = bits == 15, any = bits != 0;
      const bool expected = (std::string(c.logic) == "and" ? all : any) != c.negative;
      EXPECT_EQ(Item()->IsVisible(), expected) << bits;
      EXPECT_TRUE(flags->WasEvaluated());
    }
  }
}

// Without a readable flag the default decides: hidden, shown, or left as
// the timeline set it; an unknown default name is refused.
TEST_F(QuickVisibleFlagTest, WithoutFlagsTheDefaultDecides) {
  auto* flags = Bind("<default_flag value='invisible'/>");
  ASSERT_NE(flags, nullptr);
  Step();
  EXPECT_FALSE(flags->WasEvaluated());
  EXPECT_FALSE(Item()->IsVisible());
  EXPECT_NE(flags->SetCommandText(Flags::rowDefaultFlag, u"Timeline"), 0);
  EXPECT_EQ(Utf8(flags->GetCommandParameter(Flags::rowDefaultFlag)), "invisible");
  EXPECT_EQ(flags->SetCommandText(Flags::rowDefaultFlag, u"timeline"), 0);
  for (bool shown : {true, false, true}) {
    Item()->SetVisible(shown);
    Step();
    EXPECT_EQ(Item()->IsVisible(), shown);
  }
  EXPECT_EQ(flags->SetCommandText(Flags::rowDefaultFlag, u"visible"), 0);
  Item()->SetVisible(false);
  Step();
  EXPECT_TRUE(Item()->IsVisible());
  EXPECT_NE(flags->SetCommandText(Flags::rowCombination, u"xor"), 0);
  EXPECT_EQ(Utf8(flags->GetCommandParameter(Flags::rowCombination)), "and");
  EXPECT_NE(flags->SetCommandText(0, u"and"), 0);
  EXPECT_NE(flags->SetCommandText(7, u"f0"), 0);
}

// An expression is evaluated when its text changes, not when the same text
// comes again, and again when references are resolved with bit 8; one that
// fails leaves its flag without value.
TEST_F(QuickVisibleFlagTest, ExpressionsAreEvaluatedOnlyWhenTheyChange) {
  auto* flags = Bind("<flag_expr0 value='n = n + 1'/>");
  ASSERT_NE(flags, nullptr);
  const int64_t first = Integer(u"n");
  EXPECT_GE(first, 1);
  flags->SetCommandParameter(Flags::rowFirstExpression, u"n = n + 1");
  EXPECT_EQ(Integer(u"n"), first);
  flags->ResolveReferences(composition.get(), composition->FindItem(u"a"), 2);
  EXPECT_EQ(Integer(u"n"), first);
  flags->ResolveReferences(composition.get(), composition->FindItem(u"a"), 8);
  EXPECT_EQ(Integer(u"n"), first + 1);
  flags->SetCommandParameter(Flags::rowFirstExpression + 1, u"no.such.thing");
  EXPECT_EQ(flags->GetFlagValue(1), nullptr);
  flags->SetCommandParameter(Flags::rowFirstExpression + 2, u"function() { return 1; }");
  EXPECT_EQ(flags->GetFlagValue(2), nullptr);
  EXPECT_FALSE(listener.errors.empty());
  flags->SetCommandParameter(Flags::rowFirstExpression, u"");
  EXPECT_EQ(flags->GetFlagValue(0), nullptr);
}

// A reset seek before any flag was read remembers the visibility; after
// flags were read it puts it back only when they were bound with the
// auxiliary mark set.
TEST_F(QuickVisibleFlagTest, AResetPutsTheRememberedVisibilityBack) {
  for (bool mark : {false, true}) {
    SCOPED_TRACE(mark ? "bound with the mark" : "bound without it");
    auto* flags = Bind("<default_flag value='timeline'/>");
    ASSERT_NE(flags, nullptr);
    ItemSerializer* item = composition->FindItem(u"a");
    Item()->SetVisible(false);
    flags->OnUpdateFrame(item, 0.0, ZorvikGL::S3DSceneComposer::seekJumpReset);  // remembers "hidden"
    composition->m_flagAuxiliaryMark = mark;
    Run(u"f0 = true");
    flags->SetCommandParameter(Flags::rowFirstExpression, u"f0");
    flags->OnUpdate(nullptr, item, 16);
    EXPECT_TRUE(Item()->IsVisible());
    flags->OnUpdateFrame(item, 0.0, ZorvikGL::S3DSceneComposer::seekJump);
    EXPECT_TRUE(Item()->IsVisible()) << "only a reset";
    flags->OnUpdateFrame(item, 0.0, ZorvikGL::S3DSceneComposer::seekJumpReset);
    EXPECT_EQ(Item()->IsVisible(), !mark);
    EXPECT_EQ(flags->WasEvaluated(), !mark);
  }
}

TEST_F(QuickVisibleFlagTest, RowsAndSelectors) {
  S3DQuickVisibleFlagController flags;
  EXPECT_NE(flags.GetFlags() & Controller::flagFrameUpdate, 0u);
  EXPECT_EQ(flags.GetParameterCount(), 7u);
  EXPECT_EQ(Utf8(flags.GetParameterID(6)), "flag_expr3");
  EXPECT_EQ(flags.GetParameterAttributes(1), 0xDu);
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(flags.GetParameterEnumeration(2, names));
  EXPECT_EQ(names.GetLength(), 3u);
  EXPECT_FALSE(flags.GetParameterEnumeration(3, names));
  flags.SetBooleanParameter(0, true);
  EXPECT_TRUE(flags.GetBooleanParameter(0));
  EXPECT_FALSE(flags.GetBooleanParameter(1));
  // Without an owner an expression is kept but binds nothing.
  flags.SetCommandParameter(3, u"1");
  EXPECT_EQ(Utf8(flags.GetCommandParameter(3)), "1");
  EXPECT_EQ(flags.GetFlagValue(0), nullptr);
}

}  // namespace
}  // namespace PluginTest
