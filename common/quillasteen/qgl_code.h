// QuillasteenGL::QGLCode: a node of a message-script module. A command is an
// element whose tag names it and whose attributes are its arguments; its
// children form the block it runs (the body of `if`, `while`, ...).
//
// Every node a QGLCode reads or copies is a QGLCode. The attached object
// caches the parsed script of a command (its condition or statements), so
// that each element is parsed once. Beyond its base a node remembers which
// command function its tag found for one kernel, so that the scheduler looks
// a tag up once per element instead of once per step.
#pragma once

#include <cstdint>

#include "common/system/s_xml_document.h"

namespace QuillasteenGL {

class QGLEpicProcessor;
class QGLThread;

using QGL_EPIC_FUNC = int (*)(QGLEpicProcessor* processor, QGLThread* thread, class QGLCode* code);

class ZORVIK_API QGLCode : public SSystem::SXMLDocument {
  VKL_DECLARE_RUNTIME_CLASS(QGLCode, SSystem::SXMLDocument)

 public:
  QGLCode() = default;
  SSystem::SXMLDocument* NewDocument() override;

  // The child at index as a QGLCode, or null (out of range, null entry).
  QGLCode* GetChildCode(int index) const;
  bool IsElement() const { return m_nKind == nodeElement; }

  // The command look-up cached for one processor set: serial identifies the
  // set (0: nothing cached).
  uint64_t m_nCommandSerial = 0;
  QGLEpicProcessor* m_pCommandProcessor = nullptr;
  QGL_EPIC_FUNC m_pfnCommand = nullptr;
};

}  // namespace QuillasteenGL
