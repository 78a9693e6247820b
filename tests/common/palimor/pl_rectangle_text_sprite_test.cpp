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

}  // namespace RectangleTextSpriteTest
