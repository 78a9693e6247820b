// QuillasteenGL::QGLObject: the base of the message-script kernel, its
// threads and its command processors, whose whole state is one XML element.
//
// The object record that WriteObject writes is the element as UTF-8 text
// behind its little-endian 32-bit byte length; the element's tag is the
// class name. ReadObject reads it back through LoadState (the tag is not
// checked) and Relink rebuilds what depends on the state (ApplyState).
#pragma once

#include "common/zorvikgl/zgl_object.h"

namespace SSystem {
class SXMLDocument;
}

namespace QuillasteenGL {

class QGLKernel;

class ZORVIK_API QGLObject : public ZorvikGL::ZGLObject {
  VKL_DECLARE_RUNTIME_CLASS(QGLObject, ZorvikGL::ZGLObject)

 public:
  // SaveState's result.
  int WriteObject(SSystem::SFileInterface* file) override;
  // 0 on success, 1 when the record is short or longer than an XML document
  // may be, else LoadState's result.
  int ReadObject(SSystem::SFileInterface* file) override;
  // ApplyState(GetKernel()).
  int Relink() override;

  virtual QGLKernel* GetKernel() = 0;
  virtual int SaveState(SSystem::SXMLDocument* element, QGLKernel* kernel) = 0;
  virtual int LoadState(SSystem::SXMLDocument* element, QGLKernel* kernel) = 0;
  virtual int ApplyState(QGLKernel* kernel) = 0;

  // A new element of that tag appended to parent (made by parent's child
  // factory), for the saved forms.
  static SSystem::SXMLDocument* AppendElement(SSystem::SXMLDocument* parent, const char16_t* tag);
};

}  // namespace QuillasteenGL
