/*
 * Ties one module reference to the lifetime of an object: the constructor stores module and
 * manager, and the destructor returns the reference through the manager.
 */
#include "common/quillasteen/qgl_module_ptr.h"

namespace QuillasteenGL {

S_IMPLEMENT_FORWARDING_CLASS(QGLModulePtr, "QuillasteenGL::QGLModulePtr", SSystem::SSyncReference, ForwardTarget)

QGLModulePtr::QGLModulePtr(QGLModule* module, QGLModuleManager* manager) : SSyncReference(module) {
  m_manager.Attach(manager);
}

QGLModulePtr::~QGLModulePtr() {
  // Module and manager are fetched up front, because GetModule finds no target once Detach has
  // run.
  QGLModule* module = GetModule();
  QGLModuleManager* manager = m_manager.Get();
  // Detached first: the release may delete the module.
  Detach();
  if (module != nullptr && manager != nullptr) {
    manager->ReleaseModule(module);
  }
}

QGLModule* QGLModulePtr::GetModule() const {
  SSystem::SObject* target = GetTarget();
  return target != nullptr ? static_cast<QGLModule*>(target->DynamicCast(&QGLModule::m_RuntimeClass)) : nullptr;
}

}  // namespace QuillasteenGL
