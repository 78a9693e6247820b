// The companions a script gives a sprite: SpriteAction curves against the
// engine's own action, addAction's ownership, animation and buffer members,
// and SpriteTimer, SpriteMouseListener and SpriteKeyListener objects called
// by the engine sprite's frame update and input dispatch.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "common/palimor/classes/pl_sprite_class.h"
#include "common/palimor/classes/pl_sprite_handler_context.h"
#include "common/palimor/classes/pl_sprite_key_listener_class.h"
#include "common/palimor/classes/pl_sprite_mouse_listener_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/system/s_initialize.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_action.h"
#include "common/zorvikglx/sprite/zglx_sprite_animator.h"
#include "common/zorvikglx/sprite/zglx_sprite_key_listener.h"
#include "common/zorvikglx/sprite/zglx_sprite_mouse_listener.h"
#include "pl_script_support.h"

namespace SpriteCompanionsTest {

using ZorvikGL::ZGLSprite;
using ZorvikGL::ZGLSpriteAction;

class PLSpriteCompanionsTest : public PalimorTest::ScriptTest {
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
  void SetSpriteGlobal(const char16_t* global, ZGLSprite* sprite) {
    context->ReleaseObject(
        machine->CreateMember(context, global, Palimor::PLSpriteClass::NewBorrowedSprite(context, sprite)));
  }
  // The engine object of a script global.
  SSystem::SObject* EngineOf(const char16_t* global) {
    Palimor::PLObject* value = machine->GetMember(context, global);
    SSystem::SObject* engine = Palimor::GetNativeEngineObject(value);
    context->ReleaseObject(value);
    return engine;
  }
};

// The curve points of an action, as one text.
std::string CurvesOf(const ZGLSpriteAction& action) {
  std::string text = std::to_string(action.m_flagsSet) + "/" + std::to_string(action.m_flagsAdd) + ":";
  for (unsigned i = 0; i < action.m_curveMove.GetLength(); ++i) {
    const auto& p = action.m_curveMove[i];
    text += "m" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + ";";
  }
  for (const auto* points : {&action.m_curveCenter, &action.m_curveZoom}) {
    for (unsigned i = 0; i < points->GetLength(); ++i) {
      text += "p" + std::to_string((*points)[i].x) + "," + std::to_string((*points)[i].y) + ";";
    }
  }
  for (const auto* values : {&action.m_curveAngle, &action.m_curveTransparency, &action.m_curveFilter,
                             &action.m_curveFilter2}) {
    text += "|";
    for (unsigned i = 0; i < values->GetLength(); ++i) {
      text += std::to_string((*values)[i]) + ";";
    }
  }
  return text + "t" + std::to_string(action.m_type) + "d" + std::to_string(action.m_msecDuration) + "w" +
         std::to_string(action.m_msecDelay);
}

TEST_F(PLSpriteCompanionsTest, ActionMethodsBuildTheCurvesTheEngineBuilds) {
  struct Case {
    const char* script;  // on the sprite s (at 0, 0, 5) and the new action a
    const char* curves;  // the expected curves, when not the engine's
  };
  const Case cases[] = {
      // Defaults: the inner points rest on the ends.
      {"a.setMoveTo(s, 100, 50);",
       "7/0:m0.000000,0.000000,5.000000;m0.000000,0.000000,5.000000;m100.000000,50.000000,5.000000;"
       "m100.000000,50.000000,5.000000;||||t0d0w0"},
      {"a.setMoveTo(s, 90, 0, 1, 1);",
       "7/0:m0.000000,0.000000,5.000000;m30.000000,0.000000,5.000000;m60.000000,0.000000,5.000000;"
       "m90.000000,0.000000,5.000000;||||t0d0w0"},
      {"a.setTransparencyTo(s, 256);", "8192/0:||0.000000;85.333333;170.666667;256.000000;||t0d0w0"},
      {"a.setRotationTo(s, 90, 1, 0); a.setActionType(SpriteAction.actionTurn); a.setDuration(500, 20);",
       "4096/0:|0.000000;30.000000;90.000000;90.000000;|||t2d500w20"},
      // A second zoom target replaces the first curve.
      {"a.setZoomTo(s, 5, 5); a.setZoomTo(s, 2, 3, 1, 1);",
       "768/0:p1.000000,1.000000;p1.333333,1.666667;p1.666667,2.333333;p2.000000,3.000000;||||t0d0w0"},
      {"a.setFilterTo(s, 30); a.setFilter2To(s, -3);",
       "49152/0:|||0.000000;10.000000;20.000000;30.000000;|0.000000;-1.000000;-2.000000;-3.000000;t0d0w0"},
      // A null curve empties the move curve and still sets its bits.
      {"a.setMoveTo(s, 1, 1); a.setBezierCurve(null);", "7/0:||||t0d0w0"},
      {"var c = new Vector2D(new ArrayBuffer(24)); var f = new Float32Pointer(c); f[0] = 1; f[1] = 2; f[2] = 3;"
       "f[3] = 4; f[4] = 5; f[5] = 6; a.setCenterCurve(c, true); a.setCenterCurve(c, false);",
       "48/48:p1.000000,2.000000;p3.000000,4.000000;p5.000000,6.000000;||||t0d0w0"},
      // Seven values, and three (which the engine treats as no curve).
      {"var v = new Float32Pointer(new ArrayBuffer(28)); for (var i = 0; i < 7; ++i) v[i] = i;"
       "a.setAngleCurve(v); var w = new Float32Pointer(new ArrayBuffer(12)); a.setFilterParamCurve(w, true);",
       "4096/16384:|0.000000;1.000000;2.000000;3.000000;4.000000;5.000000;6.000000;||0.000000;0.000000;0.000000;|"
       "t0d0w0"},
  };
  for (const Case& row : cases) {
    TearDown();
    SetUp();
    ZGLSprite sprite;
    sprite.SetPosition(0, 0);
    ZGLSprite::Parameter block = sprite.GetParameter();
    block.vDst.z = 5;
    sprite.SetParameter(block);
    SetSpriteGlobal(u"s", &sprite);
    const std::string outcome = Run(std::string("var a = new SpriteAction();") + row.script + "result = 1;");
    ASSERT_EQ("1", outcome) << row.script;
    auto* action = vkl_cast<ZGLSpriteAction>(EngineOf(u"a"));
    ASSERT_NE(nullptr, action) << row.script;
    EXPECT_EQ(row.curves, CurvesOf(*action)) << row.script;
  }
}

TEST_F(PLSpriteCompanionsTest, ActionFailuresRaiseTheirTexts) {
  const Row rows[] = {
      {"var a = new SpriteAction(); a.setMoveTo(null, 1, 2);", "!SpriteAction.setMoveTo の引数が null です"},
      {"var a = new SpriteAction(); a.setFilter2To(null, 1);", "!SpriteAction.setFilter2To の引数が null です"},
      {"var a = new SpriteAction(); a.setTransparencyTo(null, 1);",
       "!SpriteAction.setTransparencyTo の引数が null です"},
      {"var a = new SpriteAction(); var s = new Sprite(); a.setRotationTo(s, 1); var d = new Sprite(); a.setZoomTo(d, 1, 1);"
       "d.setPosition(1, 1); result = 'ok';", "ok"},
  };
  RunRows(rows, std::size(rows));
}

// The sprite's action moves it as the engine's own action with the same
// curves does, at fixed times.
TEST_F(PLSpriteCompanionsTest, ScriptActionsMoveTheSpriteAsEngineActionsDo) {
  ZGLSprite scripted;
  ZGLSprite direct;
  SetSpriteGlobal(u"s", &scripted);
  ASSERT_EQ(Run("var a = new SpriteAction(); a.setMoveTo(s, 300, -60, 1, 0.5); a.setTransparencyTo(s, 200);"
                "a.setDuration(1000, 100); s.addAction(a); result = '' + s.isAction();"),
            "true");
  auto* action = new ZGLSpriteAction;
  action->SetMoveTo(&direct, 1, 0.5, 300, -60);
  action->SetTransparencyTo(&direct, 200);
  action->m_msecDuration = 1000;
  action->m_msecDelay = 100;
  direct.AddAction(action);
  for (uint32_t msec : {50u, 100u, 250u, 400u, 300u}) {
    scripted.FrameUpdate(msec);
    direct.FrameUpdate(msec);
    EXPECT_EQ(scripted.GetParameter().vDst.x, direct.GetParameter().vDst.x) << msec;
    EXPECT_EQ(scripted.GetParameter().vDst.y, direct.GetParameter().vDst.y) << msec;
    EXPECT_EQ(scripted.GetParameter().nTransparency, direct.GetParameter().nTransparency) << msec;
  }
  EXPECT_FALSE(scripted.IsAction());
  EXPECT_EQ(300.0, scripted.GetParameter().vDst.x);
}

// addAction hands an owned action over once: the script object then refers
// to it weakly, a second addAction (here or on another sprite) and one with
// setActionLinearTo's result (which a sprite owns already) change nothing.
TEST_F(PLSpriteCompanionsTest, AddActionGivesAnActionOneOwner) {
  ZGLSprite first;
  ZGLSprite second;
  SetSpriteGlobal(u"s", &first);
  SetSpriteGlobal(u"t", &second);
  ASSERT_EQ(Run("var a = new SpriteAction(); a.setDuration(1000); var b = a; s.addAction(a); s.addAction(a);"
                "t.addAction(b); var l = s.setActionLinearTo(500, 100); t.addAction(l); s.addAction(l);"
                "a.setActionType(SpriteAction.actionLoop); result = '' + t.isAction();"),
            "false");
  EXPECT_EQ(2u, first.GetActionCount());
  EXPECT_EQ(0u, second.GetActionCount());
  auto* added = vkl_cast<ZGLSpriteAction>(EngineOf(u"a"));
  ASSERT_NE(nullptr, added);
  EXPECT_EQ(ZGLSprite::Action::typeLoop, added->m_type);
  // The sprite lets go of its actions: the script objects fail their checks.
  first.FlushAction();
  EXPECT_EQ(nullptr, EngineOf(u"a"));
  EXPECT_EQ(Run("a.setDuration(5); result = 1;", false), "!this が SpriteAction ではありません");
  EXPECT_EQ(Run("t.addAction(a); t.addAction(null); result = '' + t.isAction();", false),
            "false");
}

TEST_F(PLSpriteCompanionsTest, SetActionLinearToTargetsWhatItIsGiven) {
  ZGLSprite scripted;
  ZGLSprite direct;
  SetSpriteGlobal(u"s", &scripted);
  ASSERT_EQ(Run("var z = new Vector2D(); z.x = 2; z.y = 0.5; var l = s.setActionLinearTo(400, 128, null, z, 1, 1);"
                "result = '' + (l != null) + s.isAction();"),
            "truetrue");
  const ZorvikGL::ZGLDoublePoint zoom = {2, 0.5};
  direct.SetActionLinearTo(400, 128, nullptr, &zoom, 1, 1);
  for (uint32_t msec : {100u, 100u, 300u}) {
    scripted.FrameUpdate(msec);
    direct.FrameUpdate(msec);
    EXPECT_EQ(scripted.GetParameter().vZoom.x, direct.GetParameter().vZoom.x);
    EXPECT_EQ(scripted.GetParameter().vDst.x, direct.GetParameter().vDst.x);
    EXPECT_EQ(scripted.GetParameter().nTransparency, direct.GetParameter().nTransparency);
  }
  EXPECT_EQ(2.0, scripted.GetParameter().vZoom.x);
}

TEST_F(PLSpriteCompanionsTest, AnimationAndBufferMembersWithoutAnimation) {
  ZGLSprite sprite;
  SetSpriteGlobal(u"s", &sprite);
  EXPECT_EQ(Run("s.setLoopAnimation(3); s.beginAnimation(); result = 1;"), "1");
  EXPECT_EQ(nullptr, sprite.GetImager());
  // An animator (without frames here): the loop settings alone, then a
  // restart with every value, then the defaults.
  ASSERT_EQ(Run("s.attachAnimation(null); s.beginAnimation(2, 1, 3, 4, 500); s.setLoopAnimation(5, 6); result = 1;",
                false),
            "1");
  auto* animator = vkl_cast<ZorvikGL::ZGLSpriteAnimator>(sprite.GetImager());
  ASSERT_NE(nullptr, animator);
  const auto settings = [animator] {
    return std::to_string(animator->m_nLoopCount) + "," + std::to_string(animator->m_nLoopStart) + "," +
           std::to_string(animator->m_nLoopEnd) + "," + std::to_string(animator->m_nPosition) + "," +
           std::to_string(animator->m_msecPass) + "," + std::to_string(animator->m_msecAccumulated);
  };
  EXPECT_EQ("5,6,0,4,500,0", settings());
  animator->m_msecAccumulated = 70;
  ASSERT_EQ(Run("s.beginAnimation(); result = 1;", false), "1");
  EXPECT_EQ("-1,0,0,0,0,0", settings());
  EXPECT_EQ(Run("result = '' + s.loadImage('/nonexistent/x.png') + s.isBuffered();", false), "falsefalse");
  EXPECT_EQ(Run("s.setSpriteImage('a', 'b'); result = '' + s.createBuffer(16, 8) + s.isBuffered() + s.getImageSize().w;"
                "s.releaseBuffer(); result = result + s.isBuffered();",
                false),
            "truetrue16false");
}

TEST_F(PLSpriteCompanionsTest, FreezeAndDefrostCountWithoutBalance) {
  ZGLSprite sprite;
  SetSpriteGlobal(u"s", &sprite);
  ASSERT_EQ(Run("s.freezeFrameUpdate(); s.freezeFrameUpdate(); s.defrostFrameUpdate(); result = 1;"), "1");
  EXPECT_EQ(1, sprite.GetFreezeCount());
  ASSERT_EQ(Run("s.defrostFrameUpdate(); s.defrostFrameUpdate(); result = 2;", false), "2");
  EXPECT_EQ(-1, sprite.GetFreezeCount());
}

// --- timers and listeners driven by the engine sprite

TEST_F(PLSpriteCompanionsTest, TimersTickUntilTheyAnswerTrue) {
  ZGLSprite first;
  ZGLSprite second;
  SetSpriteGlobal(u"s", &first);
  SetSpriteGlobal(u"t", &second);
  ASSERT_EQ(Run("var ticks = ''; class T extends SpriteTimer { var n = 0;"
                "  function onTimer(Sprite sprite, int msec) { n = n + 1; ticks = ticks + sprite.getID() + msec + ';';"
                "    return n == 3; } }"
                "class Quiet extends SpriteTimer { }"
                "class Throwing extends SpriteTimer { function onTimer(Sprite sprite, int msec) { throw 'x'; } }"
                "s.setID('s'); t.setID('t'); var timer = new T(); s.addTimer(timer); s.addTimer(timer);"
                "t.addTimer(timer); var q = new Quiet(); s.addTimer(q); var th = new Throwing(); s.addTimer(th);"
                "s.addTimer(null); s.removeTimer(new T()); result = 1;"),
            "1");
  EXPECT_EQ(3u, first.GetTimers().GetLength());
  first.FrameUpdate(16);
  second.FrameUpdate(20);
  EXPECT_EQ(3u, first.GetTimers().GetLength());
  // The third call answers true: off the first sprite, still on the second.
  first.FrameUpdate(17);
  EXPECT_EQ(Run("result = ticks;", false), "s16;t20;s17;");
  EXPECT_EQ(2u, first.GetTimers().GetLength());
  EXPECT_EQ(1u, second.GetTimers().GetLength());
  // Dropped by the script: the sprites forget it without a remove.
  EXPECT_EQ(Run("timer = null; q = null; s.removeTimer(th); result = 2;", false), "2");
  second.FrameUpdate(5);
  first.FrameUpdate(5);
  EXPECT_EQ(0u, first.GetTimers().GetLength());
  EXPECT_EQ(0u, second.GetTimers().GetLength());
  EXPECT_EQ(Run("result = ticks;", false), "s16;t20;s17;");
}

// A handler that lets its own timer go (and detaches it) during its call.
TEST_F(PLSpriteCompanionsTest, ATimerDroppedDuringItsOwnCallIsSafe) {
  ZGLSprite sprite;
  SetSpriteGlobal(u"s", &sprite);
  ASSERT_EQ(Run("var calls = 0; var keep; class T extends SpriteTimer {"
                "  function onTimer(Sprite sprite, int msec) { calls = calls + 1; sprite.removeTimer(keep);"
                "    keep = null; return false; } }"
                "keep = new T(); s.addTimer(keep); result = 1;"),
            "1");
  sprite.FrameUpdate(10);
  sprite.FrameUpdate(10);
  EXPECT_EQ(0u, sprite.GetTimers().GetLength());
  EXPECT_EQ(Run("result = calls;", false), "1");
}

// The pointer states, the queries and the handlers through the engine's
// dispatch of one sprite.
TEST_F(PLSpriteCompanionsTest, MouseListenerKeepsPointersAndRunsHandlers) {
  ZGLSprite sprite;
  SetSpriteGlobal(u"s", &sprite);
  ASSERT_EQ(Run("var log = ''; class L extends SpriteMouseListener {"
                "  function onMouseMove(Sprite sprite, double x, double y, long flags) {"
                "    log = log + 'm' + x + ',' + y + ',' + SpriteMouseListener.getMouseID(flags) + ';'; return false; }"
                "  function onLButtonDown(Sprite sprite, double x, double y, long flags) {"
                "    log = log + 'd' + x + ',' + y + ';'; return true; }"
                "  function onMouseWheel(Sprite sprite, int delta, double x, double y, long flags) {"
                "    log = log + 'w' + delta + ';'; return true; }"
                "  function onMouseLeave(Sprite sprite, long flags) { log = log + 'l' + flags + ';'; } }"
                "var l = new L(); s.attachMouseListener(l); result = l.getPointerCount();"),
            "0");
  EXPECT_FALSE(sprite.OnMouseMove(10, 20, 3, 0));
  EXPECT_TRUE(sprite.OnButtonDown(11, 21, 3, 0));
  EXPECT_FALSE(sprite.OnMouseMove(5, 6, 7, 0));
  EXPECT_TRUE(sprite.OnMouseWheel(-120, 5, 6, 7, 0));
  // The right button has no handler of its own: false, and on to the sprite.
  EXPECT_FALSE(sprite.OnButtonDown(5, 6, 7 | ZGLSprite::pointerRightButton, 0));
  // Marked for no listener: nothing reaches the handler.
  EXPECT_FALSE(sprite.OnMouseMove(1, 1, 3 | ZGLSprite::pointerSkipListener, 0));
  EXPECT_EQ(Run("result = log + l.getPointerCount() + l.findMouseIndexById(7) + l.findMouseIndexById(9)"
                "+ l.isLButtonDownAt(0) + l.isLButtonDownAt(1) + l.isRButtonDownAt(1) + l.isLButtonDownAt(-1)"
                "+ (l.getMousePointAt(-1) == null) + l.getMousePointAt(1).x + l.enumerateLDownPoints().x;",
                false),
            "m10.,20.,3;d11.,21.;m5.,6.,7;w-120;21-1truefalsetruefalsetrue5.11.");
  sprite.OnMouseLeave(3, 0);
  EXPECT_EQ(Run("result = log + l.getPointerCount() + l.findMouseIndexById(3);", false),
            "m10.,20.,3;d11.,21.;m5.,6.,7;w-120;l3;1-1");
}

// The listener writes its x, y and flags values in place for the next
// event only while no script holds them: handlers that keep the values
// they were handed (in an array or a global, through untyped and typed
// parameters) keep values that later events do not change.
TEST_F(PLSpriteCompanionsTest, MouseHandlerArgumentsKeptByAScriptStayAsTheyWere) {
  ZGLSprite sprite;
  SetSpriteGlobal(u"s", &sprite);
  ASSERT_EQ(Run("var kept = []; var firstX; var firstFlags; class L extends SpriteMouseListener {"
                "  function onMouseMove(sprite, x, y, flags) { kept.push(x); kept.push(flags);"
                "    if (firstX == null) { firstX = x; firstFlags = flags; } return false; }"
                "  function onLButtonDown(Sprite sprite, double x, double y, long flags) {"
                "    kept.push(y); return false; }"
                "  function onMouseWheel(Sprite sprite, int delta, double x, double y, long flags) {"
                "    kept.push(delta); kept.push(y); return false; } }"
                "var l = new L(); s.attachMouseListener(l); result = 0;"),
            "0");
  for (int i = 1; i <= 3; ++i) {
    EXPECT_FALSE(sprite.OnMouseMove(i, 10 * i, i + 4, 0));
  }
  EXPECT_FALSE(sprite.OnButtonDown(7, 8, 3, 0));
  EXPECT_FALSE(sprite.OnMouseWheel(-120, 5, 6, 7, 0));
  EXPECT_FALSE(sprite.OnMouseWheel(120, 50, 60, 7, 0));
  EXPECT_EQ(Run("var t = ''; var i = 0; while (i < kept.length()) { t = t + kept[i] + ','; i = i + 1; }"
                "result = t + firstX + ',' + firstFlags;",
                false),
            "1.,5,2.,6,3.,7,8.,-120,6.,120,60.,1.,5");
}

TEST_F(PLSpriteCompanionsTest, MouseListenerReplacementDetachAndDrop) {
  ZGLSprite sprite;
  SetSpriteGlobal(u"s", &sprite);
  ASSERT_EQ(Run("var log = ''; class L extends SpriteMouseListener { var name;"
                "  function onLButtonDown(Sprite sprite, double x, double y, long flags) {"
                "    log = log + name; return true; } }"
                "var a = new L(); a.name = 'a'; var b = new L(); b.name = 'b';"
                "s.attachMouseListener(a); s.attachMouseListener(b); s.detachMouseListener(a); result = 1;"),
            "1");
  EXPECT_TRUE(sprite.OnButtonDown(1, 1, 0, 0));
  EXPECT_EQ(Run("s.detachMouseListener(b); result = log;", false), "b");
  EXPECT_FALSE(sprite.OnButtonDown(1, 1, 0, 0));
  EXPECT_EQ(Run("s.attachMouseListener(a); s.attachMouseListener(null); a = null; result = log;",
                false),
            "b");
  EXPECT_EQ(nullptr, sprite.GetMouseListener());
  EXPECT_FALSE(sprite.OnButtonDown(1, 1, 0, 0));
  EXPECT_EQ(Run("result = log;", false), "b");
}

// A button handler that lets its listener go: the after-handler of the
// same event is not called on the freed listener.
TEST_F(PLSpriteCompanionsTest, AMouseListenerDroppedDuringItsOwnCallIsSafe) {
  ZGLSprite sprite;
  SetSpriteGlobal(u"s", &sprite);
  ASSERT_EQ(Run("var log = ''; var keep; class L extends SpriteMouseListener {"
                "  function onLButtonUp(Sprite sprite, double x, double y, long flags) {"
                "    log = log + 'u'; sprite.detachMouseListener(keep); keep = null; return false; }"
                "  function afterLButtonUp(Sprite sprite, double x, double y, long flags) {"
                "    log = log + 'a'; return true; } }"
                "keep = new L(); s.attachMouseListener(keep); result = 1;"),
            "1");
  EXPECT_FALSE(sprite.OnButtonUp(1, 2, 0, 0));
  EXPECT_EQ(Run("result = log;", false), "u");
}

TEST_F(PLSpriteCompanionsTest, KeyListenerHandlersAndCommands) {
  ZGLSprite parent;
  ZGLSprite child;
  parent.AddChild(&child);
  child.SetID(u"A");
  SetSpriteGlobal(u"s", &parent);
  ASSERT_EQ(Run("var log = ''; class K extends SpriteKeyListener {"
                "  function onKeyDown(Sprite sprite, long key, long flags) { log = log + 'k' + key + ',' + flags + ';';"
                "    return key == 0x41; }"
                "  function onChar(Sprite sprite, char c) { log = log + 'c' + (0 + c) + ';'; return true; }"
                "  function onCommand(Sprite sprite, String cmd, long p, long c, int pr, boolean o) {"
                "    log = log + cmd + ',' + p + ',' + c + ',' + pr + ',' + o + ';'; return true; }"
                "  function onStartComposition(Sprite sprite, SpriteKeyListener.StartComposition f) {"
                "    f.nFlags = 1; f.ptStart.x = 10; f.ptStart.y = 20; f.rctArea.w = 7; return false; }"
                "  function onCompositionString(Sprite sprite, SpriteKeyListener.CompositionString c) {"
                "    log = log + c.strComposition + ';'; throw 'x'; } }"
                "var k = new K(); s.attachKeyListener(k); result = 1;"),
            "1");
  EXPECT_TRUE(parent.OnKeyDown(0x41, 2));
  EXPECT_FALSE(parent.OnKeyDown(0x42, 0));
  EXPECT_TRUE(parent.OnChar(0xFF21));
  EXPECT_FALSE(parent.OnKeyUp(0x41, 0));
  child.BubbleCommand(u"go", 5, 6, -5, true);
  ZorvikGL::ZGLInputStartComposition form = {};
  EXPECT_FALSE(parent.OnStartComposition(&form));
  EXPECT_EQ(1u, form.nFlags);
  EXPECT_EQ(10, form.ptStart.x);
  EXPECT_EQ(20, form.ptStart.y);
  EXPECT_EQ(7, form.rctArea.w);
  const SSystem::SString text(u"かな");
  EXPECT_FALSE(parent.OnCompositionString(&text));
  EXPECT_EQ(Run("result = log;", false), "k65,2;k66,0;c65313;A\\go,5,6,-5,true;かな;");
  EXPECT_EQ(Run("s.detachKeyListener(new K()); s.detachKeyListener(k); result = 1;", false), "1");
  EXPECT_EQ(nullptr, parent.GetKeyListener());
}

}  // namespace SpriteCompanionsTest

namespace SpriteCompanionsTest {

// Busy for the given time: the spin keeps the lock held for that long
// whatever the build's pace.
void SpinFor(std::chrono::microseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
  }
}

// The engine thread holds the sprite lock through the frame update; a
// timer handler there that waits for another thread's change of the same
// sprite completes, because the handler runs with the lock let go of.
TEST_F(PLSpriteCompanionsTest, AHandlerWaitingForAnotherThreadsChangeOfItsSpriteCompletes) {
  ZGLSprite sprite;
  SetSpriteGlobal(u"s", &sprite);
  ASSERT_EQ(Run("var seen = false; class T extends SpriteTimer {"
                "  function onTimer(Sprite sprite, int msec) { sprite.setTransparency(1);"
                "    for (var i = 0; i < 5000 && !seen; ++i) { seen = sprite.getPosition().x == 7; Thread.sleep(1); }"
                "    return seen; } }"
                "var timer = new T(); s.addTimer(timer); result = 1;"),
            "1");
  std::thread engine([&sprite] {
    ASSERT_EQ(0, sprite.Lock(SSystem::WAIT_INFINITE));
    sprite.FrameUpdate(16);
    sprite.Unlock();
  });
  // Waits (boundedly) until the handler runs, reading under the lock.
  bool started = false;
  for (int i = 0; i < 1000 && !started; ++i) {
    if (sprite.Lock(10) == 0) {
      started = sprite.GetParameter().nTransparency == 1;
      sprite.Unlock();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(started);
  sprite.SetPosition(7, 7);
  engine.join();
  EXPECT_EQ(0u, sprite.GetTimers().GetLength());
  EXPECT_EQ(Run("result = seen;", false), "true");
}

// Another thread changes the sprite's place in two steps under one hold of
// the sprite lock, (k, 0) and then (k, k): a script reading the place and the
// centre sees only whole changes, never the first step alone. The engine
// thread leaves the lock free between its holds, as a frame loop does between
// frames, so reads land both inside holds and between them; a loop retaking
// the lock at once could starve the script under a slow build, as the lock
// makes no promise of order.
TEST_F(PLSpriteCompanionsTest, ParameterReadsSeeOnlyWholeChangesOfAnotherThread) {
  ZGLSprite sprite;
  SetSpriteGlobal(u"s", &sprite);
  ASSERT_EQ(Run("function countTorn() { var torn = 0; for (var i = 0; i < 500; ++i) { var p = s.getPosition();"
                " var c = s.getCenterPosition(); if (p.x != p.y || c.x != c.y) ++torn; } return torn; } result = 0;"),
            "0");
  constexpr auto kHalfRound = std::chrono::microseconds(20);
  for (int repeat = 0; repeat < 20; ++repeat) {
    std::atomic<bool> done{false};
    std::thread engine([&sprite, &done, kHalfRound] {
      for (int k = 1; !done.load(); ++k) {
        ASSERT_EQ(0, sprite.Lock(SSystem::WAIT_INFINITE));
        sprite.SetPosition(k, 0);
        sprite.SetCenterPosition(k, 0);
        SpinFor(kHalfRound);
        sprite.SetPosition(k, k);
        sprite.SetCenterPosition(k, k);
        sprite.Unlock();
        std::this_thread::sleep_for(kHalfRound);
      }
    });
    const std::string torn = Run("result = countTorn();", false);
    done = true;
    engine.join();
    ASSERT_EQ(torn, "0") << "repeat " << repeat;
  }
}

// A script keeps changing actions it handed to a sprite while the engine
// thread advances them under the sprite lock and deletes each as it ends:
// the changes wait for the lock, and one on an ended action raises the
// this-check instead of writing freed memory.
TEST_F(PLSpriteCompanionsTest, ChangesOfAnAddedActionRaceNoFrameUpdate) {
  ZGLSprite sprite;
  SetSpriteGlobal(u"s", &sprite);
  std::atomic<bool> done{false};
  std::thread engine([&sprite, &done] {
    while (!done.load()) {
      ASSERT_EQ(0, sprite.Lock(SSystem::WAIT_INFINITE));
      sprite.FrameUpdate(1);
      sprite.Unlock();
    }
  });
  const std::string outcome =
      Run("var ended = 0; var curve = new Vector2D(new ArrayBuffer(32));"
          "for (var i = 0; i < 300; ++i) {"
          "  var a = new SpriteAction(); a.setDuration(2); a.setMoveTo(s, 10, 10); s.addAction(a);"
          "  var l = s.setActionLinearTo(3, 10);"
          "  try { for (var j = 0; j < 100; ++j) {"
          "    a.setDuration(2, 0); a.setBezierCurve(curve); a.setTransparencyTo(s, j); l.setDuration(3); } }"
          "  catch (e) { ++ended; } }"
          "result = ended > 0;");
  done.store(true);
  engine.join();
  EXPECT_EQ("true", outcome);
}

}  // namespace SpriteCompanionsTest

namespace SpriteCompanionsTest {

// The handler of an event is looked up anew whenever a class changed since
// the last event: a handler replaced, removed or given its first script
// body between two events is what the next event runs (a removed one freed
// with its table entry is never called).
TEST_F(PLSpriteCompanionsTest, HandlerChangesAreSeenAtTheNextEvent) {
  ZGLSprite sprite;
  SetSpriteGlobal(u"s", &sprite);
  ASSERT_EQ(Run("var log = ''; class L extends SpriteMouseListener {"
                "  function onMouseMove(Sprite sprite, double x, double y, long flags) { log = log + 'L'; return true; } }"
                "class M extends SpriteMouseListener {"
                "  function onMouseMove(Sprite sprite, double x, double y, long flags) { log = log + 'M'; return false; } }"
                "class Quiet extends SpriteMouseListener { }"
                "var l = new L(); s.attachMouseListener(l); result = 1;"),
            "1");
  Palimor::PLClass* listenerClass = machine->FindClass(u"L");
  Palimor::PLClass* quietClass = machine->FindClass(u"Quiet");
  Palimor::PLClass* other = machine->FindClass(u"M");
  ASSERT_NE(nullptr, listenerClass);
  ASSERT_NE(nullptr, quietClass);
  ASSERT_NE(nullptr, other);
  auto* replacement = static_cast<Palimor::PLFunctionObject*>(other->FindFunction(u"onMouseMove"));
  ASSERT_NE(nullptr, replacement);
  const auto copyOf = [&](Palimor::PLFunctionObject* function) {
    auto* copy = new Palimor::PLFunctionObject(machine->GetBuiltins().pFunction);
    copy->AddPrototype(new Palimor::PLFunctionPrototype(*function->GetPrototype(0)), true);
    return copy;
  };
  EXPECT_TRUE(sprite.OnMouseMove(1, 1, 0, 0));
  listenerClass->SetFunction(context, u"onMouseMove", copyOf(replacement));
  EXPECT_FALSE(sprite.OnMouseMove(1, 1, 0, 0));
  listenerClass->RemoveFunction(context, u"onMouseMove");
  EXPECT_FALSE(sprite.OnMouseMove(1, 1, 0, 0));
  // A class with only the native default answers false without a call,
  // until it gets a body of its own.
  ASSERT_EQ(Run("var q = new Quiet(); s.attachMouseListener(q); result = 2;", false), "2");
  EXPECT_FALSE(sprite.OnMouseMove(1, 1, 0, 0));
  quietClass->AddFunction(context, u"onMouseMove",
                          new Palimor::PLFunctionPrototype(*replacement->GetPrototype(0)), true);
  EXPECT_FALSE(sprite.OnMouseMove(1, 1, 0, 0));
  EXPECT_EQ(Run("result = log;", false), "LMM");
}

// Each event starts as on a new context, whatever the one before left: an
// exception it threw, locals it set, a member look-up, a return value.
TEST_F(PLSpriteCompanionsTest, EachEventStartsWithNothingLeftByTheLast) {
  ZGLSprite sprite;
  SetSpriteGlobal(u"s", &sprite);
  ASSERT_EQ(Run("var log = ''; class L extends SpriteMouseListener { var n = 0;"
                "  function onMouseMove(Sprite sprite, double x, double y, long flags) {"
                "    var seen; log = log + (seen == null) + ','; seen = x; n = n + 1;"
                "    if (n % 2 == 1) throw 'odd ' + n;"
                "    return sprite.getPosition().x == 0; } }"
                "var l = new L(); s.attachMouseListener(l); result = 1;"),
            "1");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(i % 2 == 1, sprite.OnMouseMove(i, i, 0, 0)) << i;
  }
  EXPECT_EQ(Run("result = log + l.n;", false), "true,true,true,true,4");
}

// A wrapper of the event's sprite that a handler keeps stays its own: the
// next events get wrappers of their own sprites, and the kept one still
// stands for the sprite it was made for. A class defined between two events
// for the sprite's kind is the class of the next event's wrapper.
// A sprite of a kind that no library class stands for.
class KindSprite : public ZGLSprite {
 public:
  const char16_t* GetTypeName() override { return u"KindSprite"; }
};

TEST_F(PLSpriteCompanionsTest, KeptSpriteWrappersAndKindClassesBetweenEvents) {
  ZGLSprite first;
  KindSprite second;
  first.SetID(u"first");
  second.SetID(u"second");
  SetSpriteGlobal(u"s", &first);
  SetSpriteGlobal(u"t", &second);
  ASSERT_EQ(Run("var log = ''; var kept; class L extends SpriteMouseListener {"
                "  function onMouseMove(Sprite sprite, double x, double y, long flags) {"
                "    if (x == 0) kept = sprite;"
                "    log = log + sprite.getID() + '/' + kept.getID() + '/' + (sprite instanceof Sprite) + ';';"
                "    return false; } }"
                "var l = new L(); s.attachMouseListener(l); t.attachMouseListener(l); result = 1;"),
            "1");
  first.OnMouseMove(0, 0, 0, 0);
  second.OnMouseMove(1, 0, 0, 0);
  first.OnMouseMove(1, 0, 0, 0);
  EXPECT_EQ(Run("result = log;", false), "first/first/true;second/first/true;first/first/true;");
  ASSERT_EQ(Run("class KindSprite extends Sprite { } var wasKind = false; class B extends SpriteMouseListener {"
                "  function onMouseMove(Sprite sprite, double x, double y, long flags) {"
                "    wasKind = sprite instanceof KindSprite; return false; } }"
                "var b = new B(); t.attachMouseListener(b); result = 2;",
                false),
            "2");
  second.OnMouseMove(1, 0, 0, 0);
  EXPECT_EQ(Run("result = wasKind;", false), "true");
}

// The overload a handler's call chose is kept for arguments of the same
// kinds only: events of sprites of two classes taking turns each run the
// overload their own sprite's class takes, a handler that takes no event of
// the sprite's class raises (false, nothing run) and the next event runs,
// and a handler's overloads redefined between events are chosen anew.
TEST_F(PLSpriteCompanionsTest, HandlerOverloadsChosenByEachEventsSprite) {
  ZGLSprite plain;
  KindSprite kind;
  SetSpriteGlobal(u"s", &plain);
  SetSpriteGlobal(u"t", &kind);
  ASSERT_EQ(Run("class KindSprite extends Sprite { } var log = ''; class L extends SpriteMouseListener {"
                "  function onMouseMove(KindSprite sprite, double x, double y, long flags) {"
                "    log = log + 'K' + x; return true; }"
                "  function onMouseMove(Sprite sprite, double x, double y, long flags) {"
                "    log = log + 'S' + x; return false; } }"
                "class OnlyKind extends SpriteMouseListener {"
                "  function onMouseMove(KindSprite sprite, double x, double y, long flags) {"
                "    log = log + 'O' + x; return true; } }"
                "var l = new L(); s.attachMouseListener(l); t.attachMouseListener(l); result = 1;"),
            "1");
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(plain.OnMouseMove(i, 0, 0, 0)) << i;
    EXPECT_TRUE(kind.OnMouseMove(i, 0, 0, 0)) << i;
  }
  EXPECT_EQ(Run("result = log;", false), "S0.K0.S1.K1.S2.K2.");
  ASSERT_EQ(Run("log = ''; var o = new OnlyKind(); s.attachMouseListener(o); t.attachMouseListener(o); result = 2;",
                false),
            "2");
  EXPECT_FALSE(plain.OnMouseMove(5, 0, 0, 0));
  EXPECT_TRUE(kind.OnMouseMove(6, 0, 0, 0));
  EXPECT_FALSE(plain.OnMouseMove(7, 0, 0, 0));
  EXPECT_TRUE(kind.OnMouseMove(8, 0, 0, 0));
  EXPECT_EQ(Run("result = log;", false), "O6.O8.");
  // OnlyKind's handler becomes L's two overloads.
  Palimor::PLClass* onlyKind = machine->FindClass(u"OnlyKind");
  Palimor::PLClass* both = machine->FindClass(u"L");
  ASSERT_NE(nullptr, onlyKind);
  ASSERT_NE(nullptr, both);
  auto* overloads = static_cast<Palimor::PLFunctionObject*>(both->FindFunction(u"onMouseMove"));
  ASSERT_NE(nullptr, overloads);
  ASSERT_EQ(2, overloads->GetPrototypeCount());
  auto* copy = new Palimor::PLFunctionObject(machine->GetBuiltins().pFunction);
  for (int32_t i = 0; i < overloads->GetPrototypeCount(); ++i) {
    copy->AddPrototype(new Palimor::PLFunctionPrototype(*overloads->GetPrototype(i)), true);
  }
  onlyKind->SetFunction(context, u"onMouseMove", copy);
  ASSERT_EQ(Run("log = ''; result = 3;", false), "3");
  EXPECT_FALSE(plain.OnMouseMove(9, 0, 0, 0));
  EXPECT_TRUE(kind.OnMouseMove(10, 0, 0, 0));
  EXPECT_EQ(Run("result = log;", false), "S9.K10.");
}

// Events on two threads at once each run on a context of their own: one
// thread's exceptions, locals and sprite never reach the other's handler.
// Run under ThreadSanitizer too.
TEST_F(PLSpriteCompanionsTest, EventsOnTwoThreadsShareNoContext) {
  ZGLSprite first;
  ZGLSprite second;
  first.SetID(u"a");
  second.SetID(u"b");
  SetSpriteGlobal(u"s", &first);
  SetSpriteGlobal(u"t", &second);
  ASSERT_EQ(Run("class L extends SpriteMouseListener { var n = 0; var wrong = 0; var id;"
                "  function onMouseMove(Sprite sprite, double x, double y, long flags) {"
                "    var mine = x; n = n + 1;"
                "    if (sprite.getID() != id) wrong = wrong + 1;"
                "    if (id == 'a' && n % 2 == 1) throw 'odd';"
                "    for (var i = 0; i < 3; ++i) { if (mine != x) wrong = wrong + 1; }"
                "    return true; } }"
                "var a = new L(); a.id = 'a'; s.attachMouseListener(a);"
                "var b = new L(); b.id = 'b'; t.attachMouseListener(b); result = 1;"),
            "1");
  constexpr int kEvents = 2000;
  const auto dispatch = [](ZGLSprite* sprite, int* handled) {
    for (int i = 0; i < kEvents; ++i) {
      *handled += sprite->OnMouseMove(i, -i, 1, 0) ? 1 : 0;
    }
  };
  int handledA = 0;
  int handledB = 0;
  std::thread threadA(dispatch, &first, &handledA);
  std::thread threadB(dispatch, &second, &handledB);
  threadA.join();
  threadB.join();
  EXPECT_EQ(kEvents / 2, handledA);
  EXPECT_EQ(kEvents, handledB);
  EXPECT_EQ(Run("result = '' + a.n + ',' + b.n + ',' + a.wrong + b.wrong;", false), "2000,2000,00");
}

// One listener on two threads at once: one event uses the values the
// listener keeps for its arguments, the other makes its own, and each
// handler (typed parameters and untyped) reads its own event's x, y and
// flags throughout its call.
TEST_F(PLSpriteCompanionsTest, OneListenerOnTwoThreadsReadsEachEventsArguments) {
  ZGLSprite first;
  ZGLSprite second;
  SetSpriteGlobal(u"s", &first);
  SetSpriteGlobal(u"t", &second);
  ASSERT_EQ(Run("var wrong = 0; class L extends SpriteMouseListener {"
                "  function onMouseMove(Sprite sprite, double x, double y, long flags) {"
                "    for (var i = 0; i < 3; ++i) { if (y != -x || SpriteMouseListener.getMouseID(flags) != 1) {"
                "      wrong = wrong + 1; } }"
                "    return x % 2 == 0; } }"
                "class U extends SpriteMouseListener {"
                "  function onMouseMove(sprite, x, y, flags) {"
                "    if (y != -x || SpriteMouseListener.getMouseID(flags) != 1) wrong = wrong + 1;"
                "    return x % 2 == 0; } }"
                "var l = new L(); s.attachMouseListener(l); t.attachMouseListener(l); result = 1;"),
            "1");
  constexpr int kEvents = 2000;
  const auto dispatch = [](ZGLSprite* sprite, int* handled) {
    for (int i = 0; i < kEvents; ++i) {
      *handled += sprite->OnMouseMove(i, -i, 1, 0) ? 1 : 0;
    }
  };
  for (const char* listener : {"L", "U"}) {
    const std::string name = std::string("k") + listener;
    ASSERT_EQ(Run("var " + name + " = new " + listener + "(); s.attachMouseListener(" + name +
                      "); t.attachMouseListener(" + name + "); result = 2;",
                  false),
              "2");
    // The pointer's state is made before the threads only update it.
    first.OnMouseMove(1, -1, 1, 0);
    int handledFirst = 0;
    int handledSecond = 0;
    std::thread threadFirst(dispatch, &first, &handledFirst);
    std::thread threadSecond(dispatch, &second, &handledSecond);
    threadFirst.join();
    threadSecond.join();
    EXPECT_EQ(kEvents / 2, handledFirst) << listener;
    EXPECT_EQ(kEvents / 2, handledSecond) << listener;
  }
  EXPECT_EQ(Run("result = wrong;", false), "0");
}

}  // namespace SpriteCompanionsTest

namespace SpriteCompanionsTest {

// The font a start-composition handler chooses reaches the engine's record
// with the other members; its face text stays valid after the call. A
// missing or null font leaves the record's font alone, and every event's
// StartComposition starts from the defaults.
TEST_F(PLSpriteCompanionsTest, StartCompositionCarriesTheFont) {
  ZGLSprite sprite;
  SetSpriteGlobal(u"s", &sprite);
  ASSERT_EQ(Run("var log = ''; var mode = 0; class K extends SpriteKeyListener {"
                "  function onStartComposition(Sprite sprite, SpriteKeyListener.StartComposition f) {"
                "    var font = f.fsFontStyle;"
                "    log = log + f.nFlags + ',' + font.nStyles + ',' + font.nSize + ',' + font.strFace.length() + ','"
                "        + f.ptStart.x + ';';"
                "    if (mode == 0) { f.nFlags = 5; f.ptStart.x = 3; font.nStyles = FontStyle.styleBold; font.nSize = 24;"
                "      font.strFace = 'Mono' + 'space'; return true; }"
                "    if (mode == 1) { f.fsFontStyle = null; f.nFlags = 1; return false; }"
                "    throw 'no value'; } }"
                "var k = new K(); s.attachKeyListener(k); result = 1;"),
            "1");
  ZorvikGL::ZGLInputStartComposition form = {};
  EXPECT_TRUE(sprite.OnStartComposition(&form));
  EXPECT_EQ(5u, form.nFlags);
  EXPECT_EQ(3, form.ptStart.x);
  EXPECT_EQ(ZorvikGL::styleBold, form.fsFontStyle.nStyles);
  EXPECT_EQ(24, form.fsFontStyle.nSize);
  ASSERT_NE(nullptr, form.fsFontStyle.strFace);
  EXPECT_EQ("Monospace", PalimorTest::U8(form.fsFontStyle.strFace));
  const char16_t keptFace[] = u"Kept";
  struct Case {
    int mode;
    bool handled;
    uint64_t flags;  // in the record afterwards
  };
  for (const Case& row : {Case{1, false, 1}, Case{2, false, 7}}) {
    ASSERT_EQ(Run("mode = " + std::to_string(row.mode) + "; result = mode;", false), std::to_string(row.mode));
    ZorvikGL::ZGLInputStartComposition kept = {7, {1, 2}, {0, 0, 0, 0}, {1, 9, keptFace}};
    EXPECT_EQ(row.handled, sprite.OnStartComposition(&kept)) << row.mode;
    EXPECT_EQ(row.flags, kept.nFlags) << row.mode;
    EXPECT_EQ(1u, kept.fsFontStyle.nStyles) << row.mode;
    EXPECT_EQ(9, kept.fsFontStyle.nSize) << row.mode;
    EXPECT_EQ(keptFace, kept.fsFontStyle.strFace) << row.mode;
  }
  EXPECT_EQ(Run("result = log;", false), "0,0,0,0,0;0,0,0,0,0;0,0,0,0,0;");
}

}  // namespace SpriteCompanionsTest

namespace SpriteCompanionsTest {

// The handler context hands a sprite's wrapper out again only when nothing
// but the last call held it and no script changed it; any other wrapper is
// let go of, and a wrapper is never handed out for another sprite.
TEST_F(PLSpriteCompanionsTest, HandlerContextReusesOnlyUntouchedWrappers) {
  ZGLSprite sprite;
  ZGLSprite other;
  auto* handler = Palimor::PLSpriteHandlerContext::Take(machine);
  ASSERT_NE(nullptr, handler);
  EXPECT_EQ(nullptr, handler->BorrowSprite(nullptr));
  Palimor::PLObject* first = handler->BorrowSprite(&sprite);
  ASSERT_NE(nullptr, first);
  handler->ReturnSprite(first);
  EXPECT_EQ(first, handler->BorrowSprite(&sprite));
  // Held elsewhere too: a new wrapper next time, the held one untouched.
  Palimor::PLObject::Retain(first);
  handler->ReturnSprite(first);
  Palimor::PLObject* second = handler->BorrowSprite(&sprite);
  EXPECT_NE(first, second);
  EXPECT_EQ(&sprite, Palimor::GetNativeEngineObject(first));
  // Given a member by a script, or asked for another sprite: not reused.
  handler->ReleaseObject(second->CreateMember(handler, u"mark", handler->NewBoolean(true)));
  handler->ReturnSprite(second);
  // (The freed wrapper's memory may come back: the missing member tells.)
  Palimor::PLObject* third = handler->BorrowSprite(&sprite);
  EXPECT_EQ(0, third->GetMemberCount());
  handler->ReturnSprite(third);
  Palimor::PLObject* forOther = handler->BorrowSprite(&other);
  EXPECT_EQ(&other, Palimor::GetNativeEngineObject(forOther));
  handler->ReturnSprite(forOther);
  handler->ReleaseObject(first);
  // A sprite freed while its kept wrapper is lent: the wrapper stands for
  // nothing, and a sprite made next (perhaps at the same address) gets a
  // wrapper of its own.
  auto* doomed = new ZGLSprite;
  handler->ReturnSprite(handler->BorrowSprite(doomed));
  Palimor::PLObject* lent = handler->BorrowSprite(doomed);
  delete doomed;
  EXPECT_EQ(nullptr, Palimor::GetNativeEngineObject(lent));
  handler->ReturnSprite(lent);
  auto* fresh = new ZGLSprite;
  Palimor::PLObject* forFresh = handler->BorrowSprite(fresh);
  EXPECT_EQ(fresh, Palimor::GetNativeEngineObject(forFresh));
  handler->ReturnSprite(forFresh);
  Palimor::PLObject* again = handler->BorrowSprite(fresh);
  EXPECT_EQ(forFresh, again);
  handler->ReturnSprite(again);
  delete fresh;
  handler->GiveBack();
}

}  // namespace SpriteCompanionsTest
