// QuillasteenGL::QGLModulePtr: keeps a module loaded: a synchronised
// reference to it that owns one of its references and gives it back to the
// manager that loaded it when it goes. Class questions that the reference
// itself does not answer go to the module, so the pointer casts to
// QuillasteenGL::QGLModule.
#pragma once

#include "common/quillasteen/qgl_module_manager.h"
#include "common/system/s_reference.h"

namespace QuillasteenGL {

class ZORVIK_API QGLModulePtr : public SSystem::SSyncReference {
  VKL_DECLARE_RUNTIME_CLASS(QGLModulePtr, SSystem::SSyncReference)

 public:
  // Takes over the caller's reference on module.
  QGLModulePtr(QGLModule* module, QGLModuleManager* manager);
  ~QGLModulePtr() override;
  QGLModulePtr(const QGLModulePtr&) = delete;
  QGLModulePtr& operator=(const QGLModulePtr&) = delete;

  QGLModule* GetModule() const;

 private:
  SSystem::SSmartReference<QGLModuleManager> m_manager;
};

}  // namespace QuillasteenGL
