/*
 * Creates script nodes of class QGLCode, so that trees built through the base can be cast back to
 * it, and hands out children already cast.
 */
#include "common/quillasteen/qgl_code.h"

namespace QuillasteenGL {

VKL_IMPLEMENT_RUNTIME_CLASS(QGLCode, "QuillasteenGL::QGLCode", SSystem::SXMLDocument)

SSystem::SXMLDocument* QGLCode::NewDocument() { return new QGLCode; }

QGLCode* QGLCode::GetChildCode(int index) const {
  if (index < 0 || static_cast<unsigned>(index) >= m_arrayChildren.GetLength()) {
    return nullptr;
  }
  SSystem::SXMLDocument* child = m_arrayChildren[static_cast<unsigned>(index)];
  // A child of another class gives null too.
  return child != nullptr ? static_cast<QGLCode*>(child->DynamicCast(&QGLCode::m_RuntimeClass)) : nullptr;
}

}  // namespace QuillasteenGL
