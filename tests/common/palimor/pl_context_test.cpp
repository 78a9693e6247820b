// Palimor::PLContext: pools, holders, call state, exceptions, class paths and
// interruptible waits.
#include "common/palimor/pl_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_object_holder.h"
#include "common/palimor/pl_script.h"
#include "common/system/s_parser_error.h"
#include "common/system/s_reference.h"
#include "common/system/s_signal_event.h"
#include "pl_test_support.h"

namespace {

using Palimor::PLContext;
using Palimor::PLObject;

class PLContextTest : public PalimorTest::MachineTest {};

// Pools keep 16 values a type; the 17th is freed; reuse is last in, first
// out.
TEST_F(PLContextTest, PoolsKeepSixteenAndReuseLastFirst) {
  std::vector<PLObject*> numbers;
  for (int i = 0; i < 17; ++i) {
    numbers.push_back(context->NewNumber(i));
  }
  // Make sure the pool starts empty of anything this test did not put in.
  for (PLObject* number : numbers) {
    context->ReleaseObject(number);
  }
  // Numbers 0..15 are pooled, the 17th (numbers[16]) was deleted: the next 16
  // factories hand out numbers[15] down to numbers[0].
  for (int i = 15; i >= 0; --i) {
    PLObject* reused = context->NewReal(1.5);
    EXPECT_EQ(numbers[i], reused) << i;
    numbers[i] = reused;
  }
  for (int i = 0; i < 16; ++i) {
    context->ReleaseObject(numbers[i]);
  }
}

TEST_F(PLContextTest, HolderReturnsToTheContextOrDeletes) {
  PLObject* integer = context->NewInteger(5, Palimor::integerInt64);
  SSystem::SReference watch(integer);
  { Palimor::PLObjectHolder holder(integer, context); }
  EXPECT_EQ(integer, watch.GetTarget());
  PLObject* again = context->NewInteger(6, Palimor::integerInt64);
  EXPECT_EQ(integer, again);
  { Palimor::PLObjectHolder holder(again, nullptr); }
  EXPECT_EQ(nullptr, watch.GetTarget());
}

TEST_F(PLContextTest, CallStateGuardRestoresTheCallersReturn) {
  // A call that returns normally while an outer return was pending.
  context->SetReturnValue(context->NewString(u"outer"));
  {
    PLContext::CallStateGuard guard(context);
    EXPECT_EQ(Palimor::controlNone, context->GetControlState());
    context->SetReturnValue(context->NewString(u"inner"));
    context->ReleaseObject(context->TakeReturnValue());
    context->SetControlState(Palimor::controlNone);
  }
  EXPECT_EQ(Palimor::controlReturn, context->GetControlState());
  EXPECT_EQ("outer", TextOf(context->TakeReturnValue()));

  // A call that raised drops the saved value and writes the state back.
  context->SetReturnValue(context->NewString(u"dropped"));
  {
    PLContext::CallStateGuard guard(context);
    context->RaiseException(u"failed");
  }
  EXPECT_EQ(nullptr, context->TakeReturnValue());
  EXPECT_EQ(Palimor::controlReturn, context->GetControlState());
  EXPECT_EQ("failed", TakeMessage());

  // A stop requested during a call ends the caller too.
  context->ClearControlState();
  {
    PLContext::CallStateGuard guard(context);
    context->RequestStop();
  }
  EXPECT_EQ(Palimor::controlStop, context->GetControlState());
  context->ClearControlState();

  // A call that saved nothing hands none back whatever state it left, and
  // leaves its own pending value alone.
  for (const int32_t left : {Palimor::controlReturn, Palimor::controlBreak, Palimor::controlContinue}) {
    PLObject* value = context->NewString(u"inner");
    {
      PLContext::CallStateGuard guard(context);
      context->SetReturnValue(value);
      context->SetControlState(left);
    }
    EXPECT_EQ(Palimor::controlNone, context->GetControlState()) << left;
    EXPECT_EQ(value, context->TakeReturnValue()) << left;
    context->ReleaseObject(value);
  }
}

TEST_F(PLContextTest, FirstExceptionWinsAndCarriesItsPosition) {
  Palimor::PLScript script;
  context->SetCurrentPosition(&script, 3);
  context->RaiseException(u"first");
  context->SetCurrentPosition(&script, 9);
  context->RaiseException(u"second");
  EXPECT_EQ(3, context->GetExceptionPosition().nOffset);
  EXPECT_EQ("first", TakeMessage());
  context->RaiseExceptionByName(u"npe", u"NullPointerException");
  PLObject* exception = context->TakeException();
  EXPECT_EQ(machine->FindClass(u"NullPointerException"), exception->GetClass());
  EXPECT_EQ("Exception", PalimorTest::U8(exception->GetTypeName()));
  EXPECT_NE(nullptr, exception->IsInstanceOfName(u"Exception"));
  context->ReleaseObject(exception);
  context->SetCurrentPosition(nullptr, 0);
}

TEST_F(PLContextTest, ReportGivesLineAndColumnAndClears) {
  SSystem::SParserErrorLogger logger;
  context->ReportException(&logger);
  EXPECT_EQ(0u, logger.m_arrayErrors.GetLength());

  Palimor::PLScript script;
  script.m_strSourceName = u"main.txt";
  script.m_strSourceText = u"a = 1;\r\nb = c;\r\n";
  context->SetCurrentPosition(&script, 12);
  context->RaiseException(u"undefined");
  context->ReportException(&logger);
  context->SetCurrentPosition(nullptr, 0);
  EXPECT_FALSE(context->HasException());
  ASSERT_EQ(1u, logger.m_arrayErrors.GetLength());
  const auto* record = logger.m_arrayErrors[0];
  EXPECT_EQ("undefined", ZorvikTest::Utf8(record->m_strMessage));
  EXPECT_EQ("main.txt", ZorvikTest::Utf8(record->m_strSource));
  EXPECT_EQ(2, record->m_nLine);
  EXPECT_EQ(5, record->m_nColumn);
}

TEST_F(PLContextTest, FindClassWalksNestedClassPaths) {
  PLContext* main = machine->GetMainContext();
  auto* a = new Palimor::PLClass(machine->GetBuiltins().pClass, u"A");
  auto* b = new Palimor::PLClass(machine->GetBuiltins().pClass, u"B");
  auto* c = new Palimor::PLClass(machine->GetBuiltins().pClass, u"C");
  context->ReleaseObject(b->CreateMember(main, u"C", c));
  context->ReleaseObject(b->CreateMember(main, u"n", main->NewNumber(1)));
  context->ReleaseObject(a->CreateMember(main, u"B", b));
  context->ReleaseObject(machine->CreateMember(main, u"A", a));
  EXPECT_EQ(c, context->FindClass(u"A.B::C"));
  EXPECT_EQ(c, context->FindClass(u"A::B.C"));
  EXPECT_EQ("A.B.C", ZorvikTest::Utf8(c->GetQualifiedName()));
  EXPECT_EQ(nullptr, context->FindClass(u"A.B.n"));
  EXPECT_EQ(nullptr, context->FindClass(u"A.X"));
  EXPECT_EQ(nullptr, context->FindClass(u"A.B::C extra"));
  EXPECT_EQ(machine->GetBuiltins().pString, context->FindClass(u"String"));
}

TEST_F(PLContextTest, MemberHelpersClearWhatTheyRaise) {
  auto* object = new Palimor::PLGenericObject(nullptr, Palimor::typeGenericObject);
  EXPECT_EQ(1, context->SetMemberInteger(object, u"missing", 5));
  EXPECT_FALSE(context->HasException());
  EXPECT_EQ(1, context->SetMemberInteger(nullptr, u"x", 5));
  EXPECT_EQ("", ZorvikTest::Utf8(context->GetMemberString(object, u"missing")));
  context->ReleaseObject(object->CreateMember(context, u"s", context->NewPointer(nullptr, nullptr)));
  EXPECT_EQ(0, context->SetMemberString(object, u"s", u"text"));
  EXPECT_EQ("text", ZorvikTest::Utf8(context->GetMemberString(object, u"s")));
  context->ReleaseObject(object);
}

// A stop request from another thread ends a run that keeps writing its own
// control state (each call's return, the call giving its caller's state
// back, a continue cleared by its loop): a request that lands between a
// statement's look at the state and its write stays. Each round stops a
// fresh run after a different short time; a request that was lost leaves
// the run going, which the round then ends by asking again.
TEST_F(PLContextTest, StopRequestsOutlastTheStatesARunWrites) {
  machine->RunScriptText(context, u"function f(n) { return n + 1; } var k = 0;", u"declare.txt");
  ASSERT_FALSE(context->HasException());
  const char16_t* source = u"k = 0; while (true) { k = f(k); try { if (k > 0) continue; } finally { k = f(k); } }";
  std::mt19937 random(7);
  int lost = 0;
  int looped = 0;
  for (int round = 0; round < 400; ++round) {
    context->ClearControlState();
    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};
    std::thread runner([&] {
      started = true;
      machine->RunScriptText(context, source, u"stop.txt");
      ended = true;
    });
    // Timed from the thread's start, not its creation: on a loaded machine
    // a new thread may first run long after it was made.
    while (!started) {
      std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 800));
    context->RequestStop();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!ended) {
      ++lost;
      // Asked again and again, a run that drops requests still ends; one
      // that does not within seconds would hang the binary.
      for (int again = 0; !ended; ++again) {
        if (again == 10000) {
          std::fprintf(stderr, "a run went on through 10000 stop requests\n");
          std::abort();
        }
        context->RequestStop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    runner.join();
    if (lost != 0) {
      break;
    }
    ASSERT_FALSE(context->HasException()) << TakeMessage();
    looped += TextOf(machine->GetMember(context, u"k")) != "0" ? 1 : 0;
  }
  context->ClearControlState();
  EXPECT_EQ(lost, 0);
  // The stops met the loop, not the run's start.
  EXPECT_GT(looped, 300);
}

// A long wait ends with 2 soon after a stop request from another thread.
TEST_F(PLContextTest, InterruptibleWaitEndsOnStop) {
  SSystem::SSignalEvent never;
  never.Create(false);
  EXPECT_EQ(SSystem::WAIT_TIMEOUT, context->WaitInterruptible(&never, 30));
  std::vector<double> delays;
  for (int run = 0; run < 5; ++run) {
    std::atomic<int64_t> requested{0};
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      requested = std::chrono::steady_clock::now().time_since_epoch().count();
      context->RequestStop();
    });
    int result = context->WaitInterruptible(&never, 60000);
    auto ended = std::chrono::steady_clock::now().time_since_epoch().count();
    stopper.join();
    EXPECT_EQ(2, result);
    delays.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::duration(ended - requested)).count());
    // Already stopped: 2 at once.
    EXPECT_EQ(2, context->WaitInterruptible(&never, SSystem::WAIT_INFINITE));
    context->ClearControlState();
  }
  // The wait looks at the stop request every 10 ms: the middle delay stays
  // well under a slice several times as long, with room for a loaded
  // machine's late wake-ups.
  std::sort(delays.begin(), delays.end());
  EXPECT_LT(delays[2], 40.0);
}

}  // namespace
