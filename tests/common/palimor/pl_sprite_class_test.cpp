// The class "Sprite" through scripts: its defaults, parameters, geometry and
// tree, each compared with the same engine sprite calls made directly; weak
// wrappers whose engine sprites are deleted under the script; and the
// nesting cap of trees built by scripts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "common/palimor/classes/pl_sprite_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/system/s_initialize.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_pixel_format.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_base_action.h"
#include "common/zorvikglx/sprite/zglx_sprite_button.h"
#include "common/zorvikglx/sprite/zglx_sprite_message.h"
#include "common/zorvikglx/sprite/zglx_sprite_rectangle.h"
#include "common/zorvikglx/sprite/zglx_sprite_scroll_bar.h"
#include "common/zorvikglx/sprite/zglx_sprite_text.h"
#include "pl_script_support.h"

namespace SpriteClassTest {

using ZorvikGL::ZGLSprite;

// Drives engine sprites from scripts and checks the outcome against sprites changed by direct
// calls or against written results. The fixture holds one machine and one context; SetSpriteGlobal
// exposes an engine sprite to scripts, Run executes script text, and StateOf or WidgetTree::Text
// flattens a sprite into a string to compare. CallDirectly hands arguments to a method without
// going through script text, for calls a script cannot express. Tables that need a clean machine
// per row call TearDown and then SetUp inside their loop, so their sprites are declared after
// SetUp. Run calls that pass false build on the globals left by what ran before them.
class PLSpriteClassTest : public PalimorTest::ScriptTest {
 protected:
  // The engine sprites lock through the engine-wide mutex the system's
  // start makes.
  void SetUp() override {
    SSystem::Initialize();
    machine = new Palimor::PLVirtualMachine;
    // The assertion leaves SetUp on a non-zero result, so the context is only made on a machine
    // whose built-in classes are registered.
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x51));
    context = new Palimor::PLContext(machine);
  }
  void TearDown() override {
    // The base teardown runs first, while the system is still initialized; Finalize comes last,
    // mirroring the order of SetUp.
    ScriptTest::TearDown();
    SSystem::Finalize();
  }
  // A script global holding a weak wrapper of sprite.
  void SetSpriteGlobal(const char16_t* global, ZGLSprite* sprite) {
    // The reference CreateMember returns is released at once; scripts reach the wrapper through
    // the global from then on. The wrapper is borrowed, so the test keeps ownership of the engine
    // sprite and may delete it while the global still exists.
    context->ReleaseObject(
        machine->CreateMember(context, global, Palimor::PLSpriteClass::NewBorrowedSprite(context, sprite)));
  }
  // The engine sprite of a script global.
  ZGLSprite* SpriteOf(const char16_t* global) {
    Palimor::PLObject* value = machine->GetMember(context, global);
    ZGLSprite* sprite = Palimor::PLSpriteClass::GetSpriteArg(value);
    context->ReleaseObject(value);
    return sprite;
  }
};

// Everything a script can observe of a sprite, as one text.
std::string StateOf(ZGLSprite* sprite) {
  // The sprite must not be null. Fields are joined in a fixed order, so two sprites compare equal
  // only if each listed field prints alike. std::to_string writes a double with six decimals,
  // which means differences smaller than that do not show up.
  const ZGLSprite::Parameter& p = sprite->GetParameter();
  const ZorvikGL::ZGLImageRect& c = sprite->GetClickableRect();
  std::string text = std::to_string(p.nFlags) + "," + std::to_string(p.nSpriteFlags);
  for (double value : {p.vDst.x, p.vDst.y, p.vDst.z, p.vCenter.x, p.vCenter.y, p.vZoom.x, p.vZoom.y, p.zAngle,
                       p.xyCross}) {
    text += "," + std::to_string(value);
  }
  // An initializer list needs one element type, so each value is widened to int64_t. Braces reject
  // a narrowing conversion at compile time; the UI flags go through static_cast because they would
  // not pass as braces.
  for (int64_t value : {int64_t{p.nTransparency}, int64_t{p.paramFilter}, int64_t{p.paramFilter2},
                        int64_t{p.rgbColorParam}, int64_t{p.countVertex}, int64_t{sprite->IsVisible()},
                        int64_t{sprite->GetPriority()}, static_cast<int64_t>(sprite->GetUIFlags()), int64_t{c.x},
                        int64_t{c.y}, int64_t{c.w}, int64_t{c.h}}) {
    text += "," + std::to_string(value);
  }
  // Vertices are written by value and never by address, so a script buffer and a C++ array with
  // the same points give the same text. The null test keeps a count without an array from being
  // followed.
  for (int i = 0; i < p.countVertex && p.pVertices != nullptr; ++i) {
    text += ";" + std::to_string(p.pVertices[i].x) + "/" + std::to_string(p.pVertices[i].y);
  }
  return text + "|" + PalimorTest::U8(sprite->GetID().GetString());
}

// Each row runs its script on one new sprite and its engine function on another, then compares the
// two states. A row therefore states the expected effect as engine calls, not as literal values.
TEST_F(PLSpriteClassTest, ScriptCallsChangeTheSpriteAsTheEngineCallsDo) {
  struct Case {
    const char* script;  // on the global s
    std::function<void(ZGLSprite*)> engine;
  };
  // Declared outside the row's lambda because the parameter block carries only a pointer to it.
  // The array has to be alive when StateOf reads the direct sprite, which happens after the lambda
  // has returned.
  const ZorvikGL::S2DVector vertices[] = {{1.5f, 2.5f}, {-3.0f, 4.0f}};
  // The rows also cover values at the edge of a type: 0x8000000000 needs more than 32 bits and
  // must reach the 64-bit UI flags whole. A null passed to setParameter must leave the position
  // set just before it, (2, 2), in place.
  const Case cases[] = {
      {"s.setPosition(3.5, -2);", [](ZGLSprite* e) { e->SetPosition(3.5, -2); }},
      {"s.setCenterPosition(4, 5); s.setRotation(30);",
       [](ZGLSprite* e) { e->SetCenterPosition(4, 5), e->SetRotation(30); }},
      {"s.setTransparency(128); s.setFilterParameter(-7); s.setFilter2Parameter(9);",
       [](ZGLSprite* e) { e->SetTransparency(128), e->SetFilterParameter(-7), e->SetFilter2Parameter(9); }},
      {"s.setVisible(false); s.changePriority(-3); s.setID('menu');",
       [](ZGLSprite* e) { e->SetVisible(false), e->ChangePriority(-3), e->SetID(u"menu"); }},
      {"result = s.modifyUIFlag(0x31, 0x10);", [](ZGLSprite* e) { e->ModifyUIFlags(0x31, 0x10); }},
      {"s.modifyUIFlag(0x8000000000, 0);", [](ZGLSprite* e) { e->ModifyUIFlags(0x8000000000, 0); }},
      {"s.setPosition(2, 2); s.setParameter(null);", [](ZGLSprite* e) { e->SetPosition(2, 2); }},
      {"s.setClickableRect(new Rect(1, -2, 30, 40));",
       [](ZGLSprite* e) { e->SetClickableRect({1, -2, 30, 40}); }},
      // A null or short rectangle leaves the clickable rectangle as it was.
      {"s.setClickableRect(new Rect(1, 2, 3, 4)); s.setClickableRect(null);"
       "s.setClickableRect(new Rect(new ArrayBuffer(12)));",
       [](ZGLSprite* e) { e->SetClickableRect({1, 2, 3, 4}); }},
      {"var p = s.getParameter(); p.nFlags = 0x1FFFFFFFF; p.nSpriteFlags = 1; p.vDst.x = 1; p.vDst.y = 2;"
       "p.vDst.z = 3; p.vCenter.x = 4; p.vZoom.y = 0.5; p.zAngle = 45; p.xyCross = 80; p.nTransparency = 64;"
       "p.paramFilter = -1; p.paramFilter2 = 2; p.rgbColorParam = 0xFF00FF;"
       "var v = new Vector2D(new ArrayBuffer(16)); v.x = 1.5; v.y = 2.5; var f = new Float32Pointer(v);"
       "f[2] = -3; f[3] = 4; p.pVertices = v; s.setParameter(p);",
       [&vertices](ZGLSprite* e) {
         ZGLSprite::Parameter p;
         // The script assigns 0x1FFFFFFFF, which takes 33 bits; the field keeps the low 32, so the
         // engine side expects 0xFFFFFFFF.
         p.nFlags = 0xFFFFFFFF;
         p.nSpriteFlags = 1;
         p.vDst = {1, 2, 3};
         // The script sets only vCenter.x and, on the next vector, only vZoom.y. The other halves
         // keep the values getParameter delivered, 0 for the centre and 1 for the zoom.
         p.vCenter = {4, 0};
         p.vZoom = {1, 0.5};
         p.zAngle = 45;
         p.xyCross = 80;
         p.nTransparency = 64;
         p.paramFilter = -1;
         p.paramFilter2 = 2;
         p.rgbColorParam = 0xFF00FF;
         // The script never sets a count; it follows from the buffer size. Its 16 bytes hold four
         // 32-bit floats, and at two floats per vertex that makes 2 vertices, with f[2] and f[3]
         // being the second one.
         p.countVertex = 2;
         // The block's pointer is not const, hence the cast for an array that is only meant to be
         // read.
         p.pVertices = const_cast<ZorvikGL::S2DVector*>(vertices);
         e->SetParameter(p);
       }},
  };
  for (const Case& row : cases) {
    // The framework has already called SetUp once, so each pass tears down first and sets up
    // again. After the last pass the fixture is live once more, ready for the framework's own
    // TearDown. The sprites of a pass are destroyed before the next teardown, which the weak
    // wrappers allow.
    TearDown();
    SetUp();
    ZGLSprite scripted;
    ZGLSprite direct;
    SetSpriteGlobal(u"s", &scripted);
    const std::string outcome = Run(row.script);
    row.engine(&direct);
    // A raised script error comes back as text starting with '!'. Searching backwards from
    // position 0 can only match at the very start, so a '!' further on in a result does not count
    // as an error.
    EXPECT_EQ(outcome.rfind('!', 0), std::string::npos) << row.script << " -> " << outcome;
    EXPECT_EQ(StateOf(&scripted), StateOf(&direct)) << row.script;
  }
}

TEST_F(PLSpriteClassTest, GettersReadTheBlockAndDefaults) {
  // Reals print with a point and integers without, so "16,1.,1.,90." shows the types as well as
  // the values. The last row fixes the order inside modifyUIFlag: it adds first, then removes, and
  // returns the new flags. (0x10, 0x10) gives 0, (0x30) gives 48, and (0, 0x20) takes 32 away and
  // leaves 16. The 0.1 is compared with a vector member holding the same number, so rounding in
  // storage affects both sides.
  const Row rows[] = {
      {"result = '' + Sprite.regRight + Sprite.regTop + Sprite.regBottom + Sprite.flagZScale + Sprite.scrollVert"
       " + Sprite.commandLow + Sprite.commandHigh;",
       "2163212-55"},
      {"var s = new Sprite(); var c = s.getClickableRect(); result = '' + s.isVisible() + s.getPriority() + ','"
       " + s.getUIFlag() + ',' + c.x + c.y + c.w + c.h + ',' + s.getRectangle() + ',' + s.getChildCount()"
       " + ',' + s.getID().length() + s.getParent();",
       "true0,0,0000,null,0,0null"},
      {"var p = new Sprite().getParameter(); result = '' + p.nFlags + ',' + p.vZoom.x + ',' + p.vZoom.y + ','"
       " + p.xyCross + ',' + p.zAngle + ',' + (p.pVertices == null) + ',' + p.vDst.z;",
       "16,1.,1.,90.,0.,true,0."},
      // Two new parameter objects do not share their vectors.
      {"var a = new Sprite.Parameter(); var b = new Sprite.Parameter(); a.vZoom.x = 5; a.vDst.z = 2;"
       "result = '' + b.vZoom.x + b.vDst.z;",
       "1.0."},
      {"var s = new Sprite(); s.setPosition(0.1, -2.5); s.setZoom(2, 3); s.setCenterPosition(7, 8);"
       "s.setRotation(12.5); s.setTransparency(256); s.setFilterParameter(-1); s.setFilter2Parameter(0x7FFFFFFF);"
       "var p = s.getPosition(); var z = s.getZoom(); var c = s.getCenterPosition();"
       "result = '' + (p.x == new Vector2D(0.1, 0).x) + p.y + ',' + z.x + z.y + ',' + c.x + c.y + ','"
       " + s.getRotation() + ',' + s.getTransparency() + ',' + s.getFilterParameter() + ','"
       " + s.getFilter2Parameter();",
       "true-2.5,2.3.,7.8.,12.5,256,-1,2147483647"},
      {"var s = new Sprite(); result = '' + s.modifyUIFlag(0x10, 0x10) + ',' + s.modifyUIFlag(0x30) + ','"
       " + s.modifyUIFlag(0, 0x20) + ',' + s.getUIFlag();",
       "0,48,16,16"},
  };
  RunRows(rows, std::size(rows));
}

// Callers that hand fewer arguments than the method lists (as engine-side
// callers may): each missing value reads as zero, false or nothing.
TEST_F(PLSpriteClassTest, MissingArgumentsReadAsZero) {
  auto check = [&](const char16_t* method, std::initializer_list<Palimor::PLObject*> args,
                   const std::function<void(ZGLSprite*)>& engine) {
    // Both sprites start at (9, 9) so that a missing value read as zero can be told apart from one
    // that was ignored.
    ZGLSprite scripted;
    ZGLSprite direct;
    scripted.SetPosition(9, 9);
    direct.SetPosition(9, 9);
    Palimor::PLObject* self = Palimor::PLSpriteClass::NewBorrowedSprite(context, &scripted);
    CallDirectly(u"Sprite", method, self, args);
    // The wrapper made here is released before the comparison; the sprite it borrowed lives on the
    // stack and is unaffected.
    context->ReleaseObject(self);
    engine(&direct);
    EXPECT_EQ(StateOf(&scripted), StateOf(&direct)) << PalimorTest::U8(method);
  };
  // One argument for two coordinates: x becomes 3 and y becomes 0 instead of staying 9.
  check(u"setPosition", {context->NewReal(3)}, [](ZGLSprite* e) { e->SetPosition(3.0, 0.0); });
  check(u"setZoom", {}, [](ZGLSprite* e) { e->SetZoom(0.0, 0.0); });
  check(u"setVisible", {}, [](ZGLSprite* e) { e->SetVisible(false); });
  check(u"modifyUIFlag", {context->NewInteger(0x80, Palimor::integerInt64)},
        [](ZGLSprite* e) { e->ModifyUIFlags(0x80, 0); });
  // A missing parameter object means no change at all, not a block of zeros, so both sprites stay
  // at (9, 9).
  check(u"setParameter", {}, [](ZGLSprite*) {});
  // An object that lacks members: integers and angles 0 (the cross angle
  // too), vectors at the block's defaults.
  check(u"setParameter", {context->NewInstanceByName(u"Rect")}, [](ZGLSprite* e) {
    ZGLSprite::Parameter p;
    // A default block has 16 here and 90 as cross angle, so both must be cleared by hand to match
    // what a Rect, which has neither member, delivers. The position falls back to the block's
    // default and no longer reads (9, 9).
    p.nFlags = 0;
    p.xyCross = 0.0;
    e->SetParameter(p);
  });
}

TEST_F(PLSpriteClassTest, RectangleCentreAndHitsFollowTheImage) {
  // Declared before the sprites, and so destroyed after them: the sprites are handed pointers to
  // these images.
  ZorvikGL::ZGLImage images[2];
  ZGLSprite scripted;
  ZGLSprite direct;
  for (int i = 0; i < 2; ++i) {
    // Each sprite gets its own image of the same size, so nothing done through one sprite can
    // reach the other's image.
    ASSERT_EQ(0, images[i].CreateBuffer(10, 5, ZorvikGL::formatARGB, 32));
    (i == 0 ? scripted : direct).SetImage(&images[i], nullptr);
  }
  SetSpriteGlobal(u"s", &scripted);
  // Only the call is kept in this string. The function itself is defined by the first Run and
  // found again by the later one, which passes false.
  const std::string rectangle = "result = rectangle(s);";
  EXPECT_EQ(Run("function rectangle(s) { var r = s.getRectangle(); return '' + r.x + ',' + r.y + ',' + r.w + ',' + r.h; }"
                + rectangle),
            "0,0,10,5");
  EXPECT_EQ(Run("s.setPosition(20, 10); result = s.regulateCenter(Sprite.regRight | Sprite.regBottom, 1, 2);",
                false),
            "true");
  direct.SetPosition(20, 10);
  // 0x22 is the value of Sprite.regRight | Sprite.regBottom, that is 2 | 32, so both sides ask for
  // the same corner with the same offsets.
  ASSERT_TRUE(direct.RegulateCenter(0x22, 1, 2));
  EXPECT_EQ(StateOf(&scripted), StateOf(&direct));
  // Edges are inclusive, so this start value is empty: -1 - 0 + 1 gives a width of 0.
  ZorvikGL::ZGLRect rect = {0, 0, -1, -1};
  ASSERT_TRUE(direct.GetUpdateRect(&rect));
  // The script reports width and height while the engine reports inclusive edges, hence the + 1:
  // edges 0 and 9 make a width of 10.
  EXPECT_EQ(Run(rectangle, false), std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
                                       std::to_string(rect.right - rect.left + 1) + "," +
                                       std::to_string(rect.bottom - rect.top + 1));
  std::string expected;
  // The points are the top left corner, the pixel just left of it, and the bottom right corner,
  // which still belongs to the rectangle as its edges are inclusive. Only the first entry has to
  // spell out the pair type; the others take it over.
  for (const auto& [x, y] : {std::pair{rect.left, rect.top}, {rect.left - 1, rect.top}, {rect.right, rect.bottom}}) {
    expected += direct.IsHitSprite(x, y) ? "true" : "false";
  }
  // The same three points in the same order, so the concatenated answers line up with the expected
  // string.
  EXPECT_EQ(Run("result = '' + s.isHitSprite(" + std::to_string(rect.left) + ", " + std::to_string(rect.top) +
                    ") + s.isHitSprite(" + std::to_string(rect.left - 1) + ", " + std::to_string(rect.top) +
                    ") + s.isHitSprite(" + std::to_string(rect.right) + ", " + std::to_string(rect.bottom) + ");",
                false),
            expected);
}

TEST_F(PLSpriteClassTest, TreeOperationsAndFailures) {
  // Index 0 is the child added last: after adding a and then b, the ids read "ba". Indexes outside
  // the list, here -1 and 2, give null without raising. Paths start at the direct children and
  // separate levels with a backslash, so 'b' alone does not find the grandchild that 'a\b' finds.
  // The backslash is escaped twice, once for C++ and once for the script.
  const Row rows[] = {
      {"var p = new Sprite(); var a = new Sprite(); var b = new Sprite(); a.setID('a'); b.setID('b');"
       "p.addChild(a); p.addChild(b); result = '' + p.getChildCount() + p.getChildAt(0).getID()"
       " + p.getChildAt(1).getID() + p.getChildAt(-1) + p.getChildAt(2) + a.getParent().getChildCount();",
       "2banullnull2"},
      {"var p = new Sprite(); var a = new Sprite(); var b = new Sprite(); a.setID('a'); b.setID('b');"
       "p.addChild(a); a.addChild(b); var f = p.getItemAs('a\\\\b'); result = '' + f.getID() + p.getItemAs('b')"
       " + (f instanceof Sprite) + b.getParent().getParent().getChildCount();",
       "bnulltrue1"},
      {"var p = new Sprite(); var a = new Sprite(); p.addChild(a); p.detachChild(a);"
       "result = '' + p.getChildCount() + a.getParent(); p.addChild(a); p.detachAllChildren();"
       "result += p.getChildCount();",
       "0null0"},
      // A child the script lets go of leaves the tree.
      {"var p = new Sprite(); var a = new Sprite(); p.addChild(a); a = null; result = '' + p.getChildCount();", "0"},
      {"var p = new Sprite(); p.addChild(null);", "!Sprite.addChild の引数が null です"},
      // A wrapper outliving its engine sprite fails its this-check.
      {"var p = new Sprite(); var a = new Sprite(); p.addChild(a); var w = a.getParent(); p = null;"
       "result = '' + a.getParent(); w.getChildCount();",
       "!this が Sprite ではありません"},
      // Cycles are refused.
      {"var p = new Sprite(); var a = new Sprite(); p.addChild(a); a.addChild(p);",
       "!Sprite.addChild に失敗しました"},
      {"var p = new Sprite(); p.addChild(p);", "!Sprite.addChild に失敗しました"},
  };
  RunRows(rows, std::size(rows));
}

// Arguments and `this` values a script cannot pass past the overload test,
// as engine-side callers may hand them.
TEST_F(PLSpriteClassTest, BadArgumentsAndNullThisRaise) {
  ZGLSprite sprite;
  Palimor::PLObject* self = Palimor::PLSpriteClass::NewBorrowedSprite(context, &sprite);
  // An object that is not a sprite is reported exactly like a null argument; detachChild below
  // reports a missing one in the same words.
  EXPECT_EQ(CallDirectly(u"Sprite", u"addChild", self, {context->NewInstanceByName(u"Rect")}),
            "raised: Sprite.addChild の引数が null です");
  EXPECT_EQ(CallDirectly(u"Sprite", u"detachChild", self, {}), "raised: Sprite.detachChild の引数が null です");
  context->ReleaseObject(self);
  // A pointer of the right class with no object behind it. It gets a message of its own, distinct
  // from the one for an object of another class, which the Rect further down triggers.
  Palimor::PLObject* null = context->NewPointer(nullptr, machine->FindClass(u"Sprite"));
  EXPECT_EQ(CallDirectly(u"Sprite", u"getPriority", null, {}),
            "raised: null ポインタから Sprite メソッドを呼び出しています");
  context->ReleaseObject(null);
  Palimor::PLObject* rect = context->NewInstanceByName(u"Rect");
  EXPECT_EQ(CallDirectly(u"Sprite", u"getPriority", rect, {}), "raised: this が Sprite ではありません");
  context->ReleaseObject(rect);
  // The refused calls must leave the tree alone, so the sprite still has no children.
  EXPECT_EQ(sprite.GetChildCount(), 0u);
}

TEST_F(PLSpriteClassTest, WrappersOfDeletedEngineSpritesFailTheirThisCheck) {
  // Allocated on the heap so that the test can delete them in the middle, between two script runs
  // that use the same globals.
  auto* parent = new ZGLSprite;
  auto* child = new ZGLSprite;
  // AddChild does not hand over the child; it is deleted separately below, before its parent.
  parent->AddChild(child);
  SetSpriteGlobal(u"p", parent);
  SetSpriteGlobal(u"c", child);
  // The script variable w and the global p refer to the same parent through different routes. Both
  // count one child, which reads as "11".
  EXPECT_EQ(Run("var w = c.getParent(); result = '' + w.getChildCount() + p.getChildCount();"), "11");
  delete child;
  // Deleting the child has taken it out of its parent, whose own wrapper goes on working.
  EXPECT_EQ(Run("result = p.getChildCount();", false), "0");
  EXPECT_EQ(Run("c.setPosition(1, 2);", false), "!this が Sprite ではありません");
  delete parent;
  // After the parent is gone, both wrappers must notice: w, which the script obtained through
  // getParent, and p, which the test created.
  EXPECT_EQ(Run("w.getParameter();", false), "!this が Sprite ではありません");
  EXPECT_EQ(Run("p.getItemAs('x');", false), "!this が Sprite ではありません");
}

TEST_F(PLSpriteClassTest, TreesStopAtTheNestingCap) {
  // A chain exactly at the cap is built; one more level is refused, joined
  // at either end.
  const std::string build =
      "var keep = new Sprite[" + std::to_string(SSystem::kMaxSpriteNestingDepth) + "];"
      "for (var i = 0; i < " + std::to_string(SSystem::kMaxSpriteNestingDepth) + "; i++) {"
      "  keep.push(new Sprite()); if (i > 0) { keep[i - 1].addChild(keep[i]); } }";
  // The array keeps a reference to each sprite, because adding a child does not keep it alive and
  // a released one would drop out of the chain. With a cap of 4, for instance, keep[0] to keep[3]
  // form four levels, and the last one's parent has one child.
  EXPECT_EQ(Run(build + "var last = keep[keep.length() - 1]; result = '' + last.getParent().getChildCount();"), "1");
  EXPECT_EQ(Run("var extra = new Sprite(); keep[keep.length() - 1].addChild(extra);", false),
            "!Sprite.addChild に失敗しました");
  // Here the new sprite goes on top, so looking at the parent's depth alone would not be enough:
  // the levels below the sprite being attached have to count too. With a cap of 4 this would make
  // five.
  EXPECT_EQ(Run("var top = new Sprite(); top.addChild(keep[0]);", false), "!Sprite.addChild に失敗しました");
  // Both refusals must leave the chain as it was, with no parent above its first sprite and no
  // child below its last.
  EXPECT_EQ(Run("result = '' + keep[0].getParent() + keep[keep.length() - 1].getChildCount();", false), "null0");
}

// A root with a scroll bar "bar", a button "btn" and a plain "box" holding
// "inner"; the tree owns its children.
struct WidgetTree {
  WidgetTree() {
    // Returns the child so that calls can be nested, which the constructor uses to put "inner"
    // below "box" in one statement.
    auto add = [](ZGLSprite* parent, ZGLSprite* child, const char16_t* id) {
      child->SetID(id);
      parent->AddOwnedChild(child);
      return child;
    };
    add(&root, new ZorvikGL::ZGLSpriteScrollBar, u"bar");
    add(&root, new ZorvikGL::ZGLSpriteButton, u"btn");
    add(add(&root, new ZGLSprite, u"box"), new ZGLSprite, u"inner");
  }
  // The widget state of every sprite of the tree.
  std::string Text() {
    std::string text;
    // Covers the four descendants, not the root. Each path was created by the constructor, so the
    // lookup result is used without a null test.
    for (const char16_t* path : {u"bar", u"btn", u"box", u"box\\inner"}) {
      ZGLSprite* sprite = root.FindChildByPath(path);
      text += StateOf(sprite) + "/" + PalimorTest::U8(sprite->GetText().GetString()) + "/" +
              std::to_string(sprite->IsEnabled()) + std::to_string(sprite->IsButtonChecked());
      // Covers directions 0 to 2, so a value stored under the wrong direction shows up as a
      // difference. Sprite.scrollVert is 2; calls that name no direction use 0.
      for (int direction = 0; direction < 3; ++direction) {
        text += "," + std::to_string(sprite->GetScrollPos(direction)) + ":" +
                std::to_string(sprite->GetScrollRange(direction)) + ":" +
                std::to_string(sprite->GetScrollPageSize(direction));
      }
      text += "\n";
    }
    return text;
  }
  ZGLSprite root;
};

TEST_F(PLSpriteClassTest, WidgetAndPathOperationsMatchTheEngine) {
  struct Case {
    const char* script;  // on the global s, the root
    std::function<void(ZGLSprite*)> engine;
  };
  // Arguments the scripts leave out appear as 0 in the engine calls, both for the scroll direction
  // and for the font size.
  const Case cases[] = {
      {"s.setSpriteVisible('box\\\\inner', false); s.changeSpritePriority('btn', 4);"
       "s.setSpriteTransparency('box', 100);",
       [](ZGLSprite* e) {
         e->SetSpriteVisible(u"box\\inner", false);
         e->ChangeSpritePriority(u"btn", 4);
         e->SetSpriteTransparency(u"box", 100);
       }},
      {"s.setSpriteScrollRange('bar', 100, Sprite.scrollVert); s.setSpriteScrollPageSize('bar', 10, Sprite.scrollVert);"
       "s.setSpriteScrollPos('bar', 40, Sprite.scrollVert); s.setSpriteScrollPos('bar', 7);",
       [](ZGLSprite* e) {
         e->SetSpriteScrollRange(u"bar", 100, 2);
         e->SetSpriteScrollPageSize(u"bar", 10, 2);
         e->SetSpriteScrollPos(u"bar", 40, 2);
         // The script gives no direction here, so this goes to direction 0 and must not disturb
         // the 40 just stored for direction 2.
         e->SetSpriteScrollPos(u"bar", 7, 0);
       }},
      {"s.setSpriteEnable('btn', false); s.checkSpriteButton('btn', true); s.setSpriteText('btn', 'OK');"
       "s.setSpriteTextFont('btn', 'Sans', 12); s.setSpriteEnable('bar', false);",
       [](ZGLSprite* e) {
         e->SetSpriteEnable(u"btn", false);
         e->CheckSpriteButton(u"btn", true);
         e->SetSpriteText(u"btn", u"OK");
         e->SetSpriteTextFont(u"btn", u"Sans", 12);
         e->SetSpriteEnable(u"bar", false);
       }},
      // Operations on the sprite itself, reached through getItemAs.
      {"var b = s.getItemAs('btn'); b.setEnable(false); b.checkButton(true); b.setText('go'); b.setTextFont('Sans');"
       "var bar = s.getItemAs('bar'); bar.setScrollRange(50); bar.setScrollPageSize(5); bar.setScrollPos(20);",
       [](ZGLSprite* e) {
         ZGLSprite* b = e->FindChildByPath(u"btn");
         b->SetEnable(false);
         b->CheckButton(true);
         b->SetText(u"go");
         b->SetTextFont(u"Sans", 0);
         ZGLSprite* bar = e->FindChildByPath(u"bar");
         bar->SetScrollRange(50, 0);
         bar->SetScrollPageSize(5, 0);
         bar->SetScrollPos(20, 0);
       }},
      // Paths that name nothing change nothing.
      {"s.setSpriteVisible('nothing', false); s.setSpriteText('box\\\\none', 'x'); s.changeSpritePriority('', 3);",
       [](ZGLSprite*) {}},
  };
  for (const Case& row : cases) {
    // A new machine for each row, as in the first table test. Both trees are built after SetUp and
    // destroyed with their sprites at the end of the pass.
    TearDown();
    SetUp();
    WidgetTree scripted;
    WidgetTree direct;
    SetSpriteGlobal(u"s", &scripted.root);
    const std::string outcome = Run(row.script);
    row.engine(&direct.root);
    EXPECT_EQ(outcome.rfind('!', 0), std::string::npos) << row.script << " -> " << outcome;
    EXPECT_EQ(scripted.Text(), direct.Text()) << row.script;
  }
}

TEST_F(PLSpriteClassTest, WidgetGettersReadTheEngine) {
  WidgetTree tree;
  ZGLSprite* bar = tree.root.FindChildByPath(u"bar");
  // Range, page size and position get three different values, so a getter that read the wrong one
  // would be noticed.
  bar->SetScrollRange(90, 0);
  bar->SetScrollPageSize(9, 0);
  bar->SetScrollPos(30, 0);
  ZGLSprite* btn = tree.root.FindChildByPath(u"btn");
  btn->SetText(u"Press");
  btn->CheckButton(true);
  tree.root.SetSpriteTransparency(u"box", 200);
  SetSpriteGlobal(u"s", &tree.root);
  // Spells a boolean the way a script's string concatenation does.
  auto truth = [](bool value) { return std::string(value ? "true" : "false"); };
  // Read back from the engine, not written out, so the test checks that scripts see the same
  // values without fixing what the engine makes of them. The order of the parts has to match the
  // script below.
  const std::string expected =
      std::to_string(bar->GetScrollPos(0)) + "," + std::to_string(bar->GetScrollRange(0)) + "," +
      std::to_string(bar->GetScrollPageSize(0)) + "," + PalimorTest::U8(btn->GetText().GetString()) +
      truth(btn->IsButtonChecked()) + truth(btn->IsEnabled()) + "," + std::to_string(tree.root.GetSpriteTransparency(u"box")) +
      truth(tree.root.IsSpriteVisible(u"box\\inner")) + std::to_string(tree.root.GetSpritePriority(u"btn")) +
      truth(tree.root.IsSpriteButtonChecked(u"btn")) + truth(tree.root.IsSpriteEnabled(u"bar"));
  EXPECT_EQ(Run("var b = s.getItemAs('bar'); var k = s.getItemAs('btn');"
                "result = '' + s.getSpriteScrollPos('bar') + ',' + s.getSpriteScrollRange('bar') + ','"
                " + s.getSpriteScrollPageSize('bar') + ',' + s.getSpriteText('btn') + k.isButtonChecked()"
                " + k.isEnabled() + ',' + s.getSpriteTransparency('box') + s.isSpriteVisible('box\\\\inner')"
                " + s.getSpritePriority('btn') + s.isSpriteButtonChecked('btn') + s.isSpriteEnabled('bar');"),
            expected);
  // The root is a plain sprite without an image, so its image width is 0 and the three last
  // queries are false. A path that names nothing gives null for a rectangle.
  EXPECT_EQ(Run("result = '' + s.getItemAs('bar').getScrollPos() + s.getSpriteRectangle('nothing') + s.getText()"
                " + s.isEnabled() + s.isButtonChecked() + s.getImageSize().w + s.isBuffered() + s.isAction()"
                " + s.hasKeyFocus();",
                false),
            std::to_string(bar->GetScrollPos(0)) + "null" + PalimorTest::U8(tree.root.GetText().GetString()) +
                truth(tree.root.IsEnabled()) + truth(tree.root.IsButtonChecked()) + "0falsefalsefalse");
  // setEnable without its flag disables.
  ASSERT_TRUE(btn->IsEnabled());
  Palimor::PLObject* self = Palimor::PLSpriteClass::NewBorrowedSprite(context, btn);
  CallDirectly(u"Sprite", u"setEnable", self, {});
  context->ReleaseObject(self);
  EXPECT_FALSE(btn->IsEnabled());
}

// Commands nested far deeper than any document should be are refused by the
// parser, not followed down the stack.
TEST_F(PLSpriteClassTest, InvokeCommandsSurvivesDeepNesting) {
  ZGLSprite sprite;
  SetSpriteGlobal(u"s", &sprite);
  // Taken from the cap itself, so the input stays too deep if the cap is changed.
  const unsigned depth = SSystem::kMaxXMLNestingDepth * 5;
  // Besides the deep nesting, an empty string and a tag cut off in the middle are passed. None of
  // the three may raise, and the sprite's UI flags must still be 0 afterwards.
  EXPECT_EQ(Run("var x = ''; for (var i = 0; i < " + std::to_string(depth) + "; i++) { x += '<a>'; }"
                "s.invokeCommands(x); s.invokeCommands(''); s.invokeCommands('<basic_flag'); result = s.getUIFlag();"),
            "0");
}

// Pausing and restarting through a script holds and resumes the actions as
// the engine calls do: a script-driven sprite and a directly driven one stay
// in step frame by frame, and a paused sprite stays behind one never paused.
// The engine's pause flag is the flag that makes an action's delay count, so
// the actions here carry a delay that only a paused action waits out.
TEST_F(PLSpriteClassTest, PauseAndRestartActionsMatchTheEngineCalls) {
  ZGLSprite scripted;
  ZGLSprite direct;
  ZGLSprite running;
  const ZorvikGL::ZGLDoublePoint target = {300.0, 150.0};
  for (ZGLSprite* sprite : {&scripted, &direct, &running}) {
    ZGLSprite::Action* action = sprite->SetActionLinearTo(1000, 90, &target, nullptr, 1.0, 1.0);
    ASSERT_NE(nullptr, action);
    // The frames run during the pause, 300 and then 100, add up to exactly this delay, so the
    // paused sprites hold still throughout. A longer pause in this test would need a longer delay.
    action->m_msecDelay = 400;
  }
  SetSpriteGlobal(u"s", &scripted);
  // All three sprites get the same time steps, so only pausing can set them apart.
  const auto frames = [&](uint32_t msec) {
    for (ZGLSprite* sprite : {&scripted, &direct, &running}) {
      sprite->FrameUpdate(msec);
    }
  };
  frames(200);
  ASSERT_EQ(Run("s.pauseAllAction(); result = 1;"), "1");
  // One engine call with a flag stands behind the two script methods: true for pausing, false for
  // restarting.
  direct.PauseAllActions(true);
  frames(300);
  EXPECT_EQ(StateOf(&direct), StateOf(&scripted));
  // Makes sure that pausing had an effect at all; the equality above would also hold if neither
  // sprite had been paused.
  EXPECT_NE(StateOf(&running), StateOf(&scripted));
  // Taken while paused, to show that neither the second pause nor the next 100 msec of frames
  // moves the sprite.
  const std::string held = StateOf(&scripted);
  // Pausing twice changes nothing more.
  EXPECT_EQ(Run("s.pauseAllAction(); result = 2;", false), "2");
  frames(100);
  EXPECT_EQ(held, StateOf(&scripted));
  ASSERT_EQ(Run("s.restartAllAction(); result = 3;", false), "3");
  direct.PauseAllActions(false);
  // Compared after each step, so a difference along the way is caught and not only one in the
  // final position. The steps add 1350 msec, after which the scripted action is over and its
  // sprite stands where the one never paused does.
  for (uint32_t msec : {100u, 250u, 1000u}) {
    frames(msec);
    EXPECT_EQ(StateOf(&direct), StateOf(&scripted)) << msec;
  }
  EXPECT_FALSE(scripted.IsAction());
  EXPECT_EQ(StateOf(&running), StateOf(&scripted));
  // A sprite without actions takes both calls without effect.
  EXPECT_EQ(Run("s.pauseAllAction(); s.restartAllAction(); result = '' + s.isAction();", false), "false");
}

// Sprites found in the tree come back as objects of the class their engine
// kind's type name names, looked up at each call: the rectangle and text
// sprites keep the base's name, a button names "ButtonSprite", which is a
// class only once a script defines one.
TEST_F(PLSpriteClassTest, BorrowedSpritesTakeTheClassTheirKindNames) {
  struct Case {
    const char* kind;
    // A plain function pointer, to which lambdas without captures convert. Those creating a
    // derived kind state the return type, since they would otherwise return a pointer to that kind
    // and not convert.
    ZGLSprite* (*make)();
    const char* script;  // run before the child is fetched
    const char* expected;
  };
  const Case cases[] = {
      {"plain", [] { return new ZGLSprite; }, "", "Sprite"},
      {"rectangle", []() -> ZGLSprite* { return new ZorvikGL::ZGLSpriteRectangle; }, "", "Sprite"},
      {"text", []() -> ZGLSprite* { return new ZorvikGL::ZGLSpriteText; }, "", "Sprite"},
      // Kinds with a class of their own take it.
      {"button", []() -> ZGLSprite* { return new ZorvikGL::ZGLSpriteButton; }, "", "ButtonSprite"},
      {"message", []() -> ZGLSprite* { return new ZorvikGL::ZGLSpriteMessage; }, "", "MessageSprite"},
  };
  for (const Case& row : cases) {
    TearDown();
    SetUp();
    ZGLSprite parent;
    ZGLSprite* child = row.make();
    // The parent does not own the child, so the test deletes it at the end of the pass, while the
    // parent is still alive.
    parent.AddChild(child);
    SetSpriteGlobal(u"p", &parent);
    ASSERT_EQ(Run(std::string(row.script) + "var c = p.getChildAt(0);"
                  "result = '' + (c instanceof Sprite) + c.getChildCount() + (c.getParent() != null);"),
              "true0true")
        << row.kind;
    // GetMember hands out a reference that is released below. The target is reached through this
    // value, so its last use comes before that release.
    Palimor::PLObject* value = machine->GetMember(context, u"c");
    // The global may hold a pointer to the object, and the class name is wanted from the object
    // itself.
    Palimor::PLObject* target = value != nullptr ? value->Dereference() : nullptr;
    ASSERT_NE(nullptr, target) << row.kind;
    EXPECT_EQ(row.expected, PalimorTest::U8(target->GetClass()->GetName())) << row.kind << " " << row.script;
    // The wrapper must lead back to the very sprite that was added, whatever class it has been
    // given.
    EXPECT_EQ(child, Palimor::PLSpriteClass::GetSpriteArg(value)) << row.kind;
    context->ReleaseObject(value);
    delete child;
  }
}

}  // namespace SpriteClassTest
