// Timeline commands: "timeline_controller" elements in documents written by
// the tests pause, resume and jump their composition as it is stepped frame
// by frame, with conditions in the document's script.
#include <gtest/gtest.h>

#include <string>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"
#include "common/zorvikgl/scene/plugins/s3d_composition_player_controller.h"
#include "plugin_test_support.h"

namespace PluginTest {
namespace {

using ZorvikGL::S3DCompositionPlayerController;

// A space "a" holding one timeline controller "t" whose commands fire at
// the given frames (each "frame=text", the text XML-escaped), with the time
// labels given the same way.
std::string Timeline(const std::vector<std::pair<int, std::string>>& commands,
                     const std::vector<std::pair<int, std::string>>& labels = {}, const std::string& id = "t") {
  auto keys = [](const std::vector<std::pair<int, std::string>>& list) {
    std::string text = "<sequencer interpolation='signal'>";
    for (const auto& [frame, value] : list) {
      text += "<keyframe frame='" + std::to_string(frame) + "' value='" + value + "'/>";
    }
    return text + "</sequencer>";
  };
  std::string element = "<timeline_controller id='" + id + "'>";
  if (!labels.empty()) {
    element += "<time_label>" + keys(labels) + "</time_label>";
  }
  return element + "<player_command>" + keys(commands) + "</player_command></timeline_controller>";
}

std::string Space(const std::string& controllers, const std::string& id = "a") {
  return "<space id='" + id + "'><controllers>" + controllers + "</controllers></space>";
}

const char kFlags[] = "var x = false; var y = false; var n = 0;";

class TimelineControllerTest : public DocumentFixture {
 protected:
  // The script declares the flags once per machine.
  Composition* Play(const std::string& children) {
    Composition* c = Load(children, declared ? "" : kFlags);
    declared = true;
    if (c != nullptr) {
      c->m_flagPlaying = true;
    }
    return c;
  }
  bool declared = false;
};

// A pause whose condition is false lets the next line run at once; with
// the condition true it holds the timeline until the script clears the
// flag, and the lines after it run in the update that releases it.
TEST_F(TimelineControllerTest, AConditionalPauseHoldsUntilItsConditionTurnsFalse) {
  struct Case {
    const char* name;
    bool x;
  };
  for (const Case& c : {Case{"false at the pause", false}, Case{"true at the pause", true}}) {
    SCOPED_TRACE(c.name);
    Composition* composition = Play(Space(Timeline({{2, "pause if x&#10;let n = n + 1"}})));
    ASSERT_NE(composition, nullptr);
    Run(c.x ? u"x = true" : u"x = false");
    Run(u"n = 0");
    auto* timeline = ControllerOf<S3DCompositionPlayerController>(u"a");
    ASSERT_NE(timeline, nullptr);
    Step(2);
    EXPECT_EQ(composition->m_dCurrentFrame, 2.0);
    if (!c.x) {
      EXPECT_FALSE(timeline->IsPaused());
      EXPECT_EQ(composition->m_nWaitCounter, 0);
      EXPECT_EQ(Integer(u"n"), 1) << "the next line ran at once";
      Step(3);
      EXPECT_EQ(composition->m_dCurrentFrame, 5.0);
      continue;
    }
    EXPECT_TRUE(timeline->IsPaused());
    EXPECT_EQ(composition->m_nWaitCounter, 1);
    EXPECT_TRUE(composition->m_flagPaused);
    EXPECT_NE(timeline->GetFlags() & Controller::flagFrameUpdate, 0u);
    EXPECT_EQ(Integer(u"n"), 0) << "the lines after the pause wait";
    Step(5);
    EXPECT_EQ(composition->m_dCurrentFrame, 2.0) << "held";
    Run(u"x = false");
    Step();
    EXPECT_FALSE(timeline->IsPaused());
    EXPECT_EQ(composition->m_nWaitCounter, 0);
    EXPECT_TRUE(composition->m_flagPlaying);
    EXPECT_FALSE(composition->m_flagPaused);
    EXPECT_EQ(Integer(u"n"), 1) << "the rest ran in the releasing update";
    EXPECT_EQ(timeline->GetFlags() & Controller::flagFrameUpdate, 0u);
    Step(2);
    EXPECT_EQ(composition->m_dCurrentFrame, 4.0);
  }
}

// On an item (not a space) a conditional pause asks for the item's
// per-frame updates, so the condition is watched there too.
TEST_F(TimelineControllerTest, APauseOnAnItemIsWatchedEveryUpdate) {
  Composition* composition = Play("<light id='lamp'><controllers>" + Timeline({{1, "pause if x&#10;let n = 7"}}) +
                                  "</controllers></light>");
  ASSERT_NE(composition, nullptr);
  Run(u"x = true");
  Run(u"n = 0");
  Step(3);
  EXPECT_EQ(composition->m_dCurrentFrame, 1.0);
  EXPECT_EQ(composition->m_nWaitCounter, 1);
  Run(u"x = false");
  Step();
  EXPECT_EQ(composition->m_nWaitCounter, 0);
  EXPECT_EQ(Integer(u"n"), 7);
  Step();
  EXPECT_EQ(composition->m_dCurrentFrame, 2.0);
}

// A jump posts a label's frame or a number; a word that is neither, or a
// number no timeline holds, posts frame 0; a jump drops the lines after it.
TEST_F(TimelineControllerTest, AJumpPostsTheLabelledOrWrittenFrame) {
  struct Case {
    const char* word;
    double posted;
  };
  const Case cases[] = {{"goal", 120.0}, {"45.5", 45.5}, {"nowhere", 0.0}, {"nan", 0.0}, {"inf", 0.0},
                        {"Goal", 0.0},   {"7e1", 70.0},  {"-3", -3.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Composition* composition = Play(
        Space(Timeline({{3, std::string("jump ") + c.word + "&#10;let n = 9"}}, {{50, "other"}, {120, "goal"}})));
    ASSERT_NE(composition, nullptr);
    Run(u"n = 0");
    Step(3);
    EXPECT_EQ(composition->m_dPostedFrame, c.posted);
    EXPECT_EQ(composition->m_dCurrentFrame, c.posted);
    EXPECT_EQ(Integer(u"n"), 0) << "the lines after a jump are dropped";
    EXPECT_FALSE(ControllerOf<S3DCompositionPlayerController>(u"a")->IsPending());
  }
}

// A conditional jump goes only while its condition holds; otherwise the
// next line runs.
TEST_F(TimelineControllerTest, AConditionalJumpFallsThroughWhenFalse) {
  for (bool y : {false, true}) {
    Composition* composition = Play(Space(Timeline({{1, "jump 300 if y&#10;let n = n + 1"}})));
    ASSERT_NE(composition, nullptr);
    Run(y ? u"y = true" : u"y = false");
    Run(u"n = 0");
    Step();
    EXPECT_EQ(composition->m_dCurrentFrame, y ? 300.0 : 1.0) << y;
    EXPECT_EQ(Integer(u"n"), y ? 0 : 1) << y;
  }
}

// An unconditional pause stops the timeline with the lines after it
// pending; a text set meanwhile is appended after them; an empty text
// changes nothing; the pending lines run at the next update and a jump
// among them releases the composition.
TEST_F(TimelineControllerTest, PendingLinesTakeNewTextsAfterThem) {
  Composition* composition = Play(Space(Timeline({{2, "pause&#10;let n = n + 1"}})));
  ASSERT_NE(composition, nullptr);
  Run(u"n = 0");
  auto* timeline = ControllerOf<S3DCompositionPlayerController>(u"a");
  ASSERT_NE(timeline, nullptr);
  composition->Seek(2.0, ZorvikGL::S3DSceneComposer::seekStream);
  // Seeking fires the keyframe and runs up to the pause.
  EXPECT_TRUE(composition->m_flagPaused);
  EXPECT_EQ(composition->m_nWaitCounter, 1);
  EXPECT_FALSE(timeline->IsPaused()) << "an unconditional pause is the composition's";
  EXPECT_EQ(Utf8(timeline->GetPendingText().GetString()), "let n = n + 1");
  timeline->SetCommandParameter(S3DCompositionPlayerController::rowPlayerCommand, u"");
  timeline->SetCommandParameter(S3DCompositionPlayerController::rowPlayerCommand, nullptr);
  EXPECT_EQ(Utf8(timeline->GetPendingText().GetString()), "let n = n + 1");
  timeline->SetCommandParameter(S3DCompositionPlayerController::rowPlayerCommand, u"jump 10");
  EXPECT_EQ(Utf8(timeline->GetPendingText().GetString()), "let n = n + 1\njump 10");
  EXPECT_EQ(Utf8(timeline->GetCommandParameter(S3DCompositionPlayerController::rowPlayerCommand)),
            "let n = n + 1\njump 10");
  Step();
  EXPECT_EQ(Integer(u"n"), 1);
  EXPECT_FALSE(composition->m_flagPaused) << "the jump released the composition";
  EXPECT_EQ(composition->m_nWaitCounter, 0);
  EXPECT_TRUE(composition->m_flagPosted);
  EXPECT_EQ(composition->m_dPostedFrame, 10.0);
  Step();
  EXPECT_EQ(composition->m_dCurrentFrame, 10.0);
  // Without pending lines a new text replaces the old one.
  timeline->SetCommandParameter(S3DCompositionPlayerController::rowPlayerCommand, u"Pause\r\nlet n = 40\rlet n = n + 2");
  EXPECT_EQ(Utf8(timeline->GetCommandParameter(S3DCompositionPlayerController::rowPlayerCommand)),
            "Pause\r\nlet n = 40\rlet n = n + 2");
  Step();
  EXPECT_EQ(Integer(u"n"), 42) << "a capital Pause is ignored; CR LF and CR end lines";
  EXPECT_FALSE(composition->m_flagPaused);
}

// Several controllers pause one composition: it plays again only when the
// last one lets go, and deleting a paused controller lets go as well.
TEST_F(TimelineControllerTest, EveryPauseHoldsItsOwnCount) {
  Composition* composition = Play(Space(Timeline({{1, "pause if x"}}, {}, "p") + Timeline({{1, "pause if y"}}, {}, "q")) +
                                  Space(Timeline({{1, "pause if y"}}, {}, "r"), "b"));
  ASSERT_NE(composition, nullptr);
  Run(u"x = true");
  Run(u"y = true");
  Step();
  EXPECT_EQ(composition->m_nWaitCounter, 3);
  Run(u"x = false");
  Step();
  EXPECT_EQ(composition->m_nWaitCounter, 2);
  EXPECT_TRUE(composition->m_flagPaused);
  ItemSerializer* a = composition->FindItem(u"a");
  ASSERT_EQ(a->GetControllerCount(), 2u);
  EXPECT_TRUE(vkl_cast<S3DCompositionPlayerController>(a->GetController(1))->IsPaused());
  EXPECT_EQ(a->RemoveController(1), 0);
  EXPECT_EQ(composition->m_nWaitCounter, 1);
  Controller* detached = composition->FindItem(u"b")->DetachController(0);
  ASSERT_NE(detached, nullptr);
  EXPECT_EQ(composition->m_nWaitCounter, 0);
  EXPECT_FALSE(composition->m_flagPaused);
  EXPECT_TRUE(composition->m_flagPlaying);
  delete detached;
  EXPECT_EQ(composition->m_nWaitCounter, 0) << "released once";
  Step(2);
  EXPECT_EQ(composition->m_dCurrentFrame, 3.0);
}

// A composition deleted while its controllers hold it ends cleanly: the
// controllers give their counts back as its items go.
TEST_F(TimelineControllerTest, ACompositionDeletedWhilePausedEndsCleanly) {
  Composition* composition = Play(Space(Timeline({{1, "pause if x"}}, {}, "p") + Timeline({{1, "pause if x"}}, {}, "q")));
  ASSERT_NE(composition, nullptr);
  Run(u"x = true");
  Step();
  EXPECT_EQ(composition->m_nWaitCounter, 2);
  this->composition.reset();
  Run(u"x = false");
}

// A script error makes a condition false and reaches the composition's
// listener; a function literal is refused before it runs.
TEST_F(TimelineControllerTest, ScriptErrorsMakeConditionsFalse) {
  Composition* composition = Play(Space(Timeline({{1, "pause if nosuch.member&#10;let n = 1"},
                                                  {2, "pause if (function() { return true; })()&#10;let n = n + 1"},
                                                  {3, "pause if )&#10;let n = n + 1"}})));
  ASSERT_NE(composition, nullptr);
  Run(u"n = 0");
  Step(3);
  EXPECT_EQ(composition->m_nWaitCounter, 0);
  EXPECT_EQ(composition->m_dCurrentFrame, 3.0);
  EXPECT_EQ(Integer(u"n"), 3);
  EXPECT_GE(listener.errors.size(), 2u) << ::testing::PrintToString(listener.errors);
}

// A text that would carry the pending lines past the cap is refused whole.
TEST_F(TimelineControllerTest, PendingTextIsCapped) {
  S3DCompositionPlayerController timeline;
  std::u16string big(SSystem::kMaxTimelineCommandUnits - 5, u'x');
  timeline.SetCommandParameter(S3DCompositionPlayerController::rowPlayerCommand, big.c_str());
  EXPECT_EQ(timeline.GetPendingText().GetLength(), big.size());
  timeline.SetCommandParameter(S3DCompositionPlayerController::rowPlayerCommand, u"pause");
  EXPECT_EQ(timeline.GetPendingText().GetLength(), big.size()) << "refused";
  timeline.SetCommandParameter(S3DCompositionPlayerController::rowPlayerCommand, u"let");
  EXPECT_EQ(timeline.GetPendingText().GetLength(), big.size() + 4);
  // Without a composition the pending lines are dropped, not run.
  timeline.OnUpdateFrame(nullptr, 0.0, ZorvikGL::S3DSceneComposer::seekStream);
  EXPECT_FALSE(timeline.IsPending());
}

// The enumeration offers the pause and a jump to every label; the rows are
// the timeline's.
TEST_F(TimelineControllerTest, TheEnumerationNamesTheLabels) {
  Composition* composition = Play(Space(Timeline({{1, "let n = 1"}}, {{5, "intro"}, {90, "end"}})));
  ASSERT_NE(composition, nullptr);
  auto* timeline = ControllerOf<S3DCompositionPlayerController>(u"a");
  ASSERT_NE(timeline, nullptr);
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(timeline->GetParameterEnumeration(1, names));
  std::vector<std::string> texts;
  for (const SSystem::SString* name : names) {
    texts.push_back(Utf8(name->GetString()));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"pause", "jump intro", "jump end"}));
  EXPECT_FALSE(timeline->GetParameterEnumeration(0, names));
  EXPECT_EQ(timeline->GetParameterCount(), 2u);
  EXPECT_EQ(Utf8(timeline->GetParameterID(1)), "player_command");
  EXPECT_EQ(timeline->GetParameterAttributes(1), ZorvikGL::S3DSceneComposer::attrStringEnumeration);
}

// The auxiliary mark drops pending lines instead of running them.
TEST_F(TimelineControllerTest, TheAuxiliaryMarkDropsCommands) {
  Composition* composition = Play(Space(Timeline({{1, "let n = 5"}})));
  ASSERT_NE(composition, nullptr);
  Run(u"n = 0");
  composition->m_flagAuxiliaryMark = true;
  Step();
  EXPECT_EQ(Integer(u"n"), 0);
  EXPECT_FALSE(ControllerOf<S3DCompositionPlayerController>(u"a")->IsPending());
}

}  // namespace
}  // namespace PluginTest
