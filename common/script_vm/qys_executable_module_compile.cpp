// QYSZorvik2::ExecutableModule::Compile: the module's side of the JIT. The
// functions flagged for it are translated into the module's two code
// buffers; shadow1 of the image keeps the image as it was and shadow0
// becomes the native entry table that the 0xFF handler reads.
#include <cstring>

#include "common/script_vm/qys_buffer_object.h"
#include "common/script_vm/qys_executable_module.h"
#include "common/script_vm/qys_jit_code_buffer.h"
#include "common/script_vm/qys_jit_native_compiler.h"
#include "common/script_vm/qys_jit_processor_features.h"
#include "common/script_vm/qys_jit_x86_generic_assembler.h"
#include "common/script_vm/qys_jit_x86_sse2_assembler.h"
#include "common/script_vm/qys_processor.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_stopwatch.h"

namespace QYSZorvik2 {

namespace {

constexpr uint32_t kCodeChunkBytes = 0x10000;
constexpr uint32_t kCodeMarginBytes = 64;
// The feature bit of SSE2 ("float") in the environment's mask and the
// processor's answer.
constexpr uint32_t kFeatureSse2 = 0x10;

// The machine-wide stop for as long as the module's native code or its
// patched image changes: every other context has left the interpreter (and
// so any translated code) and enters none until the end of the scope. A
// context meeting an entry while the image is patched would find no routine
// yet, and one inside released code would run zero-filled pages.
class JitModuleStopScope {
 public:
  JitModuleStopScope() { QYSZorvik2Processor::AssertLock(); }
  ~JitModuleStopScope() { QYSZorvik2Processor::AssertUnlock(); }
  JitModuleStopScope(const JitModuleStopScope&) = delete;
  JitModuleStopScope& operator=(const JitModuleStopScope&) = delete;
};

}  // namespace

void ExecutableModule::ReleaseNativeCode() {
  if (!code_main && !code_second) {
    return;
  }
  const JitModuleStopScope stop;
  if (image->data && image->shadow1) {
    std::memcpy(image->data, image->shadow1, image->length);
  }
  if (image->shadow0) {
    std::memset(image->shadow0, 0, image->length);
  }
  delete code_main;
  delete code_second;
  code_main = code_second = nullptr;
}

// The SSE2 generator, which keeps registers in XMM registers, when the low
// byte of the environment's feature mask and the processor both have SSE2;
// else the generic one.
int ExecutableModule::Compile(int boundary, uint32_t featureMaskLow, uint32_t) {
  SSystem::Trace("JIT compiling for x86 family CPU\n");
  const JitModuleStopScope stop;
  ReleaseNativeCode();
  if (!image->data || image->length == 0 || image->AllocateShadows() != 0) {
    return 1;
  }
  // The whole allocation: the unmarked copy keeps the guard bytes after the
  // image, which an instruction cut by the end decodes.
  std::memcpy(image->shadow1, image->data, image->capacity);
  std::memset(image->shadow0, 0, image->length);
  code_main = new QYSZorvik2JIT::X86CodeBuffer(kCodeChunkBytes, kCodeMarginBytes);
  code_second = new QYSZorvik2JIT::X86CodeBuffer(kCodeChunkBytes, kCodeMarginBytes);
  const bool sse2 =
      (featureMaskLow & 0xFF & QYSZorvik2JIT::QueryProcessorFeatures() & kFeatureSse2) != 0;
  if (sse2) {
    SSystem::Trace("enabled SSE2 instruction set\n");
  }
  QYSZorvik2JIT::X86GenericAssembler generic(code_main, code_second);
  QYSZorvik2JIT::X86SSE2Assembler vectors(code_main, code_second);
  QYSZorvik2JIT::X86GenericAssembler entry(code_second, nullptr);
  QYSZorvik2JIT::NativeCompiler compiler;
  compiler.SetAssemblers(sse2 ? &vectors : &generic, &entry);
  SSystem::Trace("start JIT compiling...\n");
  SSystem::SStopwatch stopwatch;
  (void)boundary;  // range checks are made in every mode
  for (uint32_t i = 0; i < functions.GetLength(); ++i) {
    const FUNCTION_RECORD& record = functions[i].record;
    if (!record.HasCode() || !(record.flags & FUNCTION_RECORD::FLAG_COMPILE) ||
        record.codeOffset > image->length || record.codeSize > image->length - record.codeOffset) {
      continue;
    }
    const uint32_t at = record.codeOffset;
    compiler.SetFunction(image->data + at, image->shadow1 + at, image->shadow0 + at, at,
                         record.codeSize);
    if ((compiler.ScanLabels() & 0xFF) == 1) {
      compiler.Translate();
    }
  }
  // Both are finished, whatever the first gives.
  const bool mainSealed = code_main->Finish();
  const bool secondSealed = code_second->Finish();
  if (!mainSealed || !secondSealed) {
    SSystem::Trace("JIT compiling stopped: no code memory; the module stays interpreted\n");
    ReleaseNativeCode();
    return 1;
  }
  SSystem::Trace("finished %d [ms]\n", static_cast<int>(stopwatch.GetMilliSec()));
  return 0;
}

}  // namespace QYSZorvik2
