// Saved states: a kernel saved in the middle of a wait and restored into a
// new kernel goes on the same way; saved positions are checked against
// their modules, so a state that names no command loses only that thread.
#include <functional>

#include "common/palimor/pl_context.h"
#include "common/system/s_limits.h"
#include "common/system/s_smart_buffer.h"
#include "qgl_test_support.h"

namespace QuillasteenTest {
namespace {

using QuillasteenGL::QGLKernel;
using QuillasteenGL::QGLThread;

// A second kernel on the same machine and modules.
struct SecondKernel {
  // Gets the same processors as the first kernel, since a saved processor element needs its
  // counterpart here. Its own listener keeps the traces of the two kernels apart.
  explicit SecondKernel(KernelTest& test, Palimor::PLVirtualMachine* machine, MemoryModuleManager& manager) {
    kernel.Attach(machine, nullptr, &manager);
    kernel.AddProcessor(u"QuillasteenGL::QGLEpicCoreProcessor");
    kernel.AddProcessor(u"QuillasteenTest::SkipProcessor");
    kernel.SetErrorListener(&listener);
  }
  QGLKernel kernel;
  Listener listener;
};

// Saves one thread at its hardest point, inside a call, inside an if and in the middle of a wait,
// next to a plain idle thread that shows whether damage to the first one spreads.
class QuillasteenState : public KernelTest {
 protected:
  // The top block holds six commands: call 0, trace 1, return 2, label 3, if 4, return 5. The if
  // has its own block with the path "0,4", holding trace 0 and wait 1. The tests below name
  // positions by these numbers, so a command added here shifts them all.
  static constexpr const char* kRoutine =
      "<call label=\"r\"/><trace text=\"done\"/><return/>"
      "<label id=\"r\"/><if cond=\"1\"><trace text=\"start\"/><wait time=\"1000\"/></if><return/>";

  void SetUp() override {
    KernelTest::SetUp();
    manager.files["main"] = Module(kRoutine);
    manager.files["idle"] = Module("<wait_for cond=\"false\"/>");
    ASSERT_NE(nullptr, kernel->CreateThread(u"main", nullptr, nullptr, u"main"));
    ASSERT_NE(nullptr, kernel->CreateThread(u"idle", nullptr, nullptr, u"idle"));
    // The first turn reaches the wait at tick 300, the second leaves it waiting at tick 600. It
    // therefore ends at tick 1300.
    for (int turn = 0; turn < 2; ++turn) {
      clock.Advance(300);
      kernel->ExecuteThreads();
    }
    EXPECT_EQ("start", Traces());
  }
  // The kernel's saved element (the object record's text read back).
  std::unique_ptr<SSystem::SXMLDocument> Saved() {
    auto element = std::make_unique<SSystem::SXMLDocument>();
    element->m_nKind = SSystem::SXMLDocument::nodeElement;
    kernel->SaveState(element.get(), kernel.get());
    return element;
  }
  // Finds the element with this tag that has nth others of the same tag before it, or null. Each
  // search starts one past the last hit; the first index of -1 makes it start at 0. The parent
  // must not be null, and it keeps ownership of the result.
  static SSystem::SXMLDocument* Child(SSystem::SXMLDocument* parent, const char16_t* tag, int nth = 0) {
    int index = -1;
    for (int i = 0; i <= nth; ++i) {
      index = parent->FindChild(SSystem::SXMLDocument::nodeElement, tag, static_cast<unsigned>(index + 1));
      if (index < 0) {
        return nullptr;
      }
    }
    return parent->m_arrayChildren[static_cast<unsigned>(index)];
  }
  // Writes a position as path#index/flags, so "0,4#1/0" is command 1 in the block "0,4" with no
  // flags.
  static std::string PositionText(const QGLThread::CODE_POSITION& position) {
    return ZorvikTest::Utf8(position.pBlock->GetPathText()) + "#" + std::to_string(position.nIndex) + "/" +
           std::to_string(position.nFlags);
  }
  static std::string StackText(QGLThread* thread) {
    std::string text = PositionText(thread->GetPosition());
    for (const auto& saved : thread->GetStack()) {
      text += " " + PositionText(saved);
    }
    return text;
  }
};

TEST_F(QuillasteenState, ASavedWaitGoesOnTheSameWayInANewKernel) {
  SSystem::SSmartBuffer record;
  ASSERT_EQ(0, kernel->WriteObject(&record));
  // Writing left the position at the end of the record; reading has to start from the front.
  record.Seek(0, SSystem::SFileInterface::SeekBegin);
  SecondKernel restored(*this, machine, manager);
  ASSERT_EQ(0, restored.kernel.ReadObject(&record));
  ASSERT_EQ(2u, restored.kernel.GetThreadCount());
  QGLThread* before = kernel->FindThreadByName(u"main");
  QGLThread* after = restored.kernel.FindThreadByName(u"main");
  ASSERT_NE(nullptr, after);
  EXPECT_EQ(before->GetTick(), after->GetTick());
  EXPECT_EQ(before->GetId(), after->GetId());
  EXPECT_EQ(StackText(before), StackText(after));
  // The thread stands at the wait, command 1 of the if block. Index 1 is where the call returns
  // to, right after command 0, and index 5 is where the if goes on, right after command 4.
  EXPECT_EQ("0,4#1/0 0#1/1 0#5/3", StackText(after)) << "current first, then the stack from the bottom";
  EXPECT_EQ(kernel->GetNextThreadId(), restored.kernel.GetNextThreadId());
  // SetUp has used turns 0 and 1. Turns 2 and 3 bring the threads to ticks 900 and 1200, still
  // waiting; turn 4 reaches 1500, past 1300, and both kernels must trace "done" in that same turn.
  for (int turn = 2; turn < 6; ++turn) {
    clock.Advance(300);
    kernel->ExecuteThreads();
    restored.kernel.ExecuteThreads();
    std::string expected = turn == 4 ? "done" : "";
    EXPECT_EQ(expected, Traces()) << turn;
    std::string text;
    for (const std::string& line : restored.listener.warnings) text += line;
    // Emptied after each turn, so that a "done" traced twice would be noticed in the next one.
    restored.listener.warnings.clear();
    EXPECT_EQ(expected, text) << turn;
  }
}

TEST_F(QuillasteenState, TheSavedFormOfThreadsAndProcessors) {
  auto element = Saved();
  std::vector<std::string> tags;
  for (SSystem::SXMLDocument* child : element->m_arrayChildren) {
    tags.push_back(ZorvikTest::Utf8(child->m_strTag));
  }
  EXPECT_EQ((std::vector<std::string>{"threads", "core", "skipper"}), tags);
  SSystem::SXMLDocument* thread = Child(Child(element.get(), u"threads"), u"thread");
  ASSERT_NE(nullptr, thread);
  EXPECT_EQ(u"execute", ZorvikTest::Text(thread->GetAttrString(u"status")));
  EXPECT_EQ(u"FFFFFFFF", ZorvikTest::Text(thread->GetAttrString(u"skippable")));
  EXPECT_EQ(600, thread->GetAttrInteger(u"tick", 0));
  EXPECT_EQ(u"0,4", ZorvikTest::Text(Child(thread, u"stack")->GetAttrString(u"code_nest")));
  // The saved order differs from StackText: after the current position the stack follows from its
  // top down, so element 1 is the place after the if and element 2 the place after the call.
  EXPECT_EQ(u"thread called", ZorvikTest::Text(Child(thread, u"stack", 1)->GetAttrString(u"ctrl")));
  EXPECT_EQ(u"0", ZorvikTest::Text(Child(thread, u"stack", 1)->GetAttrString(u"code_nest")));
  EXPECT_EQ(5, Child(thread, u"stack", 1)->GetAttrInteger(u"ip", 0));
  EXPECT_EQ(u"main", ZorvikTest::Text(Child(thread, u"stack", 2)->GetAttrString(u"module")));
  SSystem::SXMLDocument* wait = Child(Child(thread, u"local_storage"), u"wait");
  ASSERT_NE(nullptr, wait);
  // The wait is saved as the tick at which it ends, 300 + 1000, and not as time left; it therefore
  // only fits together with the saved thread tick.
  EXPECT_EQ(1300, wait->GetAttrInteger(u"timeout_tick", 0));

  // The interrupt-disabled mark is not saved.
  kernel->FindThreadByName(u"idle")->DisableInterrupt(true);
  auto again = Saved();
  SSystem::SXMLDocument* idle = Child(Child(again.get(), u"threads"), u"thread", 1);
  // With the mark saved, this text would hold more than the one word.
  EXPECT_EQ(u"thread", ZorvikTest::Text(Child(idle, u"stack")->GetAttrString(u"ctrl")));

  // Processor elements go to their processor whatever their order.
  SSystem::SXMLDocument reordered;
  QuillasteenGL::QGLObject::AppendElement(&reordered, u"skipper")->SetAttrInteger(u"requested", 5);
  QuillasteenGL::QGLObject::AppendElement(&reordered, u"core");
  kernel->LoadState(&reordered, kernel.get());
  EXPECT_EQ(5, skipper->requested);
  EXPECT_EQ(0u, kernel->GetThreadCount()) << "a state without threads deletes every thread";
}

TEST_F(QuillasteenState, PositionsThatNameNoCommandLoseOnlyTheirThread) {
  struct Case {
    const char* name;
    std::function<void(SSystem::SXMLDocument* thread)> change;
    unsigned threads;
  };
  // Each case damages the saved "main" thread in one way and gives the number of threads expected
  // after loading. A return position may lie right behind the last command, index 6 in the block
  // of six, because the block then simply ends. A current position may not: index 2 in the if
  // block names no command.
  const std::vector<Case> cases = {
      {"unchanged", [](SSystem::SXMLDocument*) {}, 2},
      {"current past the block", [](SSystem::SXMLDocument* t) { Child(t, u"stack")->SetAttrInteger(u"ip", 99); }, 1},
      {"current at the block's end", [](SSystem::SXMLDocument* t) { Child(t, u"stack")->SetAttrInteger(u"ip", 2); }, 1},
      {"negative index", [](SSystem::SXMLDocument* t) { Child(t, u"stack", 2)->SetAttrInteger(u"ip", -1); }, 1},
      {"return position at its block's end",
       [](SSystem::SXMLDocument* t) { Child(t, u"stack", 1)->SetAttrInteger(u"ip", 6); }, 2},
      {"return position past its block's end",
       [](SSystem::SXMLDocument* t) { Child(t, u"stack", 1)->SetAttrInteger(u"ip", 7); }, 1},
      {"unknown module", [](SSystem::SXMLDocument* t) { Child(t, u"stack", 2)->SetAttrString(u"module", u"gone"); }, 1},
      {"no module", [](SSystem::SXMLDocument* t) { Child(t, u"stack")->RemoveAttribute(u"module"); }, 1},
      {"path to nothing", [](SSystem::SXMLDocument* t) { Child(t, u"stack")->SetAttrString(u"code_nest", u"0,99"); }, 1},
      {"path to an element without block",
       [](SSystem::SXMLDocument* t) { Child(t, u"stack")->SetAttrString(u"code_nest", u"0,1"); }, 1},
      {"no stack at all",
       [](SSystem::SXMLDocument* t) {
         // Looks up the index again in every round, since removing an element moves the ones
         // behind it.
         while (SSystem::SXMLDocument* stack = Child(t, u"stack")) {
           int index = t->FindChild(SSystem::SXMLDocument::nodeElement, u"stack");
           t->m_arrayChildren.RemoveBetween(static_cast<unsigned>(index), 1);
           (void)stack;
         }
       },
       1},
      {"a stack deeper than the cap",
       [](SSystem::SXMLDocument* t) {
         // Adds as many valid positions as the cap allows on top of those already there, so only
         // the depth can be the reason for the refusal.
         for (unsigned i = 0; i < SSystem::kMaxMessageScriptCallDepth; ++i) {
           SSystem::SXMLDocument* copy = t->NewDocument();
           copy->CopyFrom(*Child(t, u"stack", 1));
           t->m_arrayChildren.Add(copy);
         }
       },
       1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // A fresh tree for each case, so that no damage carries over to the next.
    auto element = Saved();
    test.change(Child(Child(element.get(), u"threads"), u"thread"));
    SecondKernel restored(*this, machine, manager);
    restored.kernel.LoadState(element.get(), &restored.kernel);
    EXPECT_EQ(test.threads, restored.kernel.GetThreadCount());
    EXPECT_NE(nullptr, restored.kernel.FindThreadByName(u"idle"));
    // One warning for the lost thread, and none if both were restored.
    EXPECT_EQ(test.threads == 2 ? 0u : 1u, restored.listener.warnings.size());
  }
  // Every refused position gave its module reference back: only the
  // original kernel's thread holds "main" (its three positions).
  QuillasteenGL::QGLModule* module = manager.AcquireModule(u"main");
  ASSERT_NE(nullptr, module);
  // Three references for the positions of the thread in the first kernel and one for the module
  // just acquired. The restored kernels are gone by now, so a higher count means that a refused
  // state kept a reference.
  EXPECT_EQ(3 + 1, module->GetRefCount());
  manager.ReleaseModule(module);
}

TEST_F(QuillasteenState, TheInstanceIsSavedAsAValueElement) {
  Palimor::PLObject* instance = kernel->GetContext()->NewString(u"self");
  QGLThread* thread = kernel->CreateThread(u"idle", nullptr, instance, u"owned");
  // The thread holds its own reference from here on. Releasing before the check below keeps the
  // string from leaking if no thread was created.
  kernel->GetContext()->ReleaseObject(instance);
  ASSERT_NE(nullptr, thread);
  auto element = Saved();
  SecondKernel restored(*this, machine, manager);
  restored.kernel.LoadState(element.get(), &restored.kernel);
  QGLThread* copy = restored.kernel.FindThreadByName(u"owned");
  ASSERT_NE(nullptr, copy);
  // The instance has to come back as an object of the restored thread, with the text it had when
  // saved.
  ASSERT_NE(nullptr, copy->GetInstance());
  SSystem::SString text;
  ASSERT_TRUE(copy->GetInstance()->ToString(text));
  EXPECT_EQ(u"self", ZorvikTest::Text(text));
}

}  // namespace
}  // namespace QuillasteenTest
