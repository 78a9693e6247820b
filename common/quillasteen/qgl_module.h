// QuillasteenGL::QGLModule: a loaded message-script module: the document of
// a "qglx_script" file, its "code" element and one code block per element
// that has children, each with the index path that names it from "code" and
// the table of the labels that stand among its children.
//
// Blocks are built once when the module loads, so jumps and block entries
// never walk the document. The reference count belongs to the thread
// positions and module pointers that keep the module loaded (its manager,
// qgl_module_manager.h, decides when it goes).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/quillasteen/qgl_code.h"
#include "common/system/s_object.h"
#include "common/system/s_string.h"

namespace SSystem {
class SFileInterface;
}

namespace QuillasteenGL {

class ZORVIK_API QGLModule : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(QGLModule, SSystem::SObject)

 public:
  struct ZORVIK_API CODE_BLOCK {
    QGLModule* pModule;
    QGLCode* pElement;
    std::vector<int32_t> path;
    // {label id, child index}, sorted by the id (ordinal); a repeated id is
    // kept as often as it stands.
    std::vector<std::pair<SSystem::SString, int32_t>> labels;

    // The child index of the first label of that id (case-sensitive), or -1.
    int FindLabel(const char16_t* id) const;
    // The path as decimal numbers joined by ",".
    SSystem::SString GetPathText() const;
  };

  QGLModule() = default;
  ~QGLModule() override;
  QGLModule(const QGLModule&) = delete;
  QGLModule& operator=(const QGLModule&) = delete;

  // Reads the module from file under name (the cache key): 0, the XML
  // reader's failure (errors traced), or 1 without "qglx_script" or "code".
  int Load(SSystem::SFileInterface* file, const char16_t* name);
  // The block of element, or null when it has no children.
  CODE_BLOCK* FindBlock(const QGLCode* element) const;
  // The element an index path ("0", "0,3,1") names, or null.
  QGLCode* FindElementByPath(const char16_t* path) const;
  CODE_BLOCK* GetCodeBlock() const { return FindBlock(m_pCode); }

  void AddRef() { __atomic_add_fetch(&m_nRefCount, 1, __ATOMIC_ACQ_REL); }
  // The count left.
  int32_t DropRef() { return __atomic_sub_fetch(&m_nRefCount, 1, __ATOMIC_ACQ_REL); }
  int32_t GetRefCount() const { return __atomic_load_n(&m_nRefCount, __ATOMIC_ACQUIRE); }

  SSystem::SString m_strName;
  SSystem::SString m_strTitle;
  QGLCode m_document;
  QGLCode* m_pRoot = nullptr;  // "qglx_script", borrowed
  QGLCode* m_pCode = nullptr;  // "code", borrowed

 private:
  void BuildBlocks(QGLCode* element, const std::vector<int32_t>& path);

  int32_t m_nRefCount = 1;
  // By element address.
  std::vector<std::pair<const QGLCode*, std::unique_ptr<CODE_BLOCK>>> m_blocks;
};

}  // namespace QuillasteenGL
