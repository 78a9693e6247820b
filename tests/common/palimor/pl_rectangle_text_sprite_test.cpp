// The classes "RectangleSprite" and "TextSprite" through scripts: each
// engine sprite a script drives is compared, style and drawer whole, with
// one driven by the same engine calls made directly; short or foreign
// arguments change nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/palimor/classes/pl_sprite_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/system/s_initialize.h"
#include "common/zorvikglx/sprite/zglx_sprite_drawer.h"
#include "common/zorvikglx/sprite/zglx_sprite_rectangle.h"
#include "common/zorvikglx/sprite/zglx_sprite_text.h"
#include "pl_script_support.h"

namespace RectangleTextSpriteTest {

using ZorvikGL::ZGLSpriteRectangle;

class PLRectangleTextSpriteTest : public PalimorTest::ScriptTest {
 protected:
  void SetUp() override {
    SSystem::Initialize();
    machine = new Palimor::PLVirtualMachine;
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x51));
    context = new Palimor::PLContext(machine);
  }
  void TearDown() override {
    ScriptTest::TearDown();
    SSystem::Finalize();
  }
  // The engine sprite of a script global (owned by the script object).
  ZorvikGL::ZGLSprite* SpriteOf(const char16_t* global) {
    Palimor::PLObject* value = machine->GetMember(context, global);
    ZorvikGL::ZGLSprite* sprite = Palimor::PLSpriteClass::GetSpriteArg(value);
    context->ReleaseObject(value);
    return sprite;
  }
};

// The style, the drawer's kind and copy of it, and the sprite position.
std::string RectangleState(ZorvikGL::ZGLSprite* sprite) {
  auto* rectangle = vkl_cast<ZGLSpriteRectangle>(sprite);
  if (rectangle == nullptr) {
    return "not a rectangle";
  }
  const ZGLSpriteRectangle::RectStyle& style = rectangle->GetRectStyle();
  std::string text = std::to_string(style.width) + "," + std::to_string(style.height) + "," +
                     std::to_string(style.color) + ",";
  auto* drawer = vkl_cast<ZGLSpriteRectangle::ZGLRectDrawer>(rectangle->GetDrawer());
  if (drawer == nullptr) {
    text += rectangle->GetDrawer() == nullptr ? "no drawer" : "other drawer";
  } else {
    text += std::to_string(drawer->m_nWidth) + "," + std::to_string(drawer->m_nHeight) + "," +
            std::to_string(drawer->m_color);
  }
  const auto& p = rectangle->GetParameter();
  return text + "@" + std::to_string(p.vDst.x) + "," + std::to_string(p.vDst.y);
}

TEST_F(PLRectangleTextSpriteTest, RectangleScriptCallsMatchTheEngineCalls) {
  struct Case {
    const char* script;  // after "var r = new RectangleSprite();"
    std::function<void(ZGLSpriteRectangle*)> engine;
  };
  const Case cases[] = {
      {"", [](ZGLSpriteRectangle*) {}},
      {"r.setRectangleSize(40, 30);", [](ZGLSpriteRectangle* e) { e->SetRectStyle({40, 30, 0}); }},
      {"r.setRectangleColor(0xFF00FF00);", [](ZGLSpriteRectangle* e) { e->SetRectStyle({0, 0, 0xFF00FF00}); }},
      // Values are the low 32 bits; the two setters keep each other's part.
      {"r.setRectangleColor(0x1FF0000FF); r.setRectangleSize(0x100000005, -7);",
       [](ZGLSpriteRectangle* e) { e->SetRectStyle({5, -7, 0xFF0000FF}); }},
      {"var s = r.getRectStyle(); s.size.w = 12; s.size.h = 34; s.color = 0x80402010; r.setRectStyle(s);",
       [](ZGLSpriteRectangle* e) { e->SetRectStyle({12, 34, 0x80402010}); }},
      // A null, missing or 8-byte style changes nothing.
      {"r.setRectangleSize(3, 4); r.setRectStyle(null);"
       "r.setRectStyle(new RectangleSprite.RectStyle(new ArrayBuffer(8)));",
       [](ZGLSpriteRectangle* e) { e->SetRectStyle({3, 4, 0}); }},
      // Sprite members apply to the rectangle sprite.
      {"r.setPosition(7, 9); r.setRectangleColor(-1);",
       [](ZGLSpriteRectangle* e) { e->SetPosition(7, 9), e->SetRectStyle({0, 0, 0xFFFFFFFF}); }},
  };
  for (const Case& row : cases) {
    TearDown();
    SetUp();
    const std::string outcome = Run(std::string("var r = new RectangleSprite();") + row.script);
    EXPECT_EQ(outcome.rfind('!', 0), std::string::npos) << row.script << " -> " << outcome;
    ZGLSpriteRectangle direct;
    row.engine(&direct);
    if (row.script[0] == '\0') {
      // A new rectangle sprite has no drawer until a style is set.
      EXPECT_EQ(RectangleState(SpriteOf(u"r")), "0,0,0,no drawer@0.000000,0.000000");
      continue;
    }
    EXPECT_EQ(RectangleState(SpriteOf(u"r")), RectangleState(&direct)) << row.script;
  }
}

TEST_F(PLRectangleTextSpriteTest, RectangleStyleReadsBackAndChecksThis) {
  const Row rows[] = {
      {"var s = new RectangleSprite().getRectStyle(); result = '' + s.size.w + s.size.h + s.color;", "000"},
      {"var r = new RectangleSprite(); r.setRectangleSize(640, -2); r.setRectangleColor(0xFFFFFFFF);"
       "var s = r.getRectStyle(); result = '' + s.size.w + ',' + s.size.h + ',' + s.color;",
       "640,-2,-1"},
      // A style object is a copy: changing it leaves the sprite alone.
      {"var r = new RectangleSprite(); r.setRectangleSize(1, 2); var s = r.getRectStyle(); s.size.w = 9;"
       "result = '' + r.getRectStyle().size.w;",
       "1"},
      {"var r = new RectangleSprite(); result = '' + (r instanceof Sprite) + r.isVisible();", "truetrue"},
  };
  RunRows(rows, std::size(rows));
}

// `this` values a script cannot pass, as engine-side callers may hand them;
// a missing style argument changes nothing.
TEST_F(PLRectangleTextSpriteTest, RectangleMethodsCheckThisAndArguments) {
  ZorvikGL::ZGLSprite plain;
  Palimor::PLObject* self = Palimor::PLSpriteClass::NewBorrowedSprite(context, &plain);
  EXPECT_EQ(CallDirectly(u"RectangleSprite", u"getRectStyle", self, {}),
            "raised: this が RectangleSprite ではありません");
  EXPECT_EQ(CallDirectly(u"RectangleSprite", u"setRectangleColor", self, {context->NewInteger(1, Palimor::integerInt64)}),
            "raised: this が RectangleSprite ではありません");
  context->ReleaseObject(self);
  EXPECT_EQ(plain.GetDrawer(), nullptr);
  ZGLSpriteRectangle rectangle;
  rectangle.SetRectStyle({3, 4, 5});
  self = new Palimor::PLNativeObject(machine->FindClass(u"RectangleSprite"), &rectangle);
  // These return nothing and raise nothing.
  EXPECT_EQ(CallDirectly(u"RectangleSprite", u"setRectStyle", self, {}), "raised: ");
  EXPECT_EQ(CallDirectly(u"RectangleSprite", u"setRectangleSize", self, {context->NewInteger(8, Palimor::integerInt64)}),
            "raised: ");
  context->ReleaseObject(self);
  EXPECT_EQ(RectangleState(&rectangle), "8,0,5,8,0,5@0.000000,0.000000");
}

// A drawer set elsewhere gives way to a rectangle drawer on the first
// setter, as the engine's own style setter does.
TEST_F(PLRectangleTextSpriteTest, ForeignDrawerIsReplaced) {
  ASSERT_EQ(Run("var r = new RectangleSprite();"), "null");
  ZorvikGL::ZGLSprite* sprite = SpriteOf(u"r");
  ASSERT_NE(sprite, nullptr);
  sprite->SetDrawer(new ZorvikGL::ZGLSpriteDrawer);
  ASSERT_EQ(Run("r.setRectangleColor(0xFF112233);", false), "null");
  ZGLSpriteRectangle direct;
  direct.SetDrawer(new ZorvikGL::ZGLSpriteDrawer);
  direct.SetRectStyle({0, 0, 0xFF112233});
  EXPECT_EQ(RectangleState(sprite), RectangleState(&direct));
  EXPECT_NE(RectangleState(sprite).find(",4279312947@"), std::string::npos);
}

using ZorvikGL::ZGLSpriteText;

// Every field of a text style, the texts by value.
std::string TextStyleState(const ZGLSpriteText::TextStyle& s) {
  const auto& c = s.context;
  const auto& d = s.decoration;
  std::string text;
  for (int64_t value :
       {int64_t{s.boxAlign}, int64_t{s.font.nStyles}, int64_t{s.font.nSize}, int64_t{c.rectWritable.left},
        int64_t{c.rectWritable.top}, int64_t{c.rectWritable.right}, int64_t{c.rectWritable.bottom},
        int64_t{c.typeAlignment}, int64_t{c.flagVertical}, int64_t{c.pitchChar}, int64_t{c.offsetChar},
        int64_t{c.scalePitch}, int64_t{c.widthSpaceToNarrow}, int64_t{c.widthSpaceToWide}, int64_t{c.pitchTab},
        int64_t{c.pitchLine}, int64_t{c.widthIndent}, int64_t{c.minHyphening}, int64_t{c.maxProhibition},
        int64_t{d.nFlags}, int64_t{d.rgbaBody}, int64_t{d.widthBorder}, int64_t{d.rgbaBorder},
        int64_t{d.rgbaShadow}, int64_t{d.ptShadow.x}, int64_t{d.ptShadow.y}, int64_t{d.widthBorder2},
        int64_t{d.rgbaBorder2}}) {
    text += std::to_string(value) + ",";
  }
  return text + "|" + PalimorTest::U8(s.font.strFace != nullptr ? s.font.strFace : u"(null)") + "|" +
         PalimorTest::U8(c.strProhibition != nullptr ? c.strProhibition : u"(null)");
}

TEST_F(PLRectangleTextSpriteTest, TextStyleScriptCallsMatchTheEngineCalls) {
  struct Case {
    const char* script;  // after "var t = new TextSprite(); var s = new TextSprite.TextStyle();"
    std::function<void(ZGLSpriteText::TextStyle&)> engine;  // over a default style
  };
  const Case cases[] = {
      {"t.setTextStyle(s);", [](ZGLSpriteText::TextStyle& e) {
         // A new TextStyle carries the script classes' defaults.
         e.font = {0, 0, u""};
         e.context.rectWritable = {0, 0, -1, -1};
         e.decoration.rgbaBody = 0;
       }},
      {"s.boxAlign = 34; s.font.nSize = 24; s.font.nStyles = FontStyle.styleBold; s.font.strFace = 'Serif';"
       "s.context.rectWritable = new Rect(10, 20, 200, 50); s.context.typeAlignment = 65537;"
       "s.context.pitchChar = -2; s.context.scalePitch = 0x18000; s.context.strProhibition = '.,';"
       "s.decoration.nFlags = 3; s.decoration.rgbaBody = 0xFF00FF00; s.decoration.widthBorder = 2;"
       "s.decoration.rgbaShadow = 0x80000000; s.decoration.ptShadow = new Point(-3, 4); t.setTextStyle(s);",
       [](ZGLSpriteText::TextStyle& e) {
         e.boxAlign = 34;
         e.font = {2, 24, u"Serif"};
         e.context.rectWritable = {10, 20, 209, 69};
         e.context.typeAlignment = 1;
         e.context.pitchChar = -2;
         e.context.scalePitch = 0x18000;
         e.context.strProhibition = u".,";
         e.decoration = {};
         e.decoration.nFlags = 3;
         e.decoration.rgbaBody = 0xFF00FF00;
         e.decoration.widthBorder = 2;
         e.decoration.rgbaShadow = 0x80000000;
         e.decoration.ptShadow = {-3, 4};
       }},
      {"t.setTextStyle(null);", [](ZGLSpriteText::TextStyle&) {}},
  };
  for (const Case& row : cases) {
    TearDown();
    SetUp();
    const std::string outcome =
        Run(std::string("var t = new TextSprite(); var s = new TextSprite.TextStyle();") + row.script);
    EXPECT_EQ(outcome.rfind('!', 0), std::string::npos) << row.script << " -> " << outcome;
    ZGLSpriteText direct;
    ZGLSpriteText::TextStyle style;
    row.engine(style);
    direct.SetTextStyle(style);
    auto* scripted = vkl_cast<ZGLSpriteText>(SpriteOf(u"t"));
    ASSERT_NE(scripted, nullptr);
    EXPECT_EQ(TextStyleState(scripted->GetTextStyle()), TextStyleState(direct.GetTextStyle())) << row.script;
  }
}

TEST_F(PLRectangleTextSpriteTest, TextStyleAndLetteringReadBack) {
  const Row rows[] = {
      {"var s = new TextSprite().getTextStyle(); result = '' + s.font.nSize + s.font.strFace + ','"
       " + s.context.scalePitch + ',' + s.context.rectWritable.w + s.context.rectWritable.h + ','"
       " + s.decoration.rgbaBody + ',' + s.boxAlign;",
       "16Default,65536,00,4294967295,0"},
      {"var c = new LetteringContext(); var d = new LetteringContext(); c.rectWritable.w = 5;"
       "result = '' + c.scalePitch + c.minHyphening + c.maxProhibition + ',' + c.strProhibition.length()"
       " + ',' + d.rectWritable.w;",
       "6553673,44,0"},
      // Two new styles do not share their parts.
      {"var a = new TextSprite.TextStyle(); var b = new TextSprite.TextStyle(); a.font.nSize = 9;"
       "a.decoration.ptShadow.x = 3; result = '' + b.font.nSize + b.decoration.ptShadow.x;",
       "00"},
      {"var t = new TextSprite(); var s = t.getTextStyle(); s.context.rectWritable = new Rect(10, 0, 10, 1);"
       "s.context.strProhibition = 'xy'; t.setTextStyle(s); s = t.getTextStyle();"
       "result = '' + s.context.rectWritable.x + ',' + s.context.rectWritable.w + ',' + s.context.strProhibition"
       " + ',' + s.font.nSize + s.font.strFace;",
       "10,10,xy,16Default"},
      {"result = '' + FontStyle.styleItalic + FontStyle.styleBold + FontStyle.styleNoSmooth + FontStyle.StandardFont"
       " + FontStyle.FixedPitchFont + LetteringDecoration.flagShadow + LetteringDecoration.flagBorder"
       " + LetteringDecoration.flagBorder2;",
       "1265536DefaultFixedDefault124"},
      {"result = '' + TextSprite.alignBoxRight + TextSprite.alignBoxCenter + TextSprite.alignBoxBottom"
       " + TextSprite.alignBoxVCenter + TextSprite.alignBoxHorzMask + TextSprite.alignBoxVertMask;",
       "12163215240"},
      {"var t = new TextSprite(); result = '' + (t instanceof Sprite); t.setText('abc'); result += t.getText();",
       "trueabc"},
  };
  RunRows(rows, std::size(rows));
}

// The sprite keeps its own copy of a prohibition list read from a script:
// the storage the conversion used is gone once setTextStyle returns.
TEST_F(PLRectangleTextSpriteTest, TextSpriteOwnsItsProhibitionText) {
  ASSERT_EQ(Run("var t = new TextSprite(); var s = t.getTextStyle(); s.context.strProhibition = 'abcdef';"
                "t.setTextStyle(s); s = null; result = t.getTextStyle().context.strProhibition;"),
            "abcdef");
  auto* sprite = vkl_cast<ZGLSpriteText>(SpriteOf(u"t"));
  ASSERT_NE(sprite, nullptr);
  ZGLSpriteText copy(*sprite);
  EXPECT_EQ(PalimorTest::U8(copy.GetTextStyle().context.strProhibition), "abcdef");
  EXPECT_NE(copy.GetTextStyle().context.strProhibition, sprite->GetTextStyle().context.strProhibition);
}

TEST_F(PLRectangleTextSpriteTest, TextMethodsCheckThis) {
  ZorvikGL::ZGLSprite plain;
  Palimor::PLObject* self = Palimor::PLSpriteClass::NewBorrowedSprite(context, &plain);
  EXPECT_EQ(CallDirectly(u"TextSprite", u"getTextStyle", self, {}), "raised: this が TextSprite ではありません");
  context->ReleaseObject(self);
}

}  // namespace RectangleTextSpriteTest
