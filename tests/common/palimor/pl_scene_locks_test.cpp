// The scene lock a member joins follows its item: a script object keeps
// what it found of its item (the item's class parts and scene) between
// calls, and finds them again when the item goes to another scene, to none,
// or away, on one script thread and on several while the item moves.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_sharable_mutex.h"
#include "pl_scene_test_support.h"

namespace SceneLocksTest {

using PalimorTest::SceneDocument;
using ZorvikGL::S3DScene;
using ZorvikGL::S3DSceneComposer;

// A scene whose frame runs under a mutex of its own, as a scene sprite's,
// counting the waits on it and the releases.
class OwnLockScene : public S3DScene {
 public:
  int WaitFrameLock(int64_t milliseconds) override {
    const int result = m_lock.Wait(milliseconds);
    if (result == SSystem::WAIT_ACQUIRED) {
      waits.fetch_add(1);
    }
    return result;
  }
  int ReleaseFrameLock() override {
    releases.fetch_add(1);
    return m_lock.Release();
  }
  int GetFrameLockCount() override { return m_lock.GetLockCount(); }
  SSystem::SSharableMutex* GetSharedMutex() override { return &m_lock; }

  std::atomic<int> waits{0};
  std::atomic<int> releases{0};

 private:
  SSystem::SSharableMutex m_lock;
};

const char kChildren[] =
    "<model id='m'><model value='box'/><position value='0 0 40'/></model><model id='n'><model value='box'/></model>";

// Three members on the global "m" itself (an argument would be a copy of
// the script object, which finds its item afresh): its transparency found,
// written and read back.
const char kPoke[] =
    "tr = m.findParameterID(SceneItem.paramTransparency); m.setScalarParameter(tr, 0.375);"
    "result = m.getScalarParameter(tr) == 0.375 ? 'same' : 'changed';";

class PLSceneLocksTest : public PalimorTest::SceneScriptTest {
 protected:
  // The composition moved from the scene it is in (if any) to scene (or
  // none), under the frame lock of both: the engine-wide one first, as a
  // member takes them.
  static void Move(SceneDocument& document, S3DScene* from, S3DScene* to) {
    S3DScene::WaitFrameLock(nullptr, SSystem::WAIT_INFINITE);
    for (S3DScene* scene : {from, to}) {
      if (scene != nullptr) {
        S3DScene::WaitFrameLock(scene, SSystem::WAIT_INFINITE);
      }
    }
    if (from != nullptr) {
      from->GetRootSpace().RemoveChildSpace(document.composition.get());
    }
    if (to != nullptr) {
      to->GetRootSpace().AddChildSpace(document.composition.get());
    }
    for (S3DScene* scene : {to, from}) {
      if (scene != nullptr) {
        S3DScene::ReleaseFrameLock(scene);
      }
    }
    S3DScene::ReleaseFrameLock(nullptr);
  }
  // The items "m" and "n" as globals of their names.
  void SetItemGlobals(SceneDocument& document) {
    SetDocumentGlobals(document);
    SetSceneGlobal(u"m", static_cast<S3DSceneComposer::Parameter*>(document.composition->FindItem(u"m")));
    SetSceneGlobal(u"n", static_cast<S3DSceneComposer::Parameter*>(document.composition->FindItem(u"n")));
  }
};

TEST_F(PLSceneLocksTest, AMemberTakesTheLockOfTheSceneItsItemIsInNow) {
  SceneDocument document(kChildren);
  ASSERT_NE(document.composition, nullptr);
  OwnLockScene other;
  SetItemGlobals(document);
  ASSERT_EQ(Run("var tr; result = 0;"), "0");
  struct Step {
    S3DScene* from;
    S3DScene* to;
    int waits;  // on the other scene's own lock by the three members
  };
  const Step steps[] = {
      {nullptr, nullptr, 0},          // in the document's plain scene
      {&document.scene, &other, 3},   // moved into a scene of its own lock
      {&other, nullptr, 0},           // in no scene
      {nullptr, &document.scene, 0},  // back
      {&document.scene, &other, 3},   // and there again
      {&other, &document.scene, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.waits);
    if (step.from != nullptr || step.to != nullptr) {
      Move(document, step.from, step.to);
    }
    const int waits = other.waits.load();
    EXPECT_EQ(Run(kPoke, false), "same");
    EXPECT_EQ(other.waits.load() - waits, step.waits);
    EXPECT_EQ(other.releases.load(), other.waits.load());
  }
  // The item deleted: the same script object raises, and finds nothing of
  // it again.
  EXPECT_EQ(Run("comp.removeSpaceChild(m.getParentSpace(), m);" + std::string(kPoke), false),
            "!this が SceneProperty ではありません");
  EXPECT_EQ(Run("result = m.getScalarParameter(0);", false), "!this が SceneParameter ではありません");
}

// Two script threads read and write an item each and read one item both
// (one script object) while the main thread moves their composition
// between a plain scene, a scene of its own lock and none: every member
// answers, and each lock taken is let go of.
TEST_F(PLSceneLocksTest, ScriptThreadsFollowAnItemThatMovesBetweenScenes) {
  SceneDocument document(kChildren);
  ASSERT_NE(document.composition, nullptr);
  OwnLockScene other;
  SetItemGlobals(document);
  ASSERT_EQ(Run("function pokes(t) { var tr = m.findParameterID(SceneItem.paramTransparency);"
                "  for (var i = 0; i < 200; i++) { var v = i % 8 / 8.0; var same;"
                "    if (t == 0) { m.setScalarParameter(tr, v); same = m.getScalarParameter(tr) == v; }"
                "    else { n.setScalarParameter(tr, v); same = n.getScalarParameter(tr) == v; }"
                "    if (!same || !m.isItemVisible() || !n.isItemVisible()) return 'changed ' + i; }"
                "  return 'ok'; }"),
            "null");
  std::atomic<int> running{2};
  std::vector<std::string> answers(2);
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([this, t, &running, &answers] {
      Palimor::PLContext own(machine);
      Palimor::PLObject* n = own.NewInteger(t, Palimor::integerInt64);
      Palimor::PLObject* answer = own.CallFunction(GlobalFunction(u"pokes"), nullptr, &n, 1, nullptr);
      SSystem::SString text;
      answers[t] = !own.HasException() && answer != nullptr && answer->ToString(text) ? ZorvikTest::Utf8(text)
                                                                                      : "raised";
      own.ReleaseObject(answer);
      own.ReleaseObject(n);
      running.fetch_sub(1);
    });
  }
  S3DScene* const places[] = {&document.scene, &other, nullptr};
  for (unsigned move = 0; running.load() > 0; ++move) {
    Move(document, places[move % 3], places[(move + 1) % 3]);
    std::this_thread::yield();
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(answers, (std::vector<std::string>{"ok", "ok"}));
  EXPECT_EQ(other.waits.load(), other.releases.load());
  EXPECT_EQ(other.GetFrameLockCount(), 0);
  // Wherever the moves left it, the composition ends in the document's
  // scene.
  S3DScene* at = document.composition->GetScene();
  if (at != &document.scene) {
    Move(document, at, &document.scene);
  }
}

}  // namespace SceneLocksTest
