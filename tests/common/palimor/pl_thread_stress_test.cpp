// Script threads racing on shared values: globals, array elements, map
// members, a closure's cell and a class redefined while it is called, with
// and without `synchronized`. A race a script makes may give it a wrong
// value, never a fault of the engine: each case runs its bodies at once, each
// on a thread and a context of its own, under the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_dynamic_object.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_reference.h"
#include "pl_script_support.h"

namespace {

struct StressCase {
  const char* name;
  const char* setup;
  std::vector<const char*> bodies;  // each runs as `while (i < N) { body; i = i + 1; }`
};

class PLThreadStressTest : public PalimorTest::ScriptTest, public ::testing::WithParamInterface<StressCase> {
 protected:
  static constexpr int kRounds = 5000;

  void SetUp() override {
    machine = new Palimor::PLVirtualMachine;
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(1));
    context = new Palimor::PLContext(machine);
  }

  // Runs each body in a loop of kRounds on a thread and context of its own,
  // all at once; answers the messages of the exceptions the runs left.
  std::vector<std::string> RunAtOnce(const std::vector<const char*>& bodies) {
    std::vector<std::string> messages(bodies.size());
    std::vector<std::thread> threads;
    for (size_t t = 0; t < bodies.size(); ++t) {
      threads.emplace_back([this, t, &bodies, &messages] {
        Palimor::PLContext own(machine);
        std::string source = "(function() { var i = 0; while (i < " + std::to_string(kRounds) +
                             ") { " + bodies[t] + "; i = i + 1; } })();";
        std::replace(source.begin(), source.end(), '\'', '"');
        SSystem::SString text = ZorvikTest::Utf16(source);
        machine->RunScriptText(&own, text.GetString(), u"thread.txt");
        if (own.HasException()) {
          Palimor::PLObject* exception = own.TakeException();
          SSystem::SString message;
          messages[t] = exception != nullptr && exception->ToString(message) ? ZorvikTest::Utf8(message) : "?";
          own.ReleaseObject(exception);
        }
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    return messages;
  }
};

// Every body runs to its end, and the values the threads left are still
// values the script can read.
TEST_P(PLThreadStressTest, EveryThreadEndsAndTheSharedValuesStayReadable) {
  const StressCase& c = GetParam();
  ASSERT_EQ(Run(c.setup, false), "<no result>");
  const std::vector<std::string> messages = RunAtOnce(c.bodies);
  for (size_t t = 0; t < messages.size(); ++t) {
    EXPECT_EQ(messages[t], "") << c.bodies[t];
  }
  const std::string left = Run("result = '' + shared;");
  EXPECT_NE(left.rfind('!', 0), 0u) << left;
}

// Two threads storing into one cell at once: each store hands back a
// different old target, so every value stored is released once.
TEST_F(PLThreadStressTest, StoresIntoOneCellAtOnceReleaseEachOldTargetOnce) {
  constexpr int kStores = 20000;
  auto* cell = static_cast<Palimor::PLPointer*>(context->NewPointer(context->NewString(u"first", 5), nullptr));
  std::vector<Palimor::PLObject*> values[2];
  for (std::vector<Palimor::PLObject*>& list : values) {
    for (int i = 0; i < kStores; ++i) {
      list.push_back(new Palimor::PLDynamicObject(nullptr, Palimor::typeDynamicObject));
    }
  }
  std::atomic<int> ready{0};
  auto store = [&](const std::vector<Palimor::PLObject*>& list) {
    ready.fetch_add(1);
    while (ready.load() < 2) {
    }
    for (Palimor::PLObject* value : list) {
      Palimor::PLObject::Release(cell->ExchangeTarget(value));
    }
  };
  std::thread other(store, std::cref(values[1]));
  store(values[0]);
  other.join();
  Palimor::PLObject* last = cell->GetTarget();
  EXPECT_TRUE(last == values[0].back() || last == values[1].back());
  EXPECT_EQ(last->GetRefCount(), 1);
  context->ReleaseObject(cell);
}

// Script threads call a class's methods while the host changes the class
// on another thread: an overload replaced by one of the same signature, a
// function replaced whole, names added past the table's hash index and
// removed again. A call runs the old or the new function, never a freed one,
// and a look-up never reads a table being rebuilt.
TEST_F(PLThreadStressTest, MethodsCalledWhileTheirClassIsRedefined) {
  ASSERT_EQ(Run("class Shared { function f(x) { return x + 1; } function g() { return 2; }"
                "  function h(int n) { return n; } function h(String s) { return s; } }"
                "class Donor { function f(x) { return x + 2; } function g() { return 3; } function k(y) { return y; } }"
                "var o = new Shared(); var shared = 0; result = o.f(1);"),
            "2");
  Palimor::PLClass* type = machine->FindClass(u"Shared");
  Palimor::PLClass* donor = machine->FindClass(u"Donor");
  ASSERT_NE(nullptr, type);
  ASSERT_NE(nullptr, donor);
  auto donated = [&](const char16_t* name) {
    auto* function = static_cast<Palimor::PLFunctionObject*>(donor->FindFunction(name));
    auto* copy = new Palimor::PLFunctionPrototype(*function->GetPrototype(0));
    copy->m_pThisClass = type;
    return copy;
  };
  std::atomic<bool> running{true};
  std::thread host([&] {
    Palimor::PLContext own(machine);
    const char16_t* extra[] = {u"x0", u"x1", u"x2", u"x3", u"x4", u"x5", u"x6", u"x7", u"x8", u"x9",
                               u"x10", u"x11", u"x12", u"x13", u"x14", u"x15", u"x16", u"x17", u"x18", u"x19"};
    while (running.load()) {
      type->AddFunction(&own, u"f", donated(u"f"), true);
      auto* whole = new Palimor::PLFunctionObject(machine->GetBuiltins().pFunction);
      whole->AddPrototype(donated(u"g"), true);
      type->SetFunction(&own, u"g", whole);
      for (const char16_t* name : extra) {
        type->AddFunction(&own, name, donated(u"k"), true);
      }
      for (const char16_t* name : extra) {
        type->RemoveFunction(&own, name);
      }
    }
  });
  const std::vector<std::string> messages =
      RunAtOnce({"shared = o.f(i);", "var v = o.g() + o.h(i); var s = o.h('s');",
                 "try { shared = o.x3(i) + o.x17(i); } catch (e) { } var w = o.f(i);"});
  running.store(false);
  host.join();
  for (const std::string& message : messages) {
    EXPECT_EQ(message, "");
  }
  // The donor's f and g, Shared's own h.
  EXPECT_EQ(Run("result = '' + o.f(1) + o.g() + o.h(7);", false), "337");
}

std::string CaseName(const ::testing::TestParamInfo<StressCase>& info) { return info.param.name; }

// Shared values under `synchronized`.
const StressCase kClean[] = {
    {"GlobalsUnderSynchronized", "var lock = {}; var shared = 'start';",
     {"synchronized (lock) { shared = 'text' + i; shared = i; }",
      "synchronized (lock) { shared = [i, i]; shared = {a: i}; }",
      "synchronized (lock) { var v = shared; var s = '' + v; }",
      "synchronized (lock) { var w = shared; }"}},
};
INSTANTIATE_TEST_SUITE_P(Clean, PLThreadStressTest, ::testing::ValuesIn(kClean), CaseName);

// The same without `synchronized`: a reader takes a cell's, an element's or
// a member's target with its reference in one step, so a store on another
// thread that replaces and releases the target never ends it under the
// reader.
const StressCase kUnsynchronized[] = {
    {"GlobalReplacedWhileRead", "var shared = 'start'; var h = 0;",
     {"shared = 'text' + i; shared = i;", "shared = [i, i]; shared = {a: i};",
      "var v = shared; var s = '' + v;", "h = shared;"}},
    {"GlobalReadInAnExpression", "var shared = 'start';",
     {"shared = 'text' + i; shared = i;", "var s = '' + shared;"}},
    {"ArrayElementReplacedWhileRead", "var shared = new Object[3]; shared[0] = 0; shared[1] = 1; shared[2] = 2;",
     {"shared[1] = 'text' + i; shared[1] = i;", "var v = shared[1]; var s = '' + v;"}},
    {"MapMemberReplacedWhileRead", "var shared = new HashMap(); shared.k = 0;",
     {"shared.k = 'text' + i; shared.k = i;", "var v = shared.k; var s = '' + v;"}},
    // Entries put, read, removed and cleared by threads at once, the table
    // growing past its hash index's size and back: every look-up and store
    // of a member holds the engine-wide lock while threads run.
    {"MapEntriesPutWhileRead", "var shared = new HashMap(); shared.put('k', 0);",
     {"shared.put('n' + (i % 40), i); if (i % 64 == 63) { shared.clear(); }",
      "var v = shared.get('k'); var w = shared.get('n' + (i % 40)); var s = '' + v + w;",
      "shared.put('k', 'text' + i); shared.remove('n' + (i % 7)); var n = shared.size();",
      "var x = shared.k; shared.k = i; var e = shared.isEmpty('n3');"}},
    // map15: a count put from its own get while other threads put the same
    // keys, remove them and clear the map (a small table: no hash index).
    {"MapCountsPutWhileRemoved", "var shared = new HashMap(); var ks = ['a', 'b', 'c']; shared.put('a', 0);",
     {"var k = ks[i % 3]; try { shared.put(k, shared.get(k) + 1); } catch (e) { shared.put(k, 0); }",
      "shared.remove(ks[i % 3]); if (i % 50 == 49) { shared.clear(); }",
      "var q = ks[(i + 1) % 3]; try { shared.put(q, shared.get(q) + 2); } catch (e) { } var n = shared.get('a');"}},
    // A store reads the cell it stores into (is the name a class?).
    {"GlobalAssignedByThreadsAtOnce", "var shared = 0;",
     {"shared = 'text' + i; shared = i;", "shared = [i]; shared = i;", "shared = {a: i}; shared = 'x';"}},
    {"ClosureCellSharedByThreads",
     "var bump = (function() { var c = 0; return function() { c = c + 1; return c; }; })(); var shared = 0;",
     {"shared = bump();", "shared = bump();", "shared = bump();"}},
    // The Integer stores write into the cell's Integer in place while other
    // threads replace it with other kinds.
    {"IntegerStoresRacingReplacements", "var shared = 0; var k = 1;",
     {"shared = shared + 1; shared = k + shared;", "shared = 'text' + i; shared = i;", "shared = i * 2; shared = i + 0.5;"}},
    {"IntegerStepsRacingReplacements", "var shared = 0;",
     {"shared++; shared += 2;", "shared = i + 0.5; shared = i;", "shared = shared + 1;", "--shared;"}},
    // An if's test reads an Integer that its return then hands on.
    {"TestedNameReturned",
     "var shared = 0; var probe = function() { if (shared < 3) { return shared; } return 0; };",
     {"shared = i % 5; shared = 'x' + i;", "var v = probe(); var s = '' + v;", "shared = i % 4;"}},
    // An Integer expression reads an element of the array a cell holds.
    {"ArrayElementInAnIntegerExpression",
     "var shared = new Object[2]; shared[0] = 1; shared[1] = 2; var t = 0; var other = new Object[2]; other[0] = 3; "
     "other[1] = 4; var first = shared;",
     {"shared[1] = i + 1000000000000; shared[1] = i + 0.5;", "t = t + shared[1] * 2;", "t = 0;",
      "shared = other; shared = first;", "other[1] = i; other[1] = 0.25;"}},
    // Growth moves the element buffer while other threads read, store and
    // shrink: pushes, stores past the end, inserts at the front, pops, a
    // clear, the text and copies of the whole array. (An element may be
    // missing when multiplied, and an insert's index may pass the end by
    // then: the script's own race, caught.)
    {"ArrayGrownWhileRead", "var shared = []; shared.push(0); shared.push(1); var t = 0;",
     {"shared.push(i); shared.push(i + 0.5); shared[i % 70] = i; if (shared.length() > 64) { shared.clear(); }",
      "var v = shared[i % 4]; var s = '' + v; try { t = t + shared[1] * 2; } catch (e) { t = 0; }",
      "shared.unshift(i); try { shared.add(1, i); } catch (e) { } shared.pop(); shared.shift(); shared.remove(0);",
      "var copy = (Object[]) shared; var text = '' + shared; var n = shared.indexOf(5);"}},
    // A typed variable's store tests the class of what a shared global
    // holds while other threads replace it.
    {"TypedStoresOfAReplacedGlobal", "class Box { } var shared = new Box(); var kept = null;",
     {"shared = new Box(); shared = 'text' + i; shared = new Box();",
      "try { Box b = shared; kept = b; } catch (e) { }", "try { Box c; c = shared; } catch (e) { }"}},
    // `a[i] = v` and `a[i] += v` on an element holding a String, of an
    // untyped and a String array, while other threads read its text.
    {"StringElementAssignedWhileRead",
     "var shared = ['start', 'x']; var typed = new String[1]; typed[0] = 'y';",
     {"shared[0] = 'text ' + i; shared[0] = 'a longer text that needs a buffer of its own ' + i; shared[0] += i;",
      "var v = shared[0]; var s = '' + v + shared[0].length();", "var w = shared[0] + shared[1];",
      "typed[0] = 'typed ' + i; typed[0] += 'more text after it ' + i; var t = typed[0] + shared[0];"}},
};
INSTANTIATE_TEST_SUITE_P(Unsynchronized, PLThreadStressTest, ::testing::ValuesIn(kUnsynchronized), CaseName);

}  // namespace
