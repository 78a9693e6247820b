// Nested machines: a child opened from a document path or an archive runs
// main on a pooled thread; the parent waits for its exit code.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/codec/oxmir_archive_file.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_thread_object.h"
#include "common/script_vm/qys_zorvik2_vm_object.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_sharable_mutex.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_string.h"
#include "support/qys_script_program.h"
#include "support/temp_directory.h"
#include "support/trace_capture.h"
#include "support/wait_until.h"

namespace {

// NestedTest::Hold(i): 1 (the caller spins) while the test holds the
// child at step kNestedHoldAt; records the smallest step asked after a load.
constexpr uint64_t kNestedHoldAt = 2000;
std::atomic<bool> g_nestedHold{false};
std::atomic<bool> g_nestedHeld{false};
std::atomic<uint64_t> g_nestedLowestStep{~uint64_t{0}};

}  // namespace

extern "C" ZORVIK_API const char16_t* qys_nakedcall_NestedTest_Hold(
    QYSZorvik2Processor::Context* context, uint64_t* arguments) {
  if (context->countArgumentSlots < 1) {
    return u"NestedTest::Hold without argument";
  }
  const uint64_t step = arguments[0];
  uint64_t lowest = g_nestedLowestStep.load();
  while (step < lowest && !g_nestedLowestStep.compare_exchange_weak(lowest, step)) {
  }
  const bool hold = step == kNestedHoldAt && g_nestedHold.load();
  if (hold) {
    g_nestedHeld = true;
  }
  context->regs[QYSZorvik2Processor::REG_ACC] = hold ? 1 : 0;
  return nullptr;
}

namespace {

using namespace QYSZorvik2Processor;
using QYSZorvik2::EnvironmentVM;
using QYSZorvik2::Zorvik2VMObject;
using ZorvikTest::At;
using ZorvikTest::ScriptProgram;

// main gives 1000 + the first unit of its argument, or loops for ever.
std::vector<uint8_t> ChildModule(bool loop) {
  ScriptProgram program;
  const ScriptProgram::Label main = program.Function(u"main");
  if (loop) {
    const auto again = program.code.NewLabel();
    program.code.Bind(again);
    program.code.Jump(again);
  } else {
    program.code.Load(TYPE_64, 1, At(REG_SP, 8));
    program.code.Load(TYPE_UINT16, 2, At(1));
    program.code.MoveImmediate(REG_ACC, 1000);
    program.code.Op2(OP_ADD, REG_ACC, 2);
    program.code.Ret();
  }
  program.Build();
  program.writer.main = program.OffsetOf(main);
  return program.Build();
}

std::string ChildDocument(const std::string& extra = "") {
  return "<script src=\"app.qym\">" + extra + "</script>";
}

void NestedWriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> NestedBytes(const std::string& text) { return {text.begin(), text.end()}; }

std::u16string NestedWide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// An archive of plain entries (name, bytes).
std::vector<uint8_t> NestedArchive(const std::vector<std::pair<std::u16string, std::vector<uint8_t>>>& entries) {
  OXMIR::ZGLArchiveFile::Directory root;
  for (const auto& [name, bytes] : entries) {
    OXMIR::ZGLArchiveFile::ENTRY_INFO info = {};
    info.nBytes = bytes.size();
    info.dwEncodeType = OXMIR::ZGLArchiveFile::ENCODE_PLAIN;
    info.day = 1;
    info.month = 1;
    info.year = 2026;
    EXPECT_GE(root.AddEntry(name.c_str(), info, nullptr), 0);
  }
  SSystem::SSmartBuffer file;
  OXMIR::ZGLArchiveFile archive;
  EXPECT_EQ(archive.Open(&file, false, SSystem::modeCreate | SSystem::modeWrite, &root), 0);
  for (const auto& [name, bytes] : entries) {
    EXPECT_EQ(archive.DescendFile(name.c_str(), nullptr, false), 0);
    archive.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    EXPECT_EQ(archive.AscendFile(), 0);
  }
  archive.Close();
  std::vector<uint8_t> out(file.GetLength());
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(out.data(), static_cast<unsigned>(out.size()));
  return out;
}

class NestedMachines : public ::testing::Test {
 protected:
  void SetUp() override { Initialize(); }
  void TearDown() override { Finalize(); }

  std::string Child(bool loop = false, const std::string& extra = "") {
    NestedWriteBytes(m_folder / "app.qym", ChildModule(loop));
    NestedWriteBytes(m_folder / "child.xml", NestedBytes(ChildDocument(extra)));
    return m_folder / "child.xml";
  }

  ZorvikTest::TempDirectory m_folder;
};

TEST_F(NestedMachines, MainOfAChildOpenedFromADocumentGivesItsExitCode) {
  Zorvik2VMObject child;
  ASSERT_EQ(child.OpenVM(NestedWide(Child()).c_str(), u"hello", Zorvik2VMObject::KIND_DOCUMENT), 0);
  uint64_t code = 0;
  ASSERT_EQ(child.WaitForExit(&code, 60000), 0);
  EXPECT_EQ(code, 1000u + u'h');
  EXPECT_EQ(child.GetState(), EnvironmentVM::STATE_MAIN_FINISHED) << "unloaded after main";
}

TEST_F(NestedMachines, AChildRunsFromAnArchiveWithVeldrinXml) {
  const std::string path = m_folder / "app.arc";
  NestedWriteBytes(path, NestedArchive({{u"veldrin.xml", NestedBytes(ChildDocument())}, {u"app.qym", ChildModule(false)}}));
  Zorvik2VMObject child;
  ASSERT_EQ(child.OpenVM(NestedWide(path).c_str(), u"A", Zorvik2VMObject::KIND_ARCHIVE), 0);
  uint64_t code = 0;
  ASSERT_EQ(child.WaitForExit(&code, 60000), 0);
  EXPECT_EQ(code, 1000u + u'A');

  const std::string without = m_folder / "none.arc";
  NestedWriteBytes(without, NestedArchive({{u"app.qym", ChildModule(false)}}));
  Zorvik2VMObject missing;
  EXPECT_NE(missing.OpenVM(NestedWide(without).c_str(), u"", Zorvik2VMObject::KIND_ARCHIVE), 0);
  EXPECT_NE(missing.OpenVM(NestedWide(m_folder / "child.xml").c_str(), u"", Zorvik2VMObject::KIND_ARCHIVE), 0);
}

TEST_F(NestedMachines, BadKindsAndSourcesFail) {
  Zorvik2VMObject child;
  const std::string document = Child();
  EXPECT_NE(child.OpenVM(NestedWide(document).c_str(), u"", 2), 0);
  EXPECT_NE(child.OpenVM(NestedWide(m_folder / "nothing.xml").c_str(), u"", Zorvik2VMObject::KIND_DOCUMENT), 0);
  uint64_t code = 0;
  EXPECT_EQ(child.WaitForExit(&code, 0), 4) << "nothing runs";
}

// Through the natives from a parent's context: a time-out of 0 while main
// runs gives 4; release stops the child; a code address of 0 stores nothing.
TEST_F(NestedMachines, TheParentWaitsThroughGetExitCode) {
  QYSZorvik2::StandardVM parent;
  parent.Initialize();
  const uint32_t index = parent.AddConstructorName(u"SSystem::Zorvik2VM");
  QYSZorvik2::Object* made = parent.NewObjectByIndex(nullptr, index);
  ASSERT_NE(made, nullptr);
  const uint64_t object = parent.RegisterObject(made, QYSZorvik2::StandardVM::KIND_DEFAULT);
  const uint64_t texts = parent.Allocate(2048, 0);
  auto* host = static_cast<char16_t*>(parent.TranslateAddress(texts, 2048));
  const std::u16string path = NestedWide(Child(true));
  std::memcpy(host, path.c_str(), (path.size() + 1) * 2);
  host[600] = u'a';
  host[601] = 0;

  Context& context = *parent.main_thread;
  context.SetRunState(STATE_RUNNING);
  context.countArgumentSlots = 4;
  uint64_t open[4] = {object, texts, texts + 1200, Zorvik2VMObject::KIND_DOCUMENT};
  ASSERT_EQ(qys_nakedcall_SSystem_Zorvik2VM_OpenVM(&context, open), nullptr);
  EXPECT_EQ(context.regs[REG_ACC], 0u);
  uint64_t wait[3] = {object, texts + 1600, 0};
  ASSERT_EQ(qys_nakedcall_SSystem_Zorvik2VM_GetExitCode(&context, wait), nullptr);
  EXPECT_EQ(context.regs[REG_ACC], 4u) << "main still runs";
  wait[2] = 30;
  ASSERT_EQ(qys_nakedcall_SSystem_Zorvik2VM_GetExitCode(&context, wait), nullptr);
  EXPECT_EQ(context.regs[REG_ACC], 4u);
  uint64_t release[1] = {object};
  ASSERT_EQ(qys_nakedcall_SSystem_Zorvik2VM_ReleaseVM(&context, release), nullptr);
  uint64_t bad[3] = {0x7700000000000000ull, 0, 0};
  EXPECT_EQ(SSystem::SString(qys_nakedcall_SSystem_Zorvik2VM_GetExitCode(&context, bad)),
            SSystem::SString(u"invalid this pointer at Window::GetExitCode"));
  uint64_t badCode[3] = {object, 0x7700000000000010ull, 0};
  EXPECT_EQ(SSystem::SString(qys_nakedcall_SSystem_Zorvik2VM_GetExitCode(&context, badCode)),
            SSystem::SString(u"invalid pointer for codeExit at Window::GetExitCode"));

  // A child that ends: waiting without end and without a code address.
  const std::u16string ending = NestedWide(Child(false));
  std::memcpy(host, ending.c_str(), (ending.size() + 1) * 2);
  ASSERT_EQ(qys_nakedcall_SSystem_Zorvik2VM_OpenVM(&context, open), nullptr);
  ASSERT_EQ(context.regs[REG_ACC], 0u);
  uint64_t* stored = static_cast<uint64_t*>(parent.TranslateAddress(texts + 1600, 8));
  *stored = 0x55;
  uint64_t forever[3] = {object, 0, ~uint64_t{0}};
  ASSERT_EQ(qys_nakedcall_SSystem_Zorvik2VM_GetExitCode(&context, forever), nullptr);
  EXPECT_EQ(context.regs[REG_ACC], 0u);
  EXPECT_EQ(*stored, 0x55u);
  wait[2] = 0;
  ASSERT_EQ(qys_nakedcall_SSystem_Zorvik2VM_GetExitCode(&context, wait), nullptr);
  EXPECT_EQ(context.regs[REG_ACC], 0u) << "ended: a time-out of 0 gives the code";
  EXPECT_EQ(*stored, 1000u + u'a');
  // An argument text without terminator in its block is read as empty.
  host[1022] = u'q';
  host[1023] = u'q';
  open[2] = texts + 2044;
  ASSERT_EQ(qys_nakedcall_SSystem_Zorvik2VM_OpenVM(&context, open), nullptr);
  ASSERT_EQ(context.regs[REG_ACC], 0u);
  wait[2] = ~uint64_t{0};
  ASSERT_EQ(qys_nakedcall_SSystem_Zorvik2VM_GetExitCode(&context, wait), nullptr);
  EXPECT_EQ(*stored, 1000u);
  // A caller that is being stopped stops waiting.
  context.SetRunState(STATE_SUSPENDED);
  ASSERT_EQ(qys_nakedcall_SSystem_Zorvik2VM_GetExitCode(&context, forever), nullptr);
  EXPECT_EQ(context.regs[REG_ACC], 2u);
  context.SetRunState(STATE_ENDED);
}

// A child whose main has just ended unloads its module under the
// engine-wide mutex; a Shutdown that holds the mutex (a parent's heap
// cleared under it) and waits for that run makes it give way.
TEST_F(NestedMachines, AShutdownHoldingTheEngineMutexEndsAChildThatIsUnloading) {
  ASSERT_NE(SSystem::g_mutexGlobal, nullptr);
  ASSERT_EQ(SSystem::g_mutexGlobal->Wait(SSystem::WAIT_INFINITE), SSystem::WAIT_ACQUIRED);
  Zorvik2VMObject child;
  ASSERT_EQ(child.OpenVM(NestedWide(Child()).c_str(), u"x", Zorvik2VMObject::KIND_DOCUMENT), 0);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&child] { return child.codeExit != Zorvik2VMObject::NO_EXIT_CODE; },
                                    std::chrono::seconds(60)));
  child.Shutdown();
  SSystem::g_mutexGlobal->Release();
  EXPECT_EQ(child.kindSource, Zorvik2VMObject::KIND_NONE);
  EXPECT_EQ(child.GetState(), EnvironmentVM::STATE_MAIN_FINISHED);
}

// A child may use only plug-ins its parent loaded.
TEST_F(NestedMachines, AChildUsesOnlyPlugInsItsParentLoaded) {
  for (const char* name : {"qys_test_plugin.so", "qys_test_plugin_bare.so"}) {
    std::filesystem::copy_file(std::string(ZORVIK_TEST_PLUGIN_DIR) + "/" + name, m_folder / name);
  }
  NestedWriteBytes(m_folder / "parent.xml",
             NestedBytes("<script><module file=\"qys_test_plugin_bare.so\"/></script>"));
  EnvironmentVM parent;
  ASSERT_EQ(parent.OpenEnvironmentFile(NestedWide(m_folder / "parent.xml").c_str()), 0);
  ASSERT_EQ(parent.GetPluginCount(), 1u);
  ZorvikTest::TraceCapture trace;
  Zorvik2VMObject child;
  child.SetParentMachine(&parent);
  ASSERT_EQ(child.OpenSource(NestedWide(Child(false, "<module file=\"qys_test_plugin_bare.so\"/>"
                                                "<module file=\"qys_test_plugin.so\"/>"))
                                 .c_str(),
                             Zorvik2VMObject::KIND_DOCUMENT),
            0);
  EXPECT_EQ(child.GetPluginCount(), 1u);
  EXPECT_NE(child.FindExport(u"qys_nakedcall_TestBare_Answer"), nullptr);
  EXPECT_TRUE(trace.Contains("plug-in 'qys_test_plugin.so' refused"));
  Zorvik2VMObject orphan;
  ASSERT_EQ(orphan.OpenSource(NestedWide(Child(false, "<module file=\"qys_test_plugin_bare.so\"/>")).c_str(),
                              Zorvik2VMObject::KIND_DOCUMENT),
            0);
  EXPECT_EQ(orphan.GetPluginCount(), 0u);
}

// ---- saving and loading a parent with its child ----

constexpr uint64_t kNestedSteps = 5000;

// The sum of i * i for i below kNestedSteps, plus the first unit of the
// argument: what the counting child's main returns.
uint64_t NestedCountResult(char16_t first) {
  const uint64_t n = kNestedSteps;
  return (n - 1) * n * (2 * n - 1) / 6 + first;
}

// main: sums i * i over kNestedSteps steps, asking NestedTest::Hold before
// each step (and spinning while it answers 1); adds its argument's first
// unit. Everything lives in registers, so a saved thread carries it.
std::vector<uint8_t> CountingChildModule() {
  ScriptProgram program;
  const ScriptProgram::Label main = program.Function(u"main");
  auto& c = program.code;
  c.Load(TYPE_64, 1, At(REG_SP, 8));
  c.Load(TYPE_UINT16, 26, At(1));
  c.MoveImmediate(21, 0);
  c.MoveImmediate(22, 0);
  c.MoveImmediate(24, kNestedSteps);
  const auto loop = c.NewLabel();
  c.Bind(loop);
  c.Push(22);
  program.CallNative(u"NestedTest::Hold");
  c.AddSP(8);
  c.Move(23, REG_ACC);
  c.CJump(23, loop);
  c.Move(25, 22);
  c.Op2(OP_MUL, 25, 22);
  c.Op2(OP_ADD, 21, 25);
  c.AddImmediate(22, 22, 1);
  c.Move(23, 22);
  c.Op2(OP_CMP_LT, 23, 24);
  c.CJump(23, loop);
  c.Move(REG_ACC, 21);
  c.Op2(OP_ADD, REG_ACC, 26);
  c.Ret();
  program.Build();
  program.writer.main = program.OffsetOf(main);
  return program.Build();
}

// Globals of the parent: the child object's address at 0x40 (written by
// the host), the exit code at 0x48, the child's document path at 0x100 and
// its argument "B" at 0x800.
constexpr uint32_t kParentChild = 0x40;
constexpr uint32_t kParentCode = 0x48;
constexpr uint64_t kParentAdded = 100000;

// main: opens the child, waits for its exit code with GetExitCode (asking
// again while it answers 2: the wait gives way to a save) and returns the
// code + kParentAdded (999999 when the child does not open).
std::vector<uint8_t> ParentModule(const std::u16string& childPath) {
  ScriptProgram program;
  program.writer.globals.assign(0x1000, 0);
  std::memcpy(program.writer.globals.data() + 0x100, childPath.c_str(), childPath.size() * 2);
  program.writer.globals[0x800] = 'B';
  const ScriptProgram::Label main = program.Function(u"main");
  auto& c = program.code;
  const auto failed = c.NewLabel();
  const auto wait = c.NewLabel();
  program.MoveSegmentAddress(1, ScriptProgram::kGlobals, kParentChild);
  c.Load(TYPE_64, 27, At(1));
  c.MoveImmediate(28, 0);
  c.MoveImmediate(4, Zorvik2VMObject::KIND_DOCUMENT);
  c.Push(4);
  program.MoveSegmentAddress(3, ScriptProgram::kGlobals, 0x800);
  c.Push(3);
  program.MoveSegmentAddress(2, ScriptProgram::kGlobals, 0x100);
  c.Push(2);
  c.Push(27);
  program.CallNative(u"SSystem::Zorvik2VM::OpenVM");
  c.AddSP(32);
  c.Move(23, REG_ACC);
  c.Op2(OP_CMP_NE, 23, 28);
  c.CJump(23, failed);
  c.Bind(wait);
  c.MoveImmediate(4, ~uint64_t{0});
  c.Push(4);
  program.MoveSegmentAddress(3, ScriptProgram::kGlobals, kParentCode);
  c.Push(3);
  c.Push(27);
  program.CallNative(u"SSystem::Zorvik2VM::GetExitCode");
  c.AddSP(24);
  c.Move(23, REG_ACC);
  c.Op2(OP_CMP_NE, 23, 28);
  c.CJump(23, wait);
  program.MoveSegmentAddress(3, ScriptProgram::kGlobals, kParentCode);
  c.Load(TYPE_64, REG_ACC, At(3));
  c.AddImmediate(REG_ACC, REG_ACC, static_cast<int32_t>(kParentAdded));
  c.Ret();
  c.Bind(failed);
  c.MoveImmediate(REG_ACC, 999999);
  c.Ret();
  program.Build();
  program.writer.main = program.OffsetOf(main);
  return program.Build();
}

std::vector<uint8_t> NestedFileBytes(SSystem::SSmartBuffer& file) {
  std::vector<uint8_t> bytes(file.GetLength());
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

class NestedSaving : public NestedMachines {
 protected:
  void SetUp() override {
    NestedMachines::SetUp();
    g_nestedHold = false;
    g_nestedHeld = false;
    g_nestedLowestStep = ~uint64_t{0};
    NestedWriteBytes(m_folder / "count.qym", CountingChildModule());
    NestedWriteBytes(m_folder / "count.xml", NestedBytes("<script src=\"count.qym\"/>"));
    m_childPath = NestedWide(m_folder / "count.xml");
    NestedWriteBytes(m_folder / "parent.qym", ParentModule(m_childPath));
    // The parent's own document names its module by its whole path.
    NestedWriteBytes(m_folder / "parent.xml",
                     NestedBytes("<script src=\"" + std::string(m_folder / "parent.qym") + "\"/>"));
  }

  // A parent with its module loaded and a child object at globals 0x40
  // (made by the host when makeChild, else left to the loaded state).
  std::unique_ptr<EnvironmentVM> Parent(bool makeChild) {
    auto parent = std::make_unique<EnvironmentVM>();
    EXPECT_EQ(parent->OpenEnvironmentFile(NestedWide(m_folder / "parent.xml").c_str()), 0);
    EXPECT_EQ(parent->LoadModule(nullptr), 0) << parent->GetErrorText().GetMultiByte();
    if (makeChild) {
      QYSZorvik2::Object* child =
          parent->NewObjectByIndex(nullptr, parent->AddConstructorName(u"SSystem::Zorvik2VM"));
      EXPECT_NE(child, nullptr);
      const uint64_t address = parent->RegisterObject(child, QYSZorvik2::StandardVM::KIND_DEFAULT);
      auto* slot = static_cast<uint64_t*>(parent->TranslateAddress(
          uint64_t{ScriptProgram::kGlobals} << 32 | kParentChild, 8));
      EXPECT_NE(slot, nullptr);
      if (slot != nullptr) {
        *slot = address;
      }
      m_childHandle = static_cast<uint32_t>(address >> 32);
    }
    return parent;
  }

  Zorvik2VMObject* ChildOf(EnvironmentVM& parent) {
    SSystem::SCriticalSection::Scope guard(parent.machine_lock);
    return vkl_cast<Zorvik2VMObject>(parent.GetObject(m_childHandle));
  }

  // The parent's main runs on a thread of its own until the child is held
  // at its step kNestedHoldAt; the parent is saved then, the child let go,
  // and the parent's main ends. Returns the saved state.
  std::vector<uint8_t> SaveWhileTheChildRuns(EnvironmentVM& parent, uint64_t& exit) {
    g_nestedHold = true;
    EXPECT_EQ(parent.StaticInitialize(), 0);
    std::thread runner([&parent, &exit] {
      EXPECT_EQ(parent.RunMain(u""), 0);
      exit = parent.GetExitValue();
    });
    EXPECT_TRUE(ZorvikTest::WaitUntil([] { return g_nestedHeld.load(); }, std::chrono::seconds(60)));
    SSystem::SSmartBuffer file;
    // The two passes of SaveMachineState, with a look at what the first
    // parked: the parent's main (a call from this test's thread) and the
    // child's (a call on a pooled thread).
    EXPECT_EQ(parent.PrepareSave(&parent, nullptr), 0);
    Zorvik2VMObject* child = ChildOf(parent);
    for (QYSZorvik2::ThreadObject* main : {parent.persistent_thread, child->persistent_thread}) {
      EXPECT_EQ(main->LoadRunState(), STATE_SUSPENDED);
      EXPECT_TRUE(main->eventSuspended.IsSignaled());
    }
    EXPECT_EQ(parent.SaveObjectState(&file, &parent, nullptr), 0);
    g_nestedHold = false;
    runner.join();
    return NestedFileBytes(file);
  }

  int LoadInto(EnvironmentVM& machine, const std::vector<uint8_t>& bytes) {
    SSystem::SSmartBuffer file;
    file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    return machine.LoadMachineState(&file);
  }

  std::u16string m_childPath;
  uint32_t m_childHandle = 0;
};

// Saved while the child's main is in its loop and the parent's main waits
// for it: the child's main and the parent's wait are parked while the state
// is written; both then go on. Loaded into a fresh parent, the child goes on
// from the step it was saved at and both give what the uninterrupted run
// gave.
TEST_F(NestedSaving, AParentSavedWhileItsChildRunsResumesBoth) {
  const uint64_t expected = NestedCountResult(u'B') + kParentAdded;
  uint64_t exit = 0;
  std::vector<uint8_t> saved;
  {
    std::unique_ptr<EnvironmentVM> parent = Parent(true);
    saved = SaveWhileTheChildRuns(*parent, exit);
    ASSERT_EQ(ChildOf(*parent)->GetState(), EnvironmentVM::STATE_MAIN_FINISHED);
  }
  EXPECT_EQ(exit, expected) << "the uninterrupted run";

  g_nestedLowestStep = ~uint64_t{0};
  std::unique_ptr<EnvironmentVM> loaded = Parent(false);
  ASSERT_EQ(LoadInto(*loaded, saved), 0);
  Zorvik2VMObject* child = ChildOf(*loaded);
  ASSERT_NE(child, nullptr);
  QYSZorvik2::ThreadObject* main = loaded->persistent_thread;
  ASSERT_EQ(main->LoadRunState(), STATE_RUNNING) << "saved inside its wait";
  ASSERT_EQ(main->FinishCall(1), nullptr);
  EXPECT_EQ(main->regs[REG_ACC], expected);
  EXPECT_EQ(g_nestedLowestStep.load(), kNestedHoldAt) << "the child went on from where it was saved";
  EXPECT_EQ(child->GetState(), EnvironmentVM::STATE_MAIN_FINISHED);
  uint64_t code = 0;
  EXPECT_EQ(child->WaitForExit(&code, 0), 0);
  EXPECT_EQ(code, NestedCountResult(u'B'));
}

// A finished child is recorded with its exit code: loaded, it is finished
// at once with that code, and nothing of it runs again.
TEST_F(NestedSaving, AFinishedChildLoadsFinishedWithItsCode) {
  std::unique_ptr<EnvironmentVM> parent = Parent(true);
  uint64_t exit = 0;
  SaveWhileTheChildRuns(*parent, exit);
  SSystem::SSmartBuffer file;
  ASSERT_EQ(parent->SaveMachineState(&file), 0);
  const std::vector<uint8_t> saved = NestedFileBytes(file);

  g_nestedLowestStep = ~uint64_t{0};
  std::unique_ptr<EnvironmentVM> loaded = Parent(false);
  ASSERT_EQ(LoadInto(*loaded, saved), 0);
  Zorvik2VMObject* child = ChildOf(*loaded);
  ASSERT_NE(child, nullptr);
  uint64_t code = 0;
  EXPECT_EQ(child->WaitForExit(&code, 0), 0);
  EXPECT_EQ(code, NestedCountResult(u'B'));
  EXPECT_EQ(child->GetState(), EnvironmentVM::STATE_MAIN_FINISHED);
  EXPECT_EQ(child->kindSource, Zorvik2VMObject::KIND_DOCUMENT);
  EXPECT_EQ(g_nestedLowestStep.load(), ~uint64_t{0}) << "main did not run again";
}

// Saved machines are outside input: every cut of a saved parent holding a
// running child, and forged child records, fail the load with the parent
// left empty and usable.
TEST_F(NestedSaving, CutOrForgedChildRecordsFail) {
  std::vector<uint8_t> saved;
  {
    std::unique_ptr<EnvironmentVM> parent = Parent(true);
    uint64_t exit = 0;
    saved = SaveWhileTheChildRuns(*parent, exit);
  }
  std::unique_ptr<EnvironmentVM> loaded = Parent(false);
  for (size_t length = 0; length < saved.size(); length += length < 64 ? 1 : 97) {
    ASSERT_EQ(LoadInto(*loaded, std::vector<uint8_t>(saved.begin(), saved.begin() + length)), 1)
        << length;
    EXPECT_EQ(loaded->heap7.count, 0u) << length;
  }
  // The child's record follows the names of the parent's record: find its
  // path text (UTF-16) and take the fields around it.
  std::vector<uint8_t> pathBytes;
  for (char16_t unit : m_childPath) {
    pathBytes.push_back(static_cast<uint8_t>(unit));
    pathBytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  const auto found = std::search(saved.begin(), saved.end(), pathBytes.begin(), pathBytes.end());
  ASSERT_NE(found, saved.end());
  const size_t path = static_cast<size_t>(found - saved.begin());
  const size_t kind = path - 8;
  const size_t state = path + pathBytes.size();
  auto forged = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> bytes = saved;
    for (int i = 0; i < 4; ++i) {
      bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return bytes;
  };
  ZorvikTest::TraceCapture trace;
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
  } kForgeries[] = {
      {"run state 7", state, 7},
      {"run state -1", state, 0xFFFFFFFF},
      {"kind 2 while in main", kind, 2},
      {"kind -1 while in main", kind, 0xFFFFFFFF},
      {"path length past the file", kind + 4, 0x7FFFFFFF},
      {"argument length past the file", state + 12, 0x40000000},
  };
  for (const auto& forgery : kForgeries) {
    EXPECT_EQ(LoadInto(*loaded, forged(forgery.at, forgery.value)), 1) << forgery.what;
    EXPECT_EQ(loaded->heap7.count, 0u) << forgery.what;
  }
  // A path that names no document: the child cannot open its source.
  std::vector<uint8_t> elsewhere = saved;
  elsewhere[path + pathBytes.size() - 2] = 'q';
  EXPECT_EQ(LoadInto(*loaded, elsewhere), 1);
  EXPECT_EQ(loaded->heap7.count, 0u);
  // Whole, it loads (and the child goes on to its end).
  ASSERT_EQ(LoadInto(*loaded, saved), 0);
  Zorvik2VMObject* child = ChildOf(*loaded);
  ASSERT_NE(child, nullptr);
  uint64_t code = 0;
  EXPECT_EQ(child->WaitForExit(&code, 60000), 0);
  EXPECT_EQ(code, NestedCountResult(u'B'));
}

// A machine record holding a chain of ready children, each record's heap
// holding the next one: flags 6 (the name tables only), the constructor
// name "SSystem::Zorvik2VM", no native names, heap 7 with the child.
void NestedWord(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
}

void NestedText(std::vector<uint8_t>& out, const std::u16string& text) {
  NestedWord(out, static_cast<uint32_t>(text.size()));
  for (char16_t unit : text) {
    out.push_back(static_cast<uint8_t>(unit));
    out.push_back(static_cast<uint8_t>(unit >> 8));
  }
}

std::vector<uint8_t> NestedChain(int levels, const std::u16string& document) {
  std::vector<uint8_t> machine;
  NestedWord(machine, 0);
  for (uint32_t word : {12u, 0u, 0u, 0u}) {
    NestedWord(machine, word);
  }
  for (int level = 0; level < levels; ++level) {
    std::vector<uint8_t> outer;
    NestedWord(outer, 6);
    NestedWord(outer, 1);
    NestedText(outer, u"SSystem::Zorvik2VM");
    NestedWord(outer, 0);
    for (uint32_t word : {12u, 1u, 0u, 1u, 0u}) {
      NestedWord(outer, word);
    }
    NestedWord(outer, Zorvik2VMObject::KIND_DOCUMENT);
    NestedText(outer, document);
    NestedWord(outer, EnvironmentVM::STATE_READY);
    NestedWord(outer, 0xFFFFFFFF);
    NestedWord(outer, 0xFFFFFFFF);
    NestedText(outer, u"n");
    outer.insert(outer.end(), machine.begin(), machine.end());
    machine.swap(outer);
  }
  return machine;
}

// Live children nest at most 16 deep in a loaded record; within that, each
// opens its source and runs its main.
TEST_F(NestedMachines, LoadedChildrenNestAtMostSixteenDeep) {
  const std::u16string document = NestedWide(Child());
  for (const auto& [levels, loads] : {std::pair{3, true}, std::pair{16, true}, std::pair{17, false}}) {
    SCOPED_TRACE(levels);
    QYSZorvik2::StandardVM parent;
    parent.Initialize();
    const std::vector<uint8_t> bytes = NestedChain(levels, document);
    SSystem::SSmartBuffer file;
    file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    ZorvikTest::TraceCapture trace;
    ASSERT_EQ(parent.LoadObject(&file, &parent, nullptr), loads ? 0 : 1);
    EXPECT_EQ(trace.Contains("nest deeper than 16 levels"), !loads);
    if (!loads) {
      continue;
    }
    ASSERT_EQ(parent.NotifyAfterLoad(&parent, nullptr), 0);
    QYSZorvik2::StandardVM* machine = &parent;
    for (int level = 0; level < levels; ++level) {
      SSystem::SCriticalSection::Scope guard(machine->machine_lock);
      auto* child = vkl_cast<Zorvik2VMObject>(machine->GetObject(0x07000000));
      ASSERT_NE(child, nullptr) << level;
      uint64_t code = 0;
      EXPECT_EQ(child->WaitForExit(&code, 60000), 0) << level;
      EXPECT_EQ(code, 1000u + u'n') << level;
      machine = child;
    }
  }
}

}  // namespace
