// Nested machines: a child opened from a document path or an archive runs
// main on a pooled thread; the parent waits for its exit code.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/codec/oxmir_archive_file.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_thread_object.h"
#include "common/script_vm/qys_zorvik2_vm_object.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_string.h"
#include "support/qys_script_program.h"
#include "support/temp_directory.h"
#include "support/trace_capture.h"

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
  EXPECT_EQ(child.GetState(), EnvironmentVM::STATE_OPEN) << "unloaded after main";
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

}  // namespace
