// SSystem::SEnvironment: the hardware requirements test.
#include <string>

#include "common/script_vm/qys_jit_processor_features.h"
#include "common/system/s_environment.h"
#include "common/system/s_language_text.h"
#include "common/system/s_platform_services.h"

namespace SSystem {

namespace {

// Built-in texts: English, then the default (Japanese).
const char16_t kConfirmRequiredMemory[] =
    u"\x1B[en]Not enough memory to launch.\n(recommends : %(0) MB)\nWill you launch?\0"
    u"メモリの空き容量が不足しています。\n（推奨空きメモリサイズ：%(0) MB）\n起動しますか？\0";
const char16_t kConfirmRequiredFeatures[] =
    u"\x1B[en]Not recommended processor features.\n(Will not be enough performance to run)\n"
    u"Will you launch?\0"
    u"CPU が推奨環境の条件を満たしていません。\n（実行に十分なパフォーマンスが得られない可能性があります）\n"
    u"起動しますか？\0";

}  // namespace

int SEnvironment::ConfirmRequirement(const char16_t* id, const char16_t* builtIn,
                                     const char16_t* argument) {
  SString text;
  GetEnvironmentText(text, id, SelectLanguageText(builtIn));
  // A document's text writes its line breaks as backslash-n pairs.
  SString::REPLACE_PAIR pairs[] = {{u"%(0)", argument}, {u"\\n", u"\n"}};
  SString::SortReplaceTable(pairs, 2);
  const SString shown = text.ReplaceByTable(pairs, 2);
  return SSystem::MessageBox(shown.GetString(), m_strAppName.GetString(), MB_KIND_OK_CANCEL,
                    static_cast<const ZorvikGL::ZGLAbstractWindow*>(nullptr)) == MB_RESULT_OK
             ? 0
             : 1;
}

int SEnvironment::CheckRequirements() {
  if (m_nRequiredMemory != 0) {
    // Physical memory: on 64 bits the virtual address space is never short.
    MEMORY_STATUS status = {};
    GetMemoryStatus(status);
    const uint64_t freeMegabytes = status.availablePhysical / 0x100000;
    if (status.availablePhysical != 0 && freeMegabytes < m_nRequiredMemory) {
      const std::string digits = std::to_string(m_nRequiredMemory);
      const SString required(std::u16string(digits.begin(), digits.end()).c_str());
      if (ConfirmRequirement(u"ID_CONFIRM_REQ_MEMORY", kConfirmRequiredMemory, required.GetString()) != 0) {
        return 1;
      }
    }
  }
  if ((m_nRequiredFeatures & ~QYSZorvik2JIT::QueryProcessorFeatures()) != 0 &&
      ConfirmRequirement(u"ID_CONFIRM_REQ_JIT_FEATURES", kConfirmRequiredFeatures, u"") != 0) {
    return 1;
  }
  return 0;
}

}  // namespace SSystem
