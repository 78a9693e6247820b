// Reads arbitrary bytes as a saved message-script kernel over a fixed pair
// of modules, the way a saved game is restored, then steps the kernel 100
// turns and saves and restores it again: positions that name no command,
// call stacks past the cap, unknown statuses, microcodes and local storage
// of any shape. The kernel runs without a Palimor machine, so expressions
// give nothing; the interpreter has fuzz targets of its own.
//
//   scripts/fuzz.sh quillasteen_state -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 on the engine heap).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/quillasteen/qgl_kernel.h"
#include "common/quillasteen/qgl_module_manager.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_xml_document.h"
#include "engine_fuzz_support.h"
#include "fuzz/fuzz_check.h"

namespace {

const char kMainModule[] =
    "<qglx_script><code>"
    "<label id=\"top\"/><wait time=\"30\"/><if cond=\"1\"><fwait/><call label=\"sub\"/></if>"
    "<elseif cond=\"0\"><nop/></elseif><else><trace text=\"%(x)%%\"/></else>"
    "<while><fwait/><break/><continue/></while><thread name=\"t\"><wait_for timeout=\"5\"/></thread>"
    "<call file=\"other\" label=\"entry\"/><start_timer/><wait_timer time=\"10\"/><permit_skip flags=\"all\"/>"
    "<jump label=\"top\"/><label id=\"sub\"/><dis_interrupt flag=\"1\"/><return/>"
    "</code></qglx_script>";
const char kOtherModule[] =
    "<qglx_script><code><nop/><label id=\"entry\"/><terminate name=\"t\"/><fwait/><return/></code></qglx_script>";

// The two modules, and nothing else.
class FixedModules : public QuillasteenGL::QGLModuleManager {
 public:
  SSystem::SFileInterface* OpenModuleFile(const char16_t* path) override {
    const char* text = SSystem::SString(path) == u"main" ? kMainModule : SSystem::SString(path) == u"other" ? kOtherModule : nullptr;
    if (text == nullptr) {
      return nullptr;
    }
    auto* file = new SSystem::SSmartBuffer;
    file->Write(text, static_cast<unsigned>(std::strlen(text)));
    file->Seek(0, SSystem::SFileInterface::SeekBegin);
    return file;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZorvikFuzz::StartEngine();
  if (size > 1 << 18) {
    return 0;
  }
  FixedModules manager;
  {
    QuillasteenGL::QGLKernel kernel;
    kernel.Attach(nullptr, nullptr, &manager);
    FUZZ_CHECK(kernel.AddProcessor(u"QuillasteenGL::QGLEpicCoreProcessor") != nullptr);
    SSystem::SXMLDocument document;
    document.ReadDocument(data, size, nullptr);
    int index = document.FindChild(SSystem::SXMLDocument::nodeElement, u"QuillasteenGL::QGLKernel");
    if (index < 0) {
      return 0;
    }
    FUZZ_CHECK(kernel.LoadState(document.m_arrayChildren[static_cast<unsigned>(index)], &kernel) == 0);
    for (int turn = 0; turn < 100; ++turn) {
      kernel.ExecuteThreads();
      kernel.OnFrame();
    }
    SSystem::SSmartBuffer saved;
    kernel.WriteObject(&saved);
    saved.Seek(0, SSystem::SFileInterface::SeekBegin);
    QuillasteenGL::QGLKernel copy;
    copy.Attach(nullptr, nullptr, &manager);
    FUZZ_CHECK(copy.AddProcessor(u"QuillasteenGL::QGLEpicCoreProcessor") != nullptr);
    FUZZ_CHECK(copy.ReadObject(&saved) == 0);
    FUZZ_CHECK(copy.GetThreadCount() == kernel.GetThreadCount());
  }
  return 0;
}
