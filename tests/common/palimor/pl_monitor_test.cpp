// Palimor::PLObject's monitor across threads: ownership by context with
// recursion, waits that time out, are notified or end on a stop, and the
// ownership a wait gives back. Every wait in here is bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_object.h"
#include "pl_test_support.h"
#include "support/wait_until.h"

namespace {

using Palimor::PLContext;
using Palimor::PLObject;
using PalimorTest::BareObject;

class PLMonitorTest : public PalimorTest::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    other = new PLContext(machine);
  }
  void TearDown() override {
    delete other;
    MachineTest::TearDown();
  }
  PLContext* other = nullptr;
};

TEST_F(PLMonitorTest, RecursiveOwnershipMakesOthersWait) {
  BareObject object;
  PLObject::MonitorOwner first;
  PLObject::MonitorOwner second;
  ASSERT_EQ(0, object.EnterMonitor(first, context));
  ASSERT_EQ(0, object.EnterMonitor(second, context));
  EXPECT_EQ(2, first.m_nCount);
  std::atomic<bool> entered{false};
  std::thread contender([&] {
    PLObject::MonitorOwner owner;
    EXPECT_EQ(0, object.EnterMonitor(owner, other));
    entered = true;
    EXPECT_TRUE(object.ExitMonitor(other));
  });
  EXPECT_FALSE(object.ExitMonitor(context));  // still owned once
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered);
  EXPECT_FALSE(object.ExitMonitor(other));  // not the owner: nothing changes
  EXPECT_TRUE(object.ExitMonitor(context));
  contender.join();
  EXPECT_TRUE(entered);
  EXPECT_EQ(nullptr, object.GetMonitorOwnerContext());
}

TEST_F(PLMonitorTest, WaitNeedsOwnershipAndATimeOutOfZeroOrMore) {
  BareObject object;
  EXPECT_EQ(1, object.WaitMonitor(context, 10));
  PLObject* exception = context->TakeException();
  ASSERT_NE(nullptr, exception);
  EXPECT_EQ(machine->FindClass(u"IllegalMonitorStateException"), exception->GetClass());
  EXPECT_EQ("オブジェクトモニタを所有していません", TextOf(exception));

  PLObject::MonitorOwner owner;
  ASSERT_EQ(0, object.EnterMonitor(owner, context));
  EXPECT_EQ(1, object.WaitMonitor(context, -1));
  exception = context->TakeException();
  ASSERT_NE(nullptr, exception);
  EXPECT_EQ(machine->FindClass(u"IllegalArgumentException"), exception->GetClass());
  EXPECT_EQ("タイムアウト時間が負数です", TextOf(exception));
  EXPECT_EQ(context, object.GetMonitorOwnerContext());
  EXPECT_TRUE(object.ExitMonitor(context));
}

// After a timed-out wait and after a stop-ended one, the waiter owns the
// monitor again with its recursion count, also when another context held it
// meanwhile.
TEST_F(PLMonitorTest, OwnershipComesBackAfterTimeOutAndStop) {
  BareObject object;
  PLObject::MonitorOwner owner;
  PLObject::MonitorOwner again;
  ASSERT_EQ(0, object.EnterMonitor(owner, context));
  ASSERT_EQ(0, object.EnterMonitor(again, context));
  EXPECT_EQ(4, object.WaitMonitor(context, 20));
  EXPECT_EQ(context, object.GetMonitorOwnerContext());
  EXPECT_EQ(2, owner.m_nCount);

  // The other context takes the monitor while we wait and holds it past the
  // stop request.
  std::atomic<bool> holding{false};
  std::atomic<bool> release{false};
  std::thread helper([&] {
    PLObject::MonitorOwner helperOwner;
    EXPECT_EQ(0, object.EnterMonitor(helperOwner, other));
    holding = true;
    context->RequestStop();
    while (!release) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(object.ExitMonitor(other));
  });
  std::thread releaser([&] {
    ZorvikTest::WaitUntil([&] { return holding.load(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    release = true;
  });
  EXPECT_EQ(2, object.WaitMonitor(context, 60000));
  helper.join();
  releaser.join();
  EXPECT_EQ(context, object.GetMonitorOwnerContext());
  EXPECT_EQ(2, owner.m_nCount);
  context->ClearControlState();
  EXPECT_FALSE(object.ExitMonitor(context));
  EXPECT_TRUE(object.ExitMonitor(context));
}

TEST_F(PLMonitorTest, NotifyWakesAWaiterOfKindOneOnly) {
  BareObject object;
  EXPECT_FALSE(object.SignalFirstMonitorWaiter(PLObject::Monitor::kindNotify));
  std::atomic<int> result{-1};
  std::thread waiter([&] {
    PLObject::MonitorOwner owner;
    EXPECT_EQ(0, object.EnterMonitor(owner, other));
    result = object.WaitMonitor(other, 0);
    EXPECT_TRUE(object.ExitMonitor(other));
  });
  // Wait until the waiter has released the monitor into its wait.
  PLObject::MonitorOwner owner;
  ASSERT_TRUE(ZorvikTest::WaitUntil(
      [&] {
        if (object.EnterMonitor(owner, context) != 0) {
          return false;
        }
        bool notified = object.SignalFirstMonitorWaiter(PLObject::Monitor::kindNotify);
        object.ExitMonitor(context);
        return notified;
      }));
  waiter.join();
  EXPECT_EQ(0, result);
}

}  // namespace
