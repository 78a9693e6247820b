// Reads arbitrary bytes as a message-script module the way scenario files
// are loaded: syntax errors, documents without "qglx_script" or "code",
// nesting up to the reader's cap, labels with and without ids. A module that
// loads names every block by its index path and every label by its id.
//
//   scripts/fuzz.sh quillasteen_module -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 on the engine heap).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/quillasteen/qgl_module_manager.h"
#include "common/system/s_memory_reference_file.h"
#include "engine_fuzz_support.h"
#include "fuzz/fuzz_check.h"

namespace {

// Every block is found again by its path, and every label of its table by
// its id (the first of a repeated id stands at or before it).
void CheckBlocks(QuillasteenGL::QGLModule* module, QuillasteenGL::QGLCode* element) {
  QuillasteenGL::QGLModule::CODE_BLOCK* block = module->FindBlock(element);
  FUZZ_CHECK(block != nullptr);
  FUZZ_CHECK(module->FindElementByPath(block->GetPathText().GetString()) == element);
  for (const auto& label : block->labels) {
    if (std::char_traits<char16_t>::length(label.first.GetString()) != label.first.GetLength()) {
      continue;  // an id with a 0 unit cannot be asked for by its text
    }
    int index = block->FindLabel(label.first.GetString());
    FUZZ_CHECK(index >= 0 && index <= label.second);
    FUZZ_CHECK(element->GetChildCode(index)->m_strTag == u"label");
  }
  for (unsigned i = 0; i < element->m_arrayChildren.GetLength(); ++i) {
    QuillasteenGL::QGLCode* child = element->GetChildCode(static_cast<int>(i));
    if (child != nullptr && child->m_arrayChildren.GetLength() != 0) {
      CheckBlocks(module, child);
    } else if (child != nullptr) {
      FUZZ_CHECK(module->FindBlock(child) == nullptr);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZorvikFuzz::StartEngine();
  if (size > 1 << 20) {
    return 0;
  }
  QuillasteenGL::QGLModuleManager manager;
  SSystem::SMemoryReferenceFile file(const_cast<uint8_t*>(data), static_cast<unsigned>(size));
  QuillasteenGL::QGLModule* module = manager.LoadModuleFromStream(&file, u"scenario\\Fuzz");
  if (module == nullptr) {
    return 0;
  }
  FUZZ_CHECK(module->m_strName == u"fuzz");
  CheckBlocks(module, module->m_pCode);
  FUZZ_CHECK(manager.ReleaseModule(module) == 0);
  return 0;
}
