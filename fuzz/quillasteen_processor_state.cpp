// Reads arbitrary bytes as the saved state of the message-script variables
// processor, the way a saved game and the shared flags of an earlier run are
// restored: a "variables" element read into the game flags, and "read"
// elements whose "name" and "bits" (any text, usually Base64) become read
// table members. The kernel then runs a few turns of a module with the flag
// commands, the input marks lines read, and the marks must survive being
// written back and read again.
//
//   scripts/fuzz.sh quillasteen_processor_state -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 on the engine heap).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/quillasteen/qgl_epic_core_processor.h"
#include "common/quillasteen/qgl_kernel.h"
#include "common/quillasteen/qgl_module_manager.h"
#include "common/quillasteen/qgl_variables_processor.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_xml_document.h"
#include "palimor_fuzz_support.h"

namespace {

const char kModule[] =
    "<qglx_script><code>"
    "<label id=\"top\"/><add_deed var=\"seen\"/><init_sflag var=\"a\" expr=\"1\"/><add_sflag var=\"a\" expr=\"2\"/>"
    "<set_sflag var=\"b\" expr=\"'text'\"/><add_sflag var=\"b\" expr=\"b\"/><label id=\"end\"/>"
    "</code></qglx_script>";

class FixedModule : public QuillasteenGL::QGLModuleManager {
 public:
  SSystem::SFileInterface* OpenModuleFile(const char16_t* path) override {
    if (SSystem::SString(path) != u"main") {
      return nullptr;
    }
    auto* file = new SSystem::SSmartBuffer;
    file->Write(kModule, static_cast<unsigned>(std::strlen(kModule)));
    file->Seek(0, SSystem::SFileInterface::SeekBegin);
    return file;
  }
};

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

Palimor::PLVirtualMachine* Machine() {
  static auto* machine = [] {
    auto* made = new Palimor::PLVirtualMachine;
    Check(made->RegisterBuiltinClasses(0) == 0);
    return made;
  }();
  return machine;
}

// The "read" elements of root as members of table.
void FillReadTable(Palimor::PLContext& context, Palimor::PLObject* table, SSystem::SXMLDocument* root) {
  for (SSystem::SXMLDocument* child : root->m_arrayChildren) {
    if (child == nullptr || child->m_nKind != SSystem::SXMLDocument::nodeElement || child->m_strTag != u"read") {
      continue;
    }
    SSystem::SString name = child->GetAttrString(u"name", u"");
    SSystem::SString bits = child->GetAttrString(u"bits", u"");
    context.ReleaseObject(table->SetMember(&context, name.GetString(), context.NewString(bits.GetString())));
    context.ClearException();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PalimorFuzz::Start();
  if (size > 1 << 16) {
    return 0;
  }
  Palimor::PLVirtualMachine* machine = Machine();
  Palimor::PLContext context(machine);
  SSystem::SXMLDocument document;
  document.ReadDocument(data, size, nullptr);
  Palimor::PLObject* shared = context.NewInstanceByName(u"HashMap");
  Palimor::PLObject* table = context.NewInstanceByName(u"HashMap");
  Check(shared != nullptr && table != nullptr);
  FillReadTable(context, table, &document);
  context.ReleaseObject(shared->SetMember(&context, u".read", table));
  FixedModule manager;
  {
    QuillasteenGL::QGLKernel kernel;
    kernel.Attach(machine, nullptr, &manager);
    Check(kernel.AddProcessor(u"QuillasteenGL::QGLEpicCoreProcessor") != nullptr);
    auto* variables =
        static_cast<QuillasteenGL::QGLVariablesProcessor*>(kernel.AddProcessor(u"QuillasteenGL::QGLVariablesProcessor"));
    Check(variables != nullptr);
    auto* own = new Palimor::PLContext(machine);
    variables->SetContext(own);
    variables->SetGameFlags(own->NewArray(0x7FFFFFFF, nullptr));
    variables->SetSharedFlags(Palimor::PLObject::Retain(shared));
    variables->BindSharedRead();
    variables->BindSharedDeed();
    int index = document.FindChild(SSystem::SXMLDocument::nodeElement, u"variables");
    if (index >= 0) {
      Check(variables->LoadState(document.m_arrayChildren[static_cast<unsigned>(index)], &kernel) == 0);
    }
    kernel.CreateThread(u"main", nullptr, nullptr, u"main");
    for (int turn = 0; turn < 4; ++turn) {
      kernel.ExecuteThreads();
      kernel.OnFrame();
    }
    // Marks at indexes the input picks, kept across a write-back and reload.
    for (size_t i = 0; i + 1 < size && i < 32; i += 2) {
      uint32_t bit = static_cast<uint32_t>(data[i] | data[i + 1] << 8) & 0xFFF;
      variables->MarkRead(u"m", bit);
      Check(variables->IsRead(u"m", bit));
    }
    SSystem::SXMLDocument saved;
    Check(variables->SaveState(&saved, &kernel) == 0);
    variables->LoadReadRecords();
    for (size_t i = 0; i + 1 < size && i < 32; i += 2) {
      Check(variables->IsRead(u"m", static_cast<uint32_t>(data[i] | data[i + 1] << 8) & 0xFFF));
    }
  }
  context.ReleaseObject(shared);
  return 0;
}
