// Base of engine objects that can be created by class name, and the registry
// that maps class names to creation functions.
#pragma once

#include "common/system/vkl_object.h"

namespace ZorvikGL {

using NewObjectFunc = VKLObject* (*)();

class ZORVIK_API ZGLObject : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLObject, VKLObject)

 public:
  // Registers a creation function under its class name and returns the same
  // function. The first registration creates the engine heap, so the heap
  // exists before the program's entry. Called by static initialisers.
  static NewObjectFunc RegisterNewObjectFunc(const char* className, NewObjectFunc function);
  // The creation function registered under className, or null.
  static NewObjectFunc FindNewObjectFunc(const char* className);
  // A new object of the named class, or null when the name is not registered.
  static VKLObject* NewObject(const char* className);
};

}  // namespace ZorvikGL

// Defines the record of a class that can be created by name and registers its
// creation function before the program's entry.
#define ZGL_IMPLEMENT_DYNCREATE(Self, Name, Base)                                       \
  static VKLObject* VKLCreate_##Self() { return new Self; }                             \
  VKL_IMPLEMENT_RUNTIME_CLASS_EX(Self, Name, &Base::m_RuntimeClass,                     \
                                 ::ZorvikGL::ZGLObject::RegisterNewObjectFunc(Name, &VKLCreate_##Self))
