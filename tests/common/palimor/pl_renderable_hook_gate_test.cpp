// Palimor::PLRenderableHookGate: holds, the gate's entries on one thread and
// across threads, a release while a thread waits for the gate, and whose
// holds a release waits for.
#include "common/palimor/classes/pl_renderable_hook_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "pl_test_support.h"

namespace {

using Palimor::PLObject;
using Palimor::PLRenderableHookGate;

class PLRenderableHookGateTest : public PalimorTest::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    script = context->NewString(u"script");
  }
  void TearDown() override {
    context->ReleaseObject(script);
    MachineTest::TearDown();
  }
  // Runs body on a thread of its own and waits for it.
  template <typename Body>
  static void OnOtherThread(Body body) {
    std::thread other(body);
    other.join();
  }

  // Another thread finds the gate free: it holds and enters at once.
  void ExpectFreeOnOtherThread(PLRenderableHookGate& gate) {
    OnOtherThread([&] {
      bool entered = false;
      EXPECT_EQ(gate.Begin(&entered), script);
      EXPECT_TRUE(entered);
      gate.End(entered);
      script->DropRef();
    });
  }

  PLObject* script = nullptr;
};

// A hold is a reference for its taker; the gate's holder enters again, and
// its holds are its own: neither it nor anyone else waits for them to go.
TEST_F(PLRenderableHookGateTest, TheHolderEntersAgainAndOthersHoldWithoutEntering) {
  PLRenderableHookGate gate(script);
  bool outer = false;
  bool inner = false;
  ASSERT_EQ(gate.Begin(&outer), script);
  ASSERT_EQ(gate.Begin(&inner), script);
  EXPECT_TRUE(outer);
  EXPECT_TRUE(inner);
  EXPECT_EQ(script->GetRefCount(), 3);
  EXPECT_FALSE(gate.IsHeldByOthers());
  bool otherEntered = true;
  bool heldBySelfSeenThere = false;
  OnOtherThread([&] {
    heldBySelfSeenThere = gate.IsHeldByOthers();
    bool entered = true;
    EXPECT_EQ(gate.Begin(&entered), script);
    otherEntered = entered;
    gate.End(entered);
    script->DropRef();
  });
  EXPECT_TRUE(heldBySelfSeenThere);
  EXPECT_FALSE(otherEntered);
  gate.End(inner);
  gate.End(outer);
  EXPECT_EQ(script->DropRef(), 2);
  EXPECT_EQ(script->DropRef(), 1);
  ExpectFreeOnOtherThread(gate);
}

// A thread waiting for the gate takes it when the holder lets go, or gives
// up without it once the reference is cleared; no hold begins after that.
TEST_F(PLRenderableHookGateTest, AWaitForTheGateEndsWithItOrWithTheRelease) {
  for (bool release : {false, true}) {
    PLRenderableHookGate gate(script);
    bool entered = false;
    ASSERT_EQ(gate.Begin(&entered), script);
    std::atomic<int> answer{-1};
    std::thread waiter([&] {
      bool own = true;
      if (gate.Begin(&own) != script) {
        return;
      }
      EXPECT_FALSE(own);
      answer = gate.Enter() ? 1 : 0;
      gate.End(answer == 1);
      script->DropRef();
    });
    while (!gate.IsHeldByOthers()) {
      std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(answer.load(), -1);
    if (release) {
      EXPECT_TRUE(gate.Clear(script));
      EXPECT_TRUE(gate.IsClearedByThisThread());
    }
    gate.End(entered);
    script->DropRef();
    waiter.join();
    EXPECT_EQ(answer.load(), release ? 0 : 1);
    bool after = false;
    EXPECT_EQ(gate.Begin(&after) == nullptr, release);
    if (!release) {
      gate.End(after);
      script->DropRef();
    }
    EXPECT_EQ(script->GetRefCount(), 1);
  }
}

// A release waits for the holds of other threads, not its own thread's,
// and only the reference it names (or any, without one) is cleared.
TEST_F(PLRenderableHookGateTest, AReleaseWaitsForOtherThreadsHoldsOnly) {
  PLRenderableHookGate gate(script);
  PLObject* other = context->NewString(u"other");
  EXPECT_FALSE(gate.Clear(other));
  context->ReleaseObject(other);
  std::atomic<bool> held{false};
  std::atomic<bool> letGo{false};
  std::thread holder([&] {
    bool entered = false;
    ASSERT_EQ(gate.Begin(&entered), script);
    held = true;
    while (!letGo.load()) {
      std::this_thread::yield();
    }
    gate.End(entered);
    script->DropRef();
  });
  while (!held.load()) {
    std::this_thread::yield();
  }
  EXPECT_TRUE(gate.Clear(nullptr));
  EXPECT_TRUE(gate.IsClearedByThisThread());
  EXPECT_TRUE(gate.IsHeldByOthers());
  std::thread waiter([&] {
    gate.WaitForOthers();
    EXPECT_TRUE(letGo.load());
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  letGo = true;
  waiter.join();
  holder.join();
  EXPECT_FALSE(gate.IsHeldByOthers());
  OnOtherThread([&] { EXPECT_FALSE(gate.IsClearedByThisThread()); });
}

// An object whose count is already at zero is ending elsewhere: no hold.
TEST_F(PLRenderableHookGateTest, AnObjectWhoseEndBeganGivesNoHold) {
  PLRenderableHookGate gate(script);
  ASSERT_EQ(script->DropRef(), 0);
  bool entered = true;
  EXPECT_EQ(gate.Begin(&entered), nullptr);
  EXPECT_EQ(script->GetRefCount(), 0);
  script->ResetRefCount();
  EXPECT_FALSE(gate.IsHeldByOthers());
  ExpectFreeOnOtherThread(gate);
}

}  // namespace
