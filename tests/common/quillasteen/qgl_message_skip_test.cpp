// Skip modes and clicks: which waits the reader's modes and clicks may cut
// short, the masks scripts set (disable_skip, enable_skip, keep_skip), how
// effects shorten while skipping, clicks that cancel modes, and the scene
// skip that sends a thread to its label.
#include "qgl_message_test_support.h"

namespace QuillasteenTest {
namespace {

using QuillasteenGL::QGLMessageProcessor;

class QuillasteenSkip : public MessageTest {
 protected:
  // Runs frames; true when the thread traced "next" in one of them.
  bool Passes(int frames = 3) {
    bool passed = false;
    for (int frame = 0; frame < frames; ++frame) {
      Frame();
      // Reading the traces also empties them. Once "next" was seen the short circuit stops
      // reading, so whatever later frames trace is left for the caller.
      passed = passed || Traces().find("next") != std::string::npos;
    }
    return passed;
  }
};

// Disabling 'message' under sys holds back clicks as well as modes: with skip mode on and a click
// pending, three frames leave the line standing. Only the clock reaching 2000 ms lets it go.
TEST_F(QuillasteenSkip, DisabledMessageSkipsLeaveOnlyTheTimeout) {
  Window().modes[QGLMessageProcessor::modeSkip] = true;
  Start("<disable_skip sys='message'/><msg text='held' timeout='2000'/><trace text='next'/>");
  message->clicked = true;
  EXPECT_FALSE(Passes()) << "neither skip mode nor a click passes the line";
  EXPECT_EQ(0x2u, message->GetDisableSkip());
  clock.Advance(2000);
  EXPECT_TRUE(Passes(1));
}

// The click mask is separate from the sys mask. With 'message' set under click alone, the line
// ignores the click but yields to skip mode in a single frame.
TEST_F(QuillasteenSkip, DisabledClickSkipsKeepTheModesWorking) {
  Start("<disable_skip click='message'/><msg text='one'/><trace text='next'/>");
  message->clicked = true;
  EXPECT_FALSE(Passes()) << "a click does not pass it";
  Window().modes[QGLMessageProcessor::modeSkip] = true;
  EXPECT_TRUE(Passes(1)) << "skip mode does";
}

// Skip mode passes wait kinds 1 and 3 but not 4, fast skip passes 0, key skip passes 9, and auto
// mode is no skip request at all. The kernel has to give the same answer as the message processor
// for each pair.
TEST_F(QuillasteenSkip, SkipModesPassEachWaitKindByTheirFlags) {
  struct Case {
    int mode;
    int kind;
    bool requested;
  } cases[] = {{QGLMessageProcessor::modeSkip, 1, true},     {QGLMessageProcessor::modeSkip, 3, true},
               {QGLMessageProcessor::modeSkip, 4, false},    {QGLMessageProcessor::modeFastSkip, 0, true},
               {QGLMessageProcessor::modeKeySkip, 9, true},  {QGLMessageProcessor::modeAuto, 1, false}};
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(test.mode) + "/" + std::to_string(test.kind));
    // Modes stay on until something clears them, so they are reset through the reference here;
    // otherwise an earlier case's mode could answer for the current one.
    for (bool& mode : Window().modes) {
      mode = false;
    }
    Window().modes[test.mode] = true;
    EXPECT_EQ(test.requested, message->IsSkipRequested(test.kind));
    EXPECT_EQ(test.requested, kernel->IsSkipRequested(test.kind));
  }
}

TEST_F(QuillasteenSkip, ButtonsAllDisablesEveryModeButSceneSkip) {
  Window().modes[QGLMessageProcessor::modeSkip] = true;
  Window().modes[QGLMessageProcessor::modeFastSkip] = true;
  Start("<disable_skip button='all'/>");
  ASSERT_TRUE(RunToEnd());
  // 0x17 is binary 10111, which sets bits 0, 1, 2 and 4. Bit 3 belongs to scene skip and stays
  // clear, since 'all' does not cover it.
  EXPECT_EQ(0x17u, message->GetDisableButton());
  for (int mode : {0, 1, 2, 4}) {
    EXPECT_FALSE(Window().enabled[mode]) << mode;
  }
  // Off for a different reason than the four above: no scene_skip has armed it yet.
  EXPECT_FALSE(Window().enabled[QGLMessageProcessor::modeSceneSkip]);
  EXPECT_FALSE(message->IsSkipping()) << "switches that are on but disabled do not count";
  EXPECT_FALSE(message->IsSkipRequested(1));
  Start("<scene_skip jump='end'/><enable_skip button='skip auto'/>");
  ASSERT_TRUE(RunToEnd());
  // Enabling skip and auto clears bits 1 and 0, so 0x17 becomes 0x14. The skip switch was left on
  // while it was disabled, so IsSkipping() turns true again without the mode being set anew.
  EXPECT_EQ(0x14u, message->GetDisableButton());
  EXPECT_TRUE(Window().enabled[QGLMessageProcessor::modeAuto]);
  EXPECT_TRUE(Window().enabled[QGLMessageProcessor::modeSkip]);
  EXPECT_FALSE(Window().enabled[QGLMessageProcessor::modeFastSkip]);
  EXPECT_TRUE(Window().enabled[QGLMessageProcessor::modeSceneSkip]) << "scene skip follows its own switch";
  EXPECT_TRUE(message->IsSkipping());
}

TEST_F(QuillasteenSkip, KeptClickPassesEveryMessageUntilKeepSkipZero) {
  Start("<keep_skip flags='message'/><msg text='1'/><msg text='2'/><msg text='3'/><trace text='next'/>"
        "<keep_skip flags='0'/><msg text='4'/><trace text='after'/>");
  Frame();
  message->clicked = true;
  EXPECT_TRUE(Passes(1)) << "one click passes three lines";
  EXPECT_FALSE(message->clicked) << "keep_skip 0 forgets the click";
  EXPECT_EQ(0u, message->GetKeepClickSkip());
  message->clicked = true;
  Frame();
  EXPECT_EQ("after", Traces());
}

// The window's fade is 300 ms, as auto mode shows. Skip mode scales it by the configured
// percentage, so 50 gives 150 and 0 gives 0. Fast skip and key skip cut it to 0 whatever the
// percentage is.
TEST_F(QuillasteenSkip, EffectsShortenWhileSkipping) {
  struct Case {
    int speed;
    int mode;
    int shown;
  } cases[] = {{50, QGLMessageProcessor::modeSkip, 150},
               {0, QGLMessageProcessor::modeSkip, 0},
               {50, QGLMessageProcessor::modeFastSkip, 0},
               {50, QGLMessageProcessor::modeKeySkip, 0},
               {50, QGLMessageProcessor::modeAuto, 300}};
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(test.speed) + "/" + std::to_string(test.mode));
    // A new kernel for each case, because showing a window that is already visible records no
    // Show() call and there would be nothing to count.
    StartKernel();
    Configure("<config><message skip_effect_speed='" + std::to_string(test.speed) + "'/></config>");
    Window().modes[test.mode] = true;
    Window().record.Take();
    Start("<msg async='1' text='x'/>");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(1, Window().record.Count("Show(1," + std::to_string(test.shown) + ")"));
  }
}

TEST_F(QuillasteenSkip, ConsumedClickCancelsModesByTheFlags) {
  struct Case {
    const char* config;
    bool skipAfter;
  } cases[] = {{"<config/>", false}, {"<config><message click_cancel_skip='0'/></config>", true}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.config);
    StartKernel();
    Configure(test.config);
    Start("<msg text='x'/><trace text='next'/>");
    Frame();
    // Turned on only when the line is already waiting, so the next frame meets the mode and the
    // click together. The click is used up in both cases; the configuration decides only whether
    // skip mode survives it.
    Window().modes[QGLMessageProcessor::modeSkip] = true;
    message->clicked = true;
    EXPECT_TRUE(Passes(1));
    EXPECT_EQ(test.skipAfter, Window().modes[QGLMessageProcessor::modeSkip]);
    EXPECT_FALSE(message->clicked);
  }
}

// Scene skip works in two steps. The frame that sees the mode disarms the skip and resets the
// button at once, but the thread stays in its current line until that line ends. Only then does it
// go to the label, passing over the "not skipped" trace.
TEST_F(QuillasteenSkip, SceneSkipSendsTheArmedThreadToItsLabel) {
  Start("<scene_skip jump='later'/><msg text='long scene'/><trace text='not skipped'/>"
        "<label id='later'/><trace text='jumped'/><msg text='after'/>");
  Frame();
  EXPECT_TRUE(message->IsSceneSkipEnabled());
  EXPECT_TRUE(Window().enabled[QGLMessageProcessor::modeSceneSkip]);
  Window().modes[QGLMessageProcessor::modeSceneSkip] = true;
  Frame();
  EXPECT_FALSE(message->IsSceneSkipEnabled());
  EXPECT_FALSE(Window().modes[QGLMessageProcessor::modeSceneSkip]);
  EXPECT_FALSE(Window().enabled[QGLMessageProcessor::modeSceneSkip]);
  Frame();
  EXPECT_EQ("", Traces()) << "the thread takes the jump when its line ends";
  message->clicked = true;
  Frame();
  EXPECT_EQ("jumped", Traces());
  EXPECT_EQ("after", Window().text) << "the line after the label starts afresh";
}

TEST_F(QuillasteenSkip, SceneSkipWithoutJumpDisarms) {
  Start("<scene_skip jump='x'/><scene_skip/>");
  ASSERT_TRUE(RunToEnd());
  EXPECT_FALSE(message->IsSceneSkipEnabled());
  EXPECT_FALSE(Window().enabled[QGLMessageProcessor::modeSceneSkip]);
  EXPECT_EQ(3, Window().record.Count("SetModeOn(3,0)")) << "the start and each scene_skip switch mode 3 off";
}

// The masks come back as time 0x1, effect 0x4, auto 0x1 and event 0x8. The long wait keeps the
// thread alive, so the state is saved in the middle of a script.
TEST_F(QuillasteenSkip, MasksAndSceneSkipSurviveASavedGame) {
  Start("<disable_skip sys='time' click='effect' button='auto'/><keep_skip flags='event'/>"
        "<scene_skip jump='end'/><wait time='100000'/>");
  Frame();
  SSystem::SXMLDocument saved;
  saved.m_nKind = SSystem::SXMLDocument::nodeElement;
  ASSERT_EQ(0, kernel->SaveState(&saved, kernel.get()));
  StartKernel();
  ASSERT_EQ(0, kernel->LoadState(&saved, kernel.get()));
  ASSERT_EQ(0, kernel->ApplyState(kernel.get()));
  EXPECT_EQ(0x1u, message->GetDisableSkip());
  EXPECT_EQ(0x4u, message->GetDisableClickSkip());
  EXPECT_EQ(0x1u, message->GetDisableButton());
  EXPECT_EQ(0x8u, message->GetKeepClickSkip());
  EXPECT_TRUE(message->IsSceneSkipEnabled());
  // No frame has run since the load, so ApplyState itself must have passed the button states on to
  // the new window.
  EXPECT_TRUE(Window().enabled[QGLMessageProcessor::modeSceneSkip]);
  EXPECT_FALSE(Window().enabled[QGLMessageProcessor::modeAuto]);
}

}  // namespace
}  // namespace QuillasteenTest
