// Scripts over a composition while the scene draws frames on another
// thread through the software renderer, as the render device's worker
// draws them: every change a script makes shows in the next frame drawn,
// and script threads that create, edit and remove items and controllers
// never meet the frame halfway.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "pl_scene_test_support.h"

namespace SceneFramesTest {

using PalimorTest::FrameThread;
using PalimorTest::LitPixels;
using PalimorTest::SceneDocument;
using ZorvikGL::S3DScene;

constexpr int kWidth = ZorvikTest::kBoxSceneWidth;
constexpr int kHeight = ZorvikTest::kBoxSceneHeight;

// Two boxes, left inside space "a" and right at the root, and an empty
// space "b".
const char kChildren[] =
    "<space id='a'><children><model id='left'><model value='box'/><position value='-3.5 0 12'/></model>"
    "</children></space><space id='b'/>"
    "<model id='right'><model value='box'/><position value='3.5 0 12'/></model>";

// The mean row of the lit pixels in the columns [x0, x1), or -1.
double MeanLitRow(const std::vector<uint32_t>& picture, int x0, int x1) {
  double sum = 0;
  int lit = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = x0; x < x1; ++x) {
      if ((picture[size_t(y) * kWidth + x] & 0xFFFFFF) != 0) {
        sum += y;
        ++lit;
      }
    }
  }
  return lit > 0 ? sum / lit : -1;
}

class PLSceneFramesTest : public PalimorTest::SceneScriptTest {
 protected:
  // Runs source while frames are drawn, then answers the picture of a
  // frame that began after it returned.
  std::vector<uint32_t> Step(SceneDocument& scene, FrameThread& frames, const std::string& source,
                             const std::string& expected) {
    EXPECT_EQ(Run(source, false), expected) << source;
    EXPECT_TRUE(frames.WaitFrames(2));
    return scene.Picture();
  }
};

TEST_F(PLSceneFramesTest, EachChangeAScriptMakesShowsInTheNextFrame) {
  SceneDocument scene(kChildren);
  ASSERT_NE(scene.composition, nullptr);
  {
    S3DScene::WaitFrameLock(&scene.scene, SSystem::WAIT_INFINITE);
    scene.composition->m_flagPlaying = true;
    scene.composition->m_flagPaused = true;
    S3DScene::ReleaseFrameLock(&scene.scene);
  }
  SetDocumentGlobals(scene);
  Run("var left = comp.getSceneItemAs('left'); var right = comp.getSceneItemAs('right'); var made;");
  FrameThread frames(scene);
  const int third = kWidth / 3;

  // The walk: spaces first, then the items, null past the end.
  std::vector<uint32_t> picture = Step(
      scene, frames,
      "var names = ''; for (var i = 0; i <= comp.getChildItemCount(); i++) { var c = comp.getChildItemAt(i);"
      "names = names + (c == null ? 'null' : c.getItemIdentity()) + ' '; }"
      "result = names + left.getParentSpace().getItemIdentity() + ' ' + (comp.getSceneItemAs('b') != null);",
      "a b eye sun right null a true");
  EXPECT_GT(LitPixels(picture, 0, third), 10);
  EXPECT_GT(LitPixels(picture, 2 * third, kWidth), 10);
  const int middle = LitPixels(picture, third, 2 * third);
  const double rightRow = MeanLitRow(picture, 2 * third, kWidth);

  picture = Step(scene, frames, "right.setItemVisible(false); result = right.isItemVisible();", "false");
  EXPECT_EQ(LitPixels(picture, 2 * third, kWidth), 0) << "hidden";
  EXPECT_GT(LitPixels(picture, 0, third), 10);

  picture = Step(scene, frames,
                 "right.setItemVisible(true); right.setItemPosition(new Vector3D(3.5, 3, 12)); result = 1;", "1");
  EXPECT_GT(MeanLitRow(picture, 2 * third, kWidth), rightRow + 5) << "moved down the picture";

  // Parameters written by index draw as the transform setters do.
  picture = Step(scene, frames,
                 "right.setVectorParameter(right.findParameterID(SceneItem.paramPosition), new Vector3D(3.5, 0, 12));"
                 "result = right.getItemPosition().y;",
                 "0.");
  EXPECT_NEAR(MeanLitRow(picture, 2 * third, kWidth), rightRow, 0.5);

  picture = Step(scene, frames,
                 "made = comp.createSpaceChild(comp, 'model', 'middle');"
                 "made.setCommandParameter(made.findParameterID('model'), 'box');"
                 "made.setItemPosition(new Vector3D(0, 0, 12)); result = made.getItemIdentity();",
                 "middle");
  EXPECT_GT(LitPixels(picture, third, 2 * third), middle + 20) << "a new box in the middle";

  picture = Step(scene, frames,
                 "var gone = comp.removeSpaceChild(comp, made); result = '' + gone + comp.removeSpaceChild(comp, made);",
                 "truefalse");
  EXPECT_EQ(LitPixels(picture, third, 2 * third), middle) << "removed";

  // Controllers join the item while it is drawn.
  Step(scene, frames,
       "var c1 = right.createController(100, 'collider_controller', 'c');"
       "var c2 = right.createController(100, 'collider_controller', 'c');"
       "right.getControllerAs('c').setItemIdentity('first');"
       "result = '' + right.getControllerCount() + (right.createController(0, 'no_such', 'x') == null) +"
       "c1.getItemIdentity() + c2.getItemIdentity();",
       "2truefirstc");

  // Keyframes of the left box's position, then a jump to the second one
  // that resumes the paused timeline.
  picture = Step(scene, frames,
                 "var s = left.createParameterSequencer(left.findParameterID(SceneItem.paramPosition));"
                 "var k = new SceneSequencer.KeyFrameParam(); s.insertKeyFrame(0, k); k.iFrame = 50; s.insertKeyFrame(1, k);"
                 "s.setVectorParameter(0, new Vector3D(-3.5, 0, 12)); s.setVectorParameter(1, new Vector3D(-3.5, 3, 12));"
                 "s.updateAllFrameValues(); comp.postTimelineFrame(50);"
                 "result = '' + s.getKeyFrameCount() + s.orderKeyFrameIndex(60);",
                 "22");
  EXPECT_GT(MeanLitRow(picture, 0, third), rightRow + 5) << "the left box at its second keyframe";
  frames.Stop();
  EXPECT_FALSE(scene.composition->m_flagPaused);
  EXPECT_GE(scene.composition->m_dCurrentFrame, 50.0);
}

// Two script threads, each on a context of its own, create, edit and
// remove items and controllers while the render thread draws 500 frames.
TEST_F(PLSceneFramesTest, ScriptThreadsEditTheCompositionWhileFramesAreDrawn) {
  SceneDocument scene(kChildren);
  ASSERT_NE(scene.composition, nullptr);
  SetDocumentGlobals(scene);
  Run("function churn(n) {"
      "  var a = comp.getSceneItemAs('a'); var made = 0;"
      "  for (var i = 0; i < 25; i++) {"
      "    var item = comp.createSpaceChild(i % 2 == 0 ? a : comp, 'model', 'w' + n);"
      "    item.setCommandParameter(item.findParameterID('model'), 'box');"
      "    item.setItemPosition(new Vector3D(i % 5 - 2, n, 14)); item.setItemZoom(new Vector3D(0.5, 0.5, 0.5));"
      "    var c = item.createController(i, 'collider_controller', 'c' + i);"
      "    c.setItemIdentity('d' + i); item.getControllerAs('d' + i);"
      "    var s = item.createParameterSequencer(0); var k = new SceneSequencer.KeyFrameParam();"
      "    k.iFrame = i; s.insertKeyFrame(0, k); s.setVectorParameter(0, new Vector3D(0, 0, 14));"
      "    comp.getSceneItemAs('right').setItemVisible(i % 3 != 0);"
      "    var parent = item.getParentSpace();"
      "    if (i % 4 == 0) { comp.delayRemoveItem(parent, item); comp.delayRemoveItem(parent, item); }"
      "    else if (!comp.removeSpaceChild(parent, item)) { return 'not removed ' + i; }"
      "    made = made + 1;"
      "  }"
      "  return '' + made;"
      "}");
  FrameThread frames(scene, 500);
  std::vector<std::string> answers(2);
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([this, t, &frames, &answers] {
      Palimor::PLContext own(machine);
      Palimor::PLFunctionObject* churn = GlobalFunction(u"churn");
      int rounds = 0;
      while (frames.Frames() < 500 || rounds < 2) {
        Palimor::PLObject* n = own.NewInteger(t, Palimor::integerInt64);
        Palimor::PLObject* answer = own.CallFunction(churn, nullptr, &n, 1, nullptr);
        SSystem::SString text;
        if (own.HasException() || answer == nullptr || !answer->ToString(text) || ZorvikTest::Utf8(text) != "25") {
          if (Palimor::PLObject* exception = own.TakeException()) {
            exception->ToString(text);
            own.ReleaseObject(exception);
          }
          answers[t] = "raised " + ZorvikTest::Utf8(text);
          own.ReleaseObject(answer);
          own.ReleaseObject(n);
          return;
        }
        own.ReleaseObject(answer);
        own.ReleaseObject(n);
        ++rounds;
      }
      answers[t] = "ok";
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  frames.Stop();
  EXPECT_EQ(frames.Frames(), 500);
  EXPECT_EQ(answers, (std::vector<std::string>{"ok", "ok"}));
  scene.DrawFrame();
  EXPECT_EQ(scene.composition->GetNamedItemCount(), 6u) << "every item made went again";
}

}  // namespace SceneFramesTest
