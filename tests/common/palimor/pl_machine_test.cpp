// The Palimor machine as a host uses it: registration, running script text
// and files, the error list, loaded-script keys, native entries, the host
// call entries, the call-depth caps on the main thread and on a script
// thread, and the policy that decides which script files open.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_running_thread.h"
#include "common/palimor/pl_script.h"
#include "common/palimor/pl_virtual_machine.h"
#include "support/small_script_stack.h"
#include "common/script_vm/qys_executable_module.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_limits.h"
#include "common/system/s_procedure.h"
#include "common/system/s_script_policy.h"
#include "common/system/s_signal_event.h"
#include "common/system/s_stack_guard.h"
#include "common/system/s_thread.h"
#include "pl_script_support.h"
#include "support/qys_script_program.h"
#include "support/temp_directory.h"

namespace {

using Palimor::PLObject;
using Palimor::PLVirtualMachine;

// These helpers turn machine state into plain strings, so that an expectation compares text and a
// failure prints it. The tests share the base fixture's machine and context, and
// ShutdownEndsTheCyclesOfGlobalObjects renews both by calling SetUp again.
class PLMachineTest : public PalimorTest::MachineTest {
 protected:
  // An exception the script raises stays on context, so a caller follows up with HasException or
  // TakeMessage. The default name is main.txt; tests that load several texts give each its own,
  // because a repeated file name replaces the earlier script.
  Palimor::PLScript* RunText(const std::string& source, const char16_t* name = u"main.txt") {
    SSystem::SString text = ZorvikTest::Utf16(source);
    return machine->RunScriptText(context, text.GetString(), name);
  }
  std::string Global(const char16_t* name) {
    PLObject* value = machine->GetMember(context, name);
    return value != nullptr ? TextOf(value) : "<none>";
  }
  // Gives source:line:column [line text] message, for example "bad.txt:2:" and the column, then
  // "[#frob b]" and the message. The index must be below GetErrorCount, which is why callers
  // assert the count first.
  std::string ErrorLine(int32_t index) {
    const PLVirtualMachine::ErrorRecord& record = machine->GetError(index);
    return ZorvikTest::Utf8(record.m_strSourceName) + ":" + std::to_string(record.m_nLine) + ":" +
           std::to_string(record.m_nColumn) + " [" + ZorvikTest::Utf8(record.m_strLineText) + "] " +
           ZorvikTest::Utf8(record.m_strMessage);
  }
};

TEST_F(PLMachineTest, RegistrationWithoutLibraryBitsHoldsTheCoreAndExceptionClassesOnly) {
  // Besides them only array classes that the core classes derive (char[]).
  int32_t named = 0;
  for (int32_t i = 0; i < machine->GetRegistry().GetCount(); ++i) {
    const SSystem::SString& name = machine->GetRegistry().GetAt(i)->m_strName;
    // An array class adds 0 and any other class adds 1: "char[]" ends in a bracket and is skipped,
    // "var" is counted. The length test comes first so that an empty name is never indexed at -1.
    named += name.GetLength() > 2 && name.GetString()[name.GetLength() - 1] == u']' ? 0 : 1;
  }
  // An exact count, so a class added to or taken from the core registration has to change this
  // number too.
  EXPECT_EQ(named, 37);
  for (const char16_t* name : {u"Class", u"var", u"Function", u"Structure", u"Float64Pointer", u"NullPointerException",
                               u"IllegalMonitorStateException"}) {
    EXPECT_NE(machine->FindClass(name), nullptr) << PalimorTest::U8(name);
  }
  EXPECT_EQ(machine->FindClass(u"System"), nullptr);
  EXPECT_EQ(machine->FindClass(u"RenderDevice"), nullptr);
}

TEST_F(PLMachineTest, ScriptsAreKeyedByTheirLowerCaseFileName) {
  EXPECT_EQ(ZorvikTest::Utf8(PLVirtualMachine::ScriptKeyFromPath(u"Scripts\\Main.TXT")), "main.txt");
  // Both kinds of slash separate folders, even mixed in one path, and just the last part is kept
  // in lower case: a/b\C.d gives c.d.
  EXPECT_EQ(ZorvikTest::Utf8(PLVirtualMachine::ScriptKeyFromPath(u"a/b\\C.d")), "c.d");
  Palimor::PLScript* script = RunText("var loaded = 1;", u"Scripts\\Main.TXT");
  EXPECT_EQ(machine->FindLoadedScript(u"main.txt"), script);
  // The lookup reduces its argument to a key as well, so a folder that was never loaded from still
  // finds the script. Two files of the same name in different folders therefore share one key.
  EXPECT_EQ(machine->FindLoadedScript(u"other/MAIN.txt"), script);
  EXPECT_EQ(machine->FindLoadedScript(u"missing.txt"), nullptr);
}

TEST_F(PLMachineTest, AReplacedScriptStaysAliveForWhatItDeclared) {
  // a/lib.txt and b/LIB.txt both have the key lib.txt, so the second load takes the first one's
  // place.
  RunText("function first() { return \"first\"; }", u"a/lib.txt");
  Palimor::PLScript* second = RunText("var other = 2;", u"b/LIB.txt");
  EXPECT_EQ(machine->FindLoadedScript(u"lib.txt"), second);
  // The function still runs over the retired script's tokens.
  RunText("var got = first();", u"use.txt");
  EXPECT_FALSE(context->HasException()) << TakeMessage();
  EXPECT_EQ(Global(u"got"), "first");
  // Replacing a script is reported in the error list but raises no exception. The count is
  // asserted because the next line reads entry 0.
  ASSERT_EQ(machine->GetErrorCount(), 1);
  EXPECT_NE(ErrorLine(0).find("b/LIB.txt"), std::string::npos) << ErrorLine(0);
}

TEST_F(PLMachineTest, TokenizerErrorsReachTheErrorListWithTheirPlace) {
  // The unknown directive stands on the second line of the text, and the record must say 2: lines
  // count from 1.
  RunText("var a = 1;\n#frob b\nvar c = 3;\n", u"bad.txt");
  ASSERT_GE(machine->GetErrorCount(), 1);
  const PLVirtualMachine::ErrorRecord& record = machine->GetError(0);
  EXPECT_EQ(ZorvikTest::Utf8(record.m_strSourceName), "bad.txt");
  EXPECT_EQ(record.m_nLine, 2) << ErrorLine(0);
  EXPECT_GT(record.m_nColumn, 0) << ErrorLine(0);
  EXPECT_EQ(ZorvikTest::Utf8(record.m_strLineText), "#frob b") << ErrorLine(0);
  context->ClearException();
}

// Native entries offered to `native` declarations.
PLObject* AnswerSeven(Palimor::PLContext* context, uintptr_t, PLObject*, PLObject* const*, int) {
  // A fixed answer that ignores receiver and arguments, so a 7 seen by a script shows that its
  // call was bound to this entry.
  return context->NewInteger(7, Palimor::integerInt32);
}

TEST_F(PLMachineTest, NativeEntriesAreDottedAndBoundByQualifiedName) {
  // Registration takes the address of each record and belongs to no single machine, so the records
  // are static and outlive the test body.
  static Palimor::PLNativeEntryRecord records[] = {
      {u"_Outer__Inner_f", &AnswerSeven, nullptr},
      {u"Probe_seven", &AnswerSeven, nullptr},
      {u"a.b_c", &AnswerSeven, nullptr},
  };
  // Keeps a repeated run of this test in one process from registering the same records twice.
  static bool registered = false;
  if (!registered) {
    for (auto& record : records) {
      PLVirtualMachine::RegisterNativeEntry(&record);
    }
    registered = true;
  }
  // The fixture built its machine before the records above were first registered, so the machine
  // has to load the entries now.
  machine->LoadNativeEntries();
  Palimor::PLFunctionPrototype::NativeCallback callback = nullptr;
  // Starts at 1 so that the 0 expected below shows that the lookup wrote the record's null data.
  uintptr_t data = 1;
  // The lookup uses the dotted names: _Outer__Inner_f is found as Outer.Inner_f and Probe_seven as
  // Probe.seven, while a.b_c, which has a dot already, keeps its underscore.
  for (const char16_t* name : {u"Outer.Inner_f", u"Probe.seven", u"a.b_c"}) {
    EXPECT_EQ(machine->LookupNativeEntry(name, callback, data), 0) << PalimorTest::U8(name);
    EXPECT_EQ(callback, &AnswerSeven);
    EXPECT_EQ(data, 0u);
  }
  // The lookup answers 0 when it finds an entry and 1 when it does not; the underscore spelling is
  // no longer a key.
  EXPECT_EQ(machine->LookupNativeEntry(u"Probe_seven", callback, data), 1);
  // The class name and the method name together form Probe.seven, the key under which the entry
  // was found above.
  RunText("class Probe { native var seven(); } var got = new Probe().seven();");
  EXPECT_FALSE(context->HasException()) << TakeMessage();
  EXPECT_EQ(Global(u"got"), "7");
  RunText("class Unbound { native var none(); } new Unbound().none();", u"unbound.txt");
  // Calling a native method that no entry answers raises the exception for calling a pure virtual
  // function.
  EXPECT_EQ(TakeMessage(), "純粋仮想関数を呼び出しています");
}

TEST_F(PLMachineTest, HostEntriesCallScriptFunctionsAndMethods) {
  RunText("function twice(x) { return x * 2; } class Counter { var n = 0; function add(k) { n = n + k; return n; } }"
          " var counter = new Counter();");
  ASSERT_FALSE(context->HasException()) << TakeMessage();
  auto* callable = GlobalFunction(u"twice");
  ASSERT_NE(callable, nullptr);
  // One argument object serves all the calls below and is released once at the end; the caller
  // keeps its reference throughout.
  PLObject* argument = context->NewInteger(21, Palimor::integerInt32);
  EXPECT_EQ(TextOf(context->CallFunction(callable, nullptr, &argument, 1, nullptr)), "42");
  PLObject* counter = machine->GetMember(context, u"counter");
  EXPECT_EQ(TextOf(context->CallMethod(counter, u"add", &argument, 1, true, nullptr)), "21");
  // The same argument gives a new answer because n lives in the object: 0 + 21 = 21, then 21 + 21
  // = 42.
  EXPECT_EQ(TextOf(context->CallMethod(counter, u"add", &argument, 1, true, nullptr)), "42");
  // Starts at 1 so that the 0 afterwards shows that the call wrote it. A missing method is
  // reported through this flag and a null result, without an exception.
  int found = 1;
  EXPECT_EQ(context->CallMethod(counter, u"missing", nullptr, 0, true, &found), nullptr);
  EXPECT_EQ(found, 0);
  EXPECT_FALSE(context->HasException());
  // A real pointer object whose target is null, so it needs its own release. Unlike a missing
  // method, calling through it raises an exception.
  PLObject* null = context->NewPointer(nullptr, nullptr);
  EXPECT_EQ(context->CallMethod(null, u"add", &argument, 1, true, nullptr), nullptr);
  EXPECT_EQ(TakeMessage(), "null への不正なメソッド呼び出しです");
  context->ReleaseObject(null);
  context->ReleaseObject(counter);
  context->ReleaseObject(argument);
}

// The recursion has a bottom at 100000, but the tests expect the exception for calls nested too
// deeply to come first, so reached is never assigned.
constexpr const char* kDeepRecursion =
    "function down(n) { if (n == 100000) return n; return down(n + 1); } var reached = down(0);";

// Runs source on context; answers the message of the exception it left
// (taken), empty when none.
std::string RunTakingMessage(PLVirtualMachine* machine, Palimor::PLContext& context, const char* source) {
  SSystem::SString text = ZorvikTest::Utf16(source);
  machine->RunScriptText(&context, text.GetString(), u"run.txt");
  // Taking the exception leaves the context without one, which lets RecurseThenRun use the same
  // context for its next script. The caller now owns the exception and releases it below.
  PLObject* exception = context.TakeException();
  SSystem::SString message;
  if (exception != nullptr) {
    exception->ToString(message);
  }
  context.ReleaseObject(exception);
  return ZorvikTest::Utf8(message);
}

// The text of the machine's variable name, empty when there is none.
std::string VariableText(PLVirtualMachine* machine, Palimor::PLContext& context, const char16_t* name) {
  PLObject* variable = machine->GetMember(&context, name);
  SSystem::SString value;
  if (variable != nullptr) {
    variable->ToString(value);
  }
  context.ReleaseObject(variable);
  return ZorvikTest::Utf8(value);
}

// Runs the deep recursion, then a small script on the same machine; answers
// the first exception's message and the second script's value.
std::string RecurseThenRun(PLVirtualMachine* machine) {
  // The context is created on the thread that runs the recursion, so the same steps serve the main
  // thread and a script thread.
  Palimor::PLContext context(machine);
  const std::string message = RunTakingMessage(machine, context, kDeepRecursion);
  // This message is dropped, since a failure shows in the result anyway: the text after the slash
  // would not be 2. A correct 2 means that the aborted recursion left the machine able to run
  // scripts.
  RunTakingMessage(machine, context, "var after = 1 + 1;");
  return message + " / " + VariableText(machine, context, u"after");
}

TEST_F(PLMachineTest, DeepRecursionRaisesOnTheMainThread) {
  EXPECT_EQ(RecurseThenRun(machine), "関数の呼び出しが深すぎます / 2");
}

// outcome is written on the started thread and read by the test after Wait has returned 0, so it
// needs no lock.
class RecursionProcedure : public SSystem::SProcedure {
 public:
  explicit RecursionProcedure(PLVirtualMachine* machine) : m_pMachine(machine) {}
  void Run() override { outcome = RecurseThenRun(m_pMachine); }
  std::string outcome;

 private:
  PLVirtualMachine* m_pMachine;
};

TEST_F(PLMachineTest, DeepRecursionRaisesOnAScriptThread) {
  RecursionProcedure procedure(machine);
  SSystem::SThread thread;
  // The size has to be set before Begin, which creates the thread with it.
  thread.SetStackSize(SSystem::kScriptThreadStackBytes);
  ASSERT_EQ(thread.Begin(&procedure), 0);
  ASSERT_EQ(thread.Wait(120000), 0);
  EXPECT_EQ(procedure.outcome, "関数の呼び出しが深すぎます / 2");
}

// Recursion without end on a thread with a stack far smaller than a script
// thread's: the native stack guard ends it long before the call depth cap
// would, with the same exception; answers the message and the deepest level
// reached.
class SmallStackRecursion : public SSystem::SProcedure {
 public:
  explicit SmallStackRecursion(PLVirtualMachine* machine) : m_pMachine(machine) {}
  void Run() override {
    // Measured before the context and the script use any stack, so the figure stays close to what
    // the thread was given.
    stackBytes = SSystem::GetRemainingStackBytes();
    Palimor::PLContext context(m_pMachine);
    // Each level stores n before it calls the next, so deepest survives the exception as the last
    // level entered: if down(5) is entered and its inner call is refused, deepest is 5.
    outcome = RunTakingMessage(m_pMachine, context,
                               "var deepest = 0; function down(n) { deepest = n; return down(n + 1); } down(0);");
    reached = VariableText(m_pMachine, context, u"deepest");
  }
  std::string outcome;
  std::string reached;
  size_t stackBytes = 0;  // what the thread was given

 private:
  PLVirtualMachine* m_pMachine;
};

TEST_F(PLMachineTest, DeepRecursionRaisesOnASmallStack) {
  SmallStackRecursion procedure(machine);
  SSystem::SThread thread;
  thread.SetStackSize(ZorvikTest::kSmallScriptStackBytes);
  ASSERT_EQ(thread.Begin(&procedure), 0);
  ASSERT_EQ(thread.Wait(120000), 0);
  EXPECT_EQ(procedure.outcome, "関数の呼び出しが深すぎます");
  // VariableText answers an empty string when the variable is missing, and std::stoi throws on
  // that.
  ASSERT_FALSE(procedure.reached.empty());
  const int reached = std::stoi(procedure.reached);
  EXPECT_GT(reached, 0);
  // A stack as small as asked meets the guard before the cap; the C library
  // may hand the thread a cached stack up to four times larger, whose
  // recursion may reach the cap first.
  if (procedure.stackBytes <= ZorvikTest::kSmallScriptStackBytes) {
    // Levels count from 0, so as many nested calls as the cap would leave the cap minus 1 here. A
    // smaller number means that the recursion ended before that many calls.
    EXPECT_LT(reached, SSystem::kMaxScriptCallDepth - 1);
  }
}

// A script thread as the thread class runs one: its object is linked into
// the machine's list while its script runs on a thread with the script
// stack, in a context of its own; Stop asks that context to stop and waits.
class LoopingThread : public PLObject, public Palimor::PLRunningThread, public SSystem::SProcedure {
 public:
  // The object keeps its own converted copy of the source, because the tests pass the buffer of a
  // string that may be gone while the thread still runs. The context is built here too, so Stop
  // can reach it even before Run starts.
  LoopingThread(PLVirtualMachine* machine, const char* source) : PLObject(nullptr, Palimor::typeOther),
      m_pMachine(machine), m_context(machine), m_strSource(ZorvikTest::Utf16(source)) {
    m_thread.SetStackSize(SSystem::kScriptThreadStackBytes);
    running.Create(false);
  }
  PLObject* Clone(Palimor::PLContext*) override { return nullptr; }
  PLObject* GetThreadObject() override { return this; }
  void Stop() override {
    // The request has to come before the wait: a script that loops forever ends only when its
    // context is asked to stop.
    m_context.RequestStop();
    m_thread.Wait(-1);
  }
  int Start() {
    // Linked before the thread begins, because Run unlinks at its end. Linking afterwards could
    // let a short script unlink first and leave an ended thread in the list.
    m_pMachine->LinkRunningThread(this);
    int started = m_thread.Begin(this);
    if (started != 0) {
      // When Begin fails, Run never executes, so the entry has to be removed here.
      m_pMachine->UnlinkRunningThread(this);
    }
    return started;
  }
  void Run() override {
    // Set before the script starts: a waiter learns that the thread is running, not that any
    // statement has been executed.
    running.SetSignal();
    m_pMachine->RunScriptText(&m_context, m_strSource.GetString(), u"thread.txt");
    m_pMachine->UnlinkRunningThread(this);
  }
  SSystem::SSignalEvent running;

 private:
  PLVirtualMachine* m_pMachine;
  Palimor::PLContext m_context;
  SSystem::SString m_strSource;
  // Declared last and so destroyed first, before the context and the source text that Run uses.
  SSystem::SThread m_thread;
};

TEST_F(PLMachineTest, ShutdownStopsEveryRunningScriptThread) {
  std::vector<LoopingThread*> threads;
  for (int i = 0; i < 3; ++i) {
    std::string name = "n" + std::to_string(i);
    // Each thread counts in a global of its own; for i = 1 the text is "var n1 = 0; while (true) {
    // n1 = n1 + 1; }".
    std::string source = "var " + name + " = 0; while (true) { " + name + " = " + name + " + 1; }";
    auto* thread = new LoopingThread(machine, source.c_str());
    ASSERT_EQ(thread->Start(), 0);
    ASSERT_EQ(thread->running.Wait(60000), 0);
    threads.push_back(thread);
  }
  EXPECT_EQ(machine->GetRunningThreadCount(), 3);
  machine->StopAllThreads();
  EXPECT_EQ(machine->GetRunningThreadCount(), 0);
  // A thread that ended on its own has left the list already.
  auto* shortLived = new LoopingThread(machine, "var m = 1;");
  ASSERT_EQ(shortLived->Start(), 0);
  threads.push_back(shortLived);
  auto* looping = new LoopingThread(machine, "while (true) { }");
  ASSERT_EQ(looping->Start(), 0);
  ASSERT_EQ(looping->running.Wait(60000), 0);
  threads.push_back(looping);
  // No StopAllThreads comes before this, so Shutdown itself has to end the looping script.
  machine->Shutdown();
  EXPECT_EQ(machine->GetRunningThreadCount(), 0);
  for (LoopingThread* thread : threads) {
    // Released only after the shutdown, since the machine's list refers to these objects while
    // their scripts run.
    PLObject::Release(thread);
  }
}

// Objects that refer to one another through globals end with the machine:
// its shut-down breaks their cycles, however the globals share them.
TEST_F(PLMachineTest, ShutdownEndsTheCyclesOfGlobalObjects) {
  // Each text closes a cycle through o in another way: a member holding its own object, a pair, an
  // alias, a function that captures o, and fields of class instances. The loop below looks up o,
  // so every text must declare it.
  const char* const sources[] = {
      "var o = {x: 1}; o.y = o;",
      "var o = new Object(); var p = {x: 2}; o.y = p; p.y = o;",
      "var o = {x: 1}; var q = o; o.y = q;",
      "var o = {x: 1}; var q = o; q.f = function() { return o; };",
      "class N { var n = null; } var o = new N(); var b = new N(); o.n = b; b.n = o;",
  };
  for (const char* source : sources) {
    RunText(source);
    ASSERT_FALSE(context->HasException()) << source;
    PLObject* global = machine->GetMember(context, u"o");
    ASSERT_NE(global, nullptr) << source;
    // Holds the object itself, not the global's pointer to it, so that its count can still be read
    // after the shutdown.
    PLObject* held = PLObject::Retain(global->Dereference());
    // The looked-up global has to be given back first, or held would not be the test's only
    // reference.
    context->ReleaseObject(global);
    delete context;
    machine->Shutdown();
    // A cycle that survived would still hold a reference to the object beside this one.
    EXPECT_TRUE(held->IsSoleReference()) << source;
    PLObject::Release(held);
    PLObject::Release(machine);
    // Builds a fresh machine and context for the next text; after the last text they are what the
    // fixture's teardown finds.
    SetUp();
  }
}

// A plain TEST, because the fixture would set the machine up. Here the main context stays null,
// yet threads can still be linked and stopped.
TEST(PLMachineLife, ShutdownOfAnUnregisteredMachineOnlyStopsThreads) {
  auto* machine = new PLVirtualMachine;
  auto* thread = new LoopingThread(machine, "while (true) { }");
  ASSERT_EQ(thread->Start(), 0);
  machine->Shutdown();
  EXPECT_EQ(machine->GetRunningThreadCount(), 0);
  // A second shutdown must be harmless, with no thread left to stop.
  machine->Shutdown();
  EXPECT_EQ(machine->GetMainContext(), nullptr);
  PLObject::Release(thread);
  PLObject::Release(machine);
}

TEST_F(PLMachineTest, DescribedCoreClassesCarryTheirDescriptions) {
  for (const char16_t* name : {u"Object", u"String", u"Exception", u"Uint8Pointer", u"NativeObject"}) {
    Palimor::PLDescription* description = machine->FindClass(name)->GetDescription();
    ASSERT_NE(description, nullptr) << PalimorTest::U8(name);
    // U+3000 is the ideographic space that indents Japanese paragraphs, so this one character
    // shows that the text is present and correctly decoded.
    EXPECT_EQ(description->m_strText.GetString()[0], u'\u3000') << PalimorTest::U8(name);
    EXPECT_NE(description->GetDocument(), nullptr);
  }
  // Classes the table does not list have none.
  EXPECT_EQ(machine->FindClass(u"Function")->GetDescription(), nullptr);
}

TEST_F(PLMachineTest, ShutdownDetachesTheCompiledCodeModules) {
  // Initialize and Finalize enclose the inner block, so the VM and the module are destroyed before
  // the processor is finalized.
  QYSZorvik2Processor::Initialize();
  {
    QYSZorvik2::StandardVM vm;
    vm.Initialize();
    ZorvikTest::ScriptProgram program;
    // The smallest useful module: one function that returns at once. It is never called, only
    // attached and detached.
    program.Function(u"f");
    program.code.Ret();
    std::vector<uint8_t> bytes = program.Build();
    QYSZorvik2::ExecutableModule module;
    SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    ASSERT_EQ(module.Load(&file), 0);
    ASSERT_EQ(vm.AttachModule(&module, -1), nullptr);
    machine->AttachCompiledMachine(&vm);
    machine->AddCompiledModule(&module);
    // Attaching made the machine the VM's exception handler. The VM outlives the shutdown here, so
    // the shutdown has to clear that pointer as well as detach the module, whose index returns to
    // -1.
    EXPECT_EQ(vm.exception_handler, machine);
    machine->Shutdown();
    EXPECT_EQ(module.index, -1);
    EXPECT_EQ(vm.exception_handler, nullptr);
    EXPECT_EQ(machine->GetCompiledMachine(), nullptr);
  }
  QYSZorvik2Processor::Finalize();
}

TEST_F(PLMachineTest, WithoutTheThreadClassThereIsNoMainThreadObject) {
  EXPECT_EQ(machine->FindClass(u"Thread"), nullptr);
  EXPECT_EQ(machine->GetMainThread(), nullptr);
  // The main context itself exists here, unlike on an unregistered machine; only its thread object
  // is null.
  EXPECT_EQ(machine->GetMainContext()->GetThreadObject(), nullptr);
}

// Two separate folders with one script each, so that a policy can admit one folder and the tests
// can try to reach the other.
class PLMachinePolicyTest : public PLMachineTest {
 protected:
  void SetUp() override {
    PLMachineTest::SetUp();
    std::ofstream(readable / "inside.txt") << "var inside = 1;";
    std::ofstream(other / "outside.txt") << "var outside = 1;";
  }
  bool Opens(const std::string& path) {
    SSystem::SString text = ZorvikTest::Utf16(path);
    SSystem::SFileInterface* file = machine->OpenScriptFile(text.GetString());
    // The opened file belongs to the caller, and only whether one was returned matters here.
    delete file;
    return file != nullptr;
  }
  ZorvikTest::TempDirectory readable;
  ZorvikTest::TempDirectory other;
};

TEST_F(PLMachinePolicyTest, ADocumentMachineOpensScriptsOnlyInsideItsFolder) {
  SSystem::SString folder = ZorvikTest::Utf16(readable.Path());
  machine->SetPolicy(SSystem::SScriptPolicy::ForDocument(folder.GetString(), nullptr));
  EXPECT_TRUE(Opens(readable / "inside.txt"));
  EXPECT_FALSE(Opens(other / "outside.txt"));
  // With folders /tmp/a and /tmp/b this gives /tmp/a/../b/outside.txt, which begins with the
  // admitted folder but leads out of it. Comparing the start of the path as text would let it
  // through.
  EXPECT_FALSE(Opens(readable / "../" + other.Path().substr(other.Path().rfind('/') + 1) + "/outside.txt"));
  EXPECT_FALSE(Opens("http://127.0.0.1:9/script.txt"));
  // import goes the same way: the refused file is reported, never run.
  RunText("import \"" + (other / "outside.txt") + "\";");
  EXPECT_NE(TakeMessage().find("を読み込めませんでした"), std::string::npos);
  // The variable would exist if the refused script had run, so its absence shows that import did
  // not execute it.
  EXPECT_EQ(Global(u"outside"), "<none>");
}

// No SetPolicy call here: the machine keeps the policy it has after the fixture's set-up, and both
// folders open.
TEST_F(PLMachinePolicyTest, AStandaloneMachineOpensAnyScript) {
  EXPECT_TRUE(Opens(readable / "inside.txt"));
  EXPECT_TRUE(Opens(other / "outside.txt"));
  std::string source = "import \"" + (other / "outside.txt") + "\";";
  RunText(source);
  EXPECT_FALSE(context->HasException()) << TakeMessage();
  // The imported script declares its variable among the importing machine's globals, where the
  // host finds it.
  EXPECT_EQ(Global(u"outside"), "1");
}

}  // namespace
