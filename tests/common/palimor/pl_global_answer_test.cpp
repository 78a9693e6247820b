// Globals a context finds again from its kept answers, which hold the value
// they found and take no engine-wide lock: a method reaching a global
// through its captured scope, a program's statements reaching one through
// the program's scope, and a native method statement whose receiver and
// argument are globals. Each case changes the global between runs (the host
// replaces, removes or defines it again, a script hides it) and checks that
// the next run sees the change; the thread cases have one thread replace
// the globals while others read them through kept answers.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_namespace.h"
#include "common/palimor/pl_prepared_script.h"
#include "common/palimor/pl_virtual_machine.h"
#include "pl_script_support.h"

namespace {

constexpr uint32_t kGeometryGroups = 0x10 | 0x20;

class PLGlobalAnswerTest : public PalimorTest::ScriptTest {
 protected:
  void SetUp() override { SetUpMachine(kGeometryGroups); }

  // The value of source evaluated on own, set as the global name (the
  // value the global held before is let go of by the machine).
  void Replace(Palimor::PLContext& own, const char16_t* name, const char16_t* source) {
    Palimor::PLObject* value = own.EvaluateSource(source, nullptr, nullptr);
    ASSERT_NE(nullptr, value) << ZorvikTest::Utf8(SSystem::SString(source));
    own.ReleaseObject(machine->SetMember(&own, name, value));
  }
  void Remove(const char16_t* name) { context->ReleaseObject(machine->DeleteMember(context, name)); }
  void Define(const char16_t* name, const char16_t* source) {
    Palimor::PLObject* value = context->EvaluateSource(source, nullptr, nullptr);
    ASSERT_NE(nullptr, value);
    context->ReleaseObject(machine->CreateMember(context, name, value));
  }

  // source prepared once and run by RunCode on the test's context: the
  // text of `result` after the run, or "!" and the message raised.
  std::string RunPrepared(Palimor::PLPreparedScript& prepared) {
    prepared.GetCode().SetCursor(0);
    context->RunCode(prepared.GetCode(), nullptr);
    return context->HasException() ? "!" + TakeMessage() : TextOf(machine->GetMember(context, u"result"));
  }
};

// A method reaches a global through its captured scope: reads it three
// times a call, or stores into it (an Integer store writes the global's own
// value, which the host reads back); the host replaces the global (with an
// Integer or a String), removes it and defines it again between calls.
TEST_F(PLGlobalAnswerTest, MethodSeesTheGlobalTheHostChanged) {
  enum class Host { call, replace, remove, define, read };
  struct Step {
    Host host;
    const char16_t* source;  // the value the host sets
    const char* expected;    // the call's result, or the global's text
  };
  struct Case {
    const char* setup;
    const char* call;
    const char16_t* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"var gv = 'a'; class C { function f() { var s = ''; var i = 0; "
       "while (i < 3) { s = s + gv; i = i + 1; } return s; } } var c = new C();",
       "result = c.f();",
       u"gv",
       {{Host::call, nullptr, "aaa"},
        {Host::call, nullptr, "aaa"},
        {Host::replace, u"\"b\"", nullptr},
        {Host::call, nullptr, "bbb"},
        {Host::remove, nullptr, nullptr},
        {Host::call, nullptr, "!未定義シンボル 'gv'"},
        {Host::define, u"\"c\"", nullptr},
        {Host::call, nullptr, "ccc"}}},
      {"var moves = 0; class C { function on() { moves = moves + 1; moves = moves + 1; return moves; } } "
       "var c = new C();",
       "result = c.on();",
       u"moves",
       {{Host::call, nullptr, "2"},
        {Host::call, nullptr, "4"},
        {Host::read, nullptr, "4"},
        {Host::replace, u"40", nullptr},
        {Host::call, nullptr, "42"},
        {Host::read, nullptr, "42"},
        {Host::replace, u"\"s\"", nullptr},
        {Host::call, nullptr, "s11"},
        {Host::remove, nullptr, nullptr},
        {Host::call, nullptr, "!未定義シンボル 'moves'"},
        {Host::define, u"7", nullptr},
        {Host::call, nullptr, "9"},
        {Host::read, nullptr, "9"}}},
  };
  for (const Case& one : cases) {
    TearDown();
    SetUp();
    ASSERT_EQ("null", Run(one.setup)) << one.setup;
    for (size_t i = 0; i < one.steps.size(); ++i) {
      const Step& step = one.steps[i];
      switch (step.host) {
        case Host::call:
          EXPECT_EQ(step.expected, Run(one.call, false)) << one.setup << " step " << i;
          break;
        case Host::read:
          EXPECT_EQ(step.expected, TextOf(machine->GetMember(context, one.name))) << one.setup << " step " << i;
          break;
        case Host::replace:
          Replace(*context, one.name, step.source);
          break;
        case Host::remove:
          Remove(one.name);
          break;
        case Host::define:
          Define(one.name, step.source);
          break;
      }
    }
  }
}

// A global kept for a scope on the globals, then hidden by the same name
// defined in that scope, shown again when it goes, then removed.
TEST_F(PLGlobalAnswerTest, GlobalHiddenByANearerName) {
  Define(u"gx", u"\"global\"");
  const Palimor::PLCodeSymbol symbol(0, SSystem::SString(u"gx"));
  Palimor::PLObject* scope = context->NewNamespace();
  static_cast<Palimor::PLNamespace*>(scope)->SetLink(context, nullptr, Palimor::accessPrivate,
                                                     Palimor::PLObject::Retain(machine));
  context->PushFrame(nullptr, scope, Palimor::accessPrivate, true, nullptr);
  auto find = [&]() {
    Palimor::PLObject* value = context->FindVariable(&symbol);
    return value != nullptr ? TextOf(value) : "<none>";
  };
  EXPECT_EQ("global", find());
  EXPECT_EQ("global", find());
  context->ReleaseObject(scope->CreateMember(context, u"gx", context->NewString(u"near")));
  EXPECT_EQ("near", find());
  context->ReleaseObject(scope->DeleteMember(context, u"gx"));
  EXPECT_EQ("global", find());
  Remove(u"gx");
  EXPECT_EQ("<none>", find());
  context->ClearException();
  context->PopFrame();
}

// The native method statement with a global receiver and argument: the
// host replaces the argument, removes the receiver and defines it again.
TEST_F(PLGlobalAnswerTest, NativeStatementOnGlobalsTheHostChanged) {
  ASSERT_EQ("null", Run("var acc = new Vector3D4(0, 0, 0, 0); var v = new Vector3D4(1, 2, 3, 4);"));
  Palimor::PLPreparedScript prepared;
  ASSERT_EQ(0, prepared.Prepare(machine, u"var i = 0; while (i < 3) { acc.add(v); i = i + 1; } "
                                         u"result = \"\" + acc.x + \" \" + acc.w;"));
  EXPECT_EQ("3. 12.", RunPrepared(prepared));
  Replace(*context, u"v", u"new Vector3D4(10, 20, 30, 40)");
  EXPECT_EQ("33. 132.", RunPrepared(prepared));
  Remove(u"acc");
  EXPECT_EQ("!未定義シンボル 'acc'", RunPrepared(prepared));
  Define(u"acc", u"new Vector3D4(1, 1, 1, 1)");
  EXPECT_EQ("31. 121.", RunPrepared(prepared));
}

// Readers run a method that reads a global string (once a round: two reads
// may see two values), and a native statement on a global matrix and
// vector, while one thread replaces all three again and again: every read
// finds one of the values the global held, alive.
TEST_F(PLGlobalAnswerTest, ReadersWhileAThreadReplacesTheGlobals) {
  ASSERT_EQ("null", Run("var g = 'a'; var m = new Matrix4D(); var v = new Vector3D4(1, 2, 3, 1);"
                        "var r0; var r1; var r2; var r3; class R { function reads() { var k = 0; var i = 0;"
                        "  while (i < 150) { m.mul(v); var x = g; if (x == 'a' || x == 'b') { k = k + 1; } i = i + 1; }"
                        "  return k; } } var r = new R();"));
  constexpr int kReaders = 4;
  for (int repeat = 0; repeat < 20; ++repeat) {
    std::atomic<int> running{kReaders};
    std::vector<std::string> answers(kReaders);
    std::vector<std::thread> threads;
    for (int t = 0; t < kReaders; ++t) {
      threads.emplace_back([&, t] {
        Palimor::PLContext own(machine);
        const std::string name = "r" + std::to_string(t);
        const SSystem::SString run = ZorvikTest::Utf16(name + " = r.reads();");
        for (int round = 0; round < 3; ++round) {
          machine->RunScriptText(&own, run.GetString(), u"reader.txt");
          if (own.HasException()) {
            answers[t] += "!";
            own.ClearException();
          }
          SSystem::SString text;
          Palimor::PLObject* value = machine->GetMember(&own, ZorvikTest::Utf16(name).GetString());
          const bool read = value != nullptr && value->ToString(text);
          answers[t] += (round == 0 ? "" : " ") + (read ? ZorvikTest::Utf8(text) : "?");
          own.ReleaseObject(value);
        }
        --running;
      });
    }
    threads.emplace_back([&] {
      Palimor::PLContext own(machine);
      for (int i = 0; i == 0 || running > 0; ++i) {
        Replace(own, u"g", i % 2 == 0 ? u"\"b\"" : u"\"a\"");
        Replace(own, u"m", u"new Matrix4D()");
        Replace(own, u"v", u"new Vector3D4(3, 2, 1, 1)");
      }
    });
    for (std::thread& thread : threads) {
      thread.join();
    }
    for (const std::string& answer : answers) {
      EXPECT_EQ("150 150 150", answer) << "repeat " << repeat;
    }
  }
}

// Threads run one method whose store into a global Integer is made under a
// monitor, while another thread replaces a second global again and again
// (each replacement moves the globals' version on, so the stores' kept
// answers are walked again): no store is lost and every value stays alive.
TEST_F(PLGlobalAnswerTest, StoresUnderAMonitorWhileAThreadReplacesAGlobal) {
  ASSERT_EQ("null", Run("var total = 0; var other = 'a'; var lock = {}; class B { function bump(n) { var i = 0; "
                        "while (i < n) { synchronized (lock) { total = total + 1; } i = i + 1; } return i; } } "
                        "var b = new B();"));
  constexpr int kThreads = 4;
  constexpr int kRounds = 3;
  for (int repeat = 0; repeat < 20; ++repeat) {
    Replace(*context, u"total", u"0");
    std::atomic<int> running{kThreads};
    std::vector<std::string> answers(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        Palimor::PLContext own(machine);
        for (int round = 0; round < kRounds; ++round) {
          Palimor::PLObject* value = own.EvaluateSource(u"b.bump(100)", nullptr, nullptr);
          SSystem::SString text;
          answers[t] += value != nullptr && value->ToString(text) ? ZorvikTest::Utf8(text) : "!";
          own.ReleaseObject(value);
          own.ClearException();
        }
        --running;
      });
    }
    threads.emplace_back([&] {
      Palimor::PLContext own(machine);
      for (int i = 0; i == 0 || running > 0; ++i) {
        Replace(own, u"other", i % 2 == 0 ? u"\"b\"" : u"\"a\"");
      }
    });
    for (std::thread& thread : threads) {
      thread.join();
    }
    for (const std::string& answer : answers) {
      EXPECT_EQ("100100100", answer) << "repeat " << repeat;
    }
    EXPECT_EQ(std::to_string(kThreads * kRounds * 100), TextOf(machine->GetMember(context, u"total")))
        << "repeat " << repeat;
  }
}

}  // namespace
