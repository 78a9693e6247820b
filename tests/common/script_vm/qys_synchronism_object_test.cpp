// The synchronisation objects of scripts: signal events, semaphores and
// mutexes made and used from a module as scripts do, waits that notice a
// stop or the object going away, and their saved state.
#include "common/script_vm/qys_synchronism_object.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "common/script_vm/qys_retirement.h"
#include "common/script_vm/qys_thread_object.h"
#include "common/system/s_smart_buffer.h"
#include "qys_host_fixture.h"
#include "support/trace_capture.h"

namespace {

using QYSZorvik2::MutexObject;
using QYSZorvik2::SemaphoreObject;
using QYSZorvik2::SignalEventObject;
using QYSZorvik2::SynchronismObject;
using QYSZorvik2::ThreadObject;
using QYSZorvik2Processor::Context;

constexpr uint64_t kWaitForever = ~uint64_t{0};

class Synchronisation : public ZorvikTest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    for (const auto& [name, count] : std::initializer_list<std::pair<const char*, uint32_t>>{
             {"SSystem::Synchronism::Value", 1},
             {"SSystem::Synchronism::Wait", 2},
             {"SSystem::SignalEvent::Create", 1},
             {"SSystem::SignalEvent::SetSignal", 1},
             {"SSystem::SignalEvent::ResetSignal", 1},
             {"SSystem::Semaphore::Create", 2},
             {"SSystem::Semaphore::Release", 1},
             {"SSystem::Mutex::Create", 0},
             {"SSystem::Mutex::Release", 1}}) {
      Forward(name, count);
    }
    Load();
  }

  int64_t Value(uint64_t object) {
    return static_cast<int64_t>(Call("SSystem::Synchronism::Value", {object}));
  }

  // A wait made directly on a thread's context, inside a native call as the
  // machine makes one.
  static int WaitOn(ThreadObject* thread, uint64_t object, uint64_t timeout) {
    QYSZorvik2Processor::NativeCallScope scope(thread);
    uint64_t slots[2] = {object, timeout};
    thread->countArgumentSlots = 2;
    const char16_t* error = qys_nakedcall_SSystem_Synchronism_Wait(thread, slots);
    return error != nullptr ? -1 : static_cast<int>(thread->regs[QYSZorvik2Processor::REG_ACC]);
  }
  static void ReleaseMutexOn(ThreadObject* thread, uint64_t mutex) {
    uint64_t slots[1] = {mutex};
    thread->countArgumentSlots = 1;
    qys_nakedcall_SSystem_Mutex_Release(thread, slots);
  }

  // A pooled thread whose context counts as running.
  ThreadObject* RunningThread() {
    ThreadObject* thread = machine->AcquireThread();
    thread->SetRunState(QYSZorvik2Processor::STATE_RUNNING);
    m_threads.push_back(thread);
    return thread;
  }
  void TearDown() override {
    for (ThreadObject* thread : m_threads) {
      thread->SetRunState(QYSZorvik2Processor::STATE_ENDED);
      machine->ReleaseThread(thread);
    }
    HostTest::TearDown();
  }

 private:
  std::vector<ThreadObject*> m_threads;
};

TEST_F(Synchronisation, SignalEventsStaySetForEveryWaiter) {
  const uint64_t event = Call("SSystem::SignalEvent::Create", {0});
  ASSERT_NE(event, 0u);
  EXPECT_EQ(Value(event), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Call("SSystem::Synchronism::Wait", {event, 0}), 4u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10))
      << "a time-out of 0 tests once";
  EXPECT_EQ(Call("SSystem::Synchronism::Wait", {event, static_cast<uint64_t>(-5)}), 4u);
  Call("SSystem::SignalEvent::SetSignal", {event});
  EXPECT_EQ(Call("SSystem::Synchronism::Wait", {event, 0}), 0u);
  EXPECT_EQ(Call("SSystem::Synchronism::Wait", {event, kWaitForever}), 0u);
  EXPECT_EQ(Value(event), 1);
  Call("SSystem::SignalEvent::ResetSignal", {event});
  EXPECT_EQ(Call("SSystem::Synchronism::Wait", {event, 30}), 4u);
  EXPECT_EQ(Value(Call("SSystem::SignalEvent::Create", {1})), 1);
}

TEST_F(Synchronisation, SemaphoresCountBetweenZeroAndTheirMaximum) {
  const struct {
    int64_t initial;
    int64_t maximum;
    int releases;
    int64_t value;
  } cases[] = {
      {5, 3, 0, 3},  // the count starts at most at the maximum
      {0, 2, 0, 0},
      {1, 2, 3, 2},  // releases stop at the maximum
      {0, 2, 1, 1},
  };
  for (const auto& c : cases) {
    const uint64_t semaphore =
        Call("SSystem::Semaphore::Create",
             {static_cast<uint64_t>(c.initial), static_cast<uint64_t>(c.maximum)});
    for (int i = 0; i < c.releases; ++i) {
      Call("SSystem::Semaphore::Release", {semaphore});
    }
    EXPECT_EQ(Value(semaphore), c.value) << c.initial << "/" << c.maximum;
    EXPECT_EQ(ObjectAt<SemaphoreObject>(semaphore)->GetMaximum(), c.maximum);
    for (int64_t unit = 0; unit < c.value; ++unit) {
      EXPECT_EQ(Call("SSystem::Synchronism::Wait", {semaphore, 0}), 0u);
    }
    EXPECT_EQ(Call("SSystem::Synchronism::Wait", {semaphore, 0}), 4u) << "every unit taken once";
  }
  const uint64_t event = Call("SSystem::SignalEvent::Create", {0});
  Call("SSystem::Semaphore::Release", {event});
  ASSERT_EQ(raised.texts.size(), 1u);
  EXPECT_EQ(Utf8(raised.texts[0].c_str()), "invalid this pointer at SSemaphore::Release");
}

// The owner takes its mutex again and must release it as often; another
// thread's release changes nothing, and its wait succeeds only then.
TEST_F(Synchronisation, MutexesAreRecursiveForTheirOwnerOnly) {
  const uint64_t mutex = Call("SSystem::Mutex::Create", {});
  ASSERT_NE(mutex, 0u);
  EXPECT_EQ(Value(mutex), 1);
  ThreadObject* owner = RunningThread();
  ThreadObject* other = RunningThread();
  ASSERT_NE(owner->handle, other->handle);
  EXPECT_EQ(WaitOn(owner, mutex, 0), 0);
  EXPECT_EQ(WaitOn(owner, mutex, kWaitForever), 0);
  EXPECT_EQ(Value(mutex), 0);
  EXPECT_EQ(ObjectAt<MutexObject>(mutex)->GetOwner(), owner->handle);
  EXPECT_EQ(ObjectAt<MutexObject>(mutex)->GetRecursion(), 2u);
  EXPECT_EQ(WaitOn(other, mutex, 0), 4);
  ReleaseMutexOn(other, mutex);
  EXPECT_EQ(ObjectAt<MutexObject>(mutex)->GetRecursion(), 2u) << "only the owner releases";
  ReleaseMutexOn(owner, mutex);
  EXPECT_EQ(WaitOn(other, mutex, 20), 4);
  ReleaseMutexOn(owner, mutex);
  EXPECT_EQ(Value(mutex), 1);
  EXPECT_EQ(WaitOn(other, mutex, 0), 0);
  EXPECT_EQ(ObjectAt<MutexObject>(mutex)->GetOwner(), other->handle);
}

// Two threads contend for one unit at a time: a set event never lets both
// through.
TEST_F(Synchronisation, WaitersNeverShareAUnit) {
  const uint64_t semaphore = Call("SSystem::Semaphore::Create", {1, 1});
  std::atomic<int> inside{0};
  std::atomic<bool> shared{false};
  auto worker = [&](ThreadObject* thread) {
    for (int round = 0; round < 200; ++round) {
      ASSERT_EQ(WaitOn(thread, semaphore, kWaitForever), 0);
      if (++inside > 1) {
        shared = true;
      }
      --inside;
      ObjectAt<SemaphoreObject>(semaphore)->Release();
    }
  };
  std::thread a(worker, RunningThread());
  std::thread b(worker, RunningThread());
  a.join();
  b.join();
  EXPECT_FALSE(shared.load());
  EXPECT_EQ(Value(semaphore), 1);
}

// A thread that is being stopped leaves its wait within a step (10 ms),
// with or without a time-out.
TEST_F(Synchronisation, WaitsEndSoonAfterAStopRequest) {
  const uint64_t event = Call("SSystem::SignalEvent::Create", {0});
  for (uint64_t timeout : {kWaitForever, uint64_t{60000}}) {
    ThreadObject* thread = RunningThread();
    std::atomic<int> result{-1};
    std::atomic<int64_t> ended{0};
    std::thread waiter([&] {
      result = WaitOn(thread, event, timeout);
      ended = std::chrono::steady_clock::now().time_since_epoch().count();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto asked = std::chrono::steady_clock::now();
    thread->SetRunState(QYSZorvik2Processor::STATE_SUSPENDED);
    waiter.join();
    EXPECT_EQ(result.load(), 2);
    const auto late = std::chrono::steady_clock::duration(ended.load()) - asked.time_since_epoch();
    // The wait looks at the run state every 10 ms; a loaded machine wakes
    // the waiter late by a few slices at most.
    EXPECT_LT(late, std::chrono::milliseconds(50)) << "timeout " << timeout;
  }
}

// The object a thread waits on is deleted by another thread: the wait sees
// it gone at its next step and ends as a time-out, touching nothing freed.
TEST_F(Synchronisation, AWaitOnADeletedObjectEnds) {
  ZorvikTest::TraceCapture trace;
  for (bool event : {true, false}) {
    const uint64_t object = event ? Call("SSystem::SignalEvent::Create", {0})
                                  : Call("SSystem::Semaphore::Create", {0, 1});
    ThreadObject* thread = RunningThread();
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = WaitOn(thread, object, kWaitForever); });
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    machine->DeleteObject(object, machine->main_thread);
    waiter.join();
    EXPECT_EQ(result.load(), 4);
    EXPECT_EQ(machine->GetObject(static_cast<uint32_t>(object >> 32)), nullptr);
  }
  EXPECT_TRUE(trace.Contains("deleted while a thread waited on it"));
}

// Value, maximum, owner and count survive a save; the event follows the value.
TEST_F(Synchronisation, StateIsSavedAndLoaded) {
  SignalEventObject event;
  event.SetSignal();
  SemaphoreObject semaphore;
  semaphore.Reset(2, 5);
  MutexObject mutex;
  ThreadObject* owner = RunningThread();
  const uint64_t registered = Register(new MutexObject);
  ASSERT_EQ(WaitOn(owner, registered, 0), 0);
  ASSERT_EQ(WaitOn(owner, registered, 0), 0);

  SSystem::SSmartBuffer saved;
  ASSERT_EQ(event.SaveObject(&saved, machine.get(), nullptr), 0);
  ASSERT_EQ(semaphore.SaveObject(&saved, machine.get(), nullptr), 0);
  ASSERT_EQ(ObjectAt<MutexObject>(registered)->SaveObject(&saved, machine.get(), nullptr), 0);
  EXPECT_EQ(saved.GetLength(), 8u + 16u + 16u);

  saved.Seek(0, SSystem::SFileInterface::SeekBegin);
  SignalEventObject eventBack;
  SemaphoreObject semaphoreBack;
  MutexObject mutexBack;
  ASSERT_EQ(eventBack.LoadObject(&saved, machine.get(), nullptr), 0);
  ASSERT_EQ(semaphoreBack.LoadObject(&saved, machine.get(), nullptr), 0);
  ASSERT_EQ(mutexBack.LoadObject(&saved, machine.get(), nullptr), 0);
  EXPECT_EQ(eventBack.Value(), 1);
  EXPECT_TRUE(eventBack.TryAcquire(owner)) << "the event was set again";
  EXPECT_EQ(semaphoreBack.Value(), 2);
  EXPECT_EQ(semaphoreBack.GetMaximum(), 5);
  EXPECT_EQ(mutexBack.Value(), 0);
  EXPECT_EQ(mutexBack.GetOwner(), owner->handle);
  EXPECT_EQ(mutexBack.GetRecursion(), 2u);
  EXPECT_EQ(mutex.LoadObject(&saved, machine.get(), nullptr), 1) << "nothing left to read";
}

}  // namespace
