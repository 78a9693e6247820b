// Root of every engine object, run-time class records and the memory hooks.
#pragma once

#include <cstddef>

#include "common/system/zorvik_api.h"

class VKLObject;

// One record per class. Records are compared by address, never by name.
struct VKLRuntimeClass {
  const char* m_pszClassName;
  const VKLRuntimeClass* m_pBaseClass;    // first base class, null for roots and interfaces
  VKLObject* (*m_pfnCreateObject)();      // null unless the class is created by name
};

// The three hooks through which all engine memory passes. They start on the
// standard library's allocator and move to the engine heap when it is created.
extern "C" {
ZORVIK_API extern void* (*vkl_stub_malloc)(size_t size);
ZORVIK_API extern void* (*vkl_stub_relloc)(void* block, size_t size);
ZORVIK_API extern void (*vkl_stub_free)(void* block);
}

namespace SSystem {
// Allocation through the hooks that never returns null: a refusal is fatal,
// because no caller in the engine is prepared for it.
ZORVIK_API void* AllocateMemory(size_t size);
ZORVIK_API void* ReallocateMemory(void* block, size_t size);
// Writes the message to the trace and ends the process.
[[noreturn]] ZORVIK_API void FatalError(const char* message);
}  // namespace SSystem

// Compile-time list of a class's own record and those of all its bases: the
// query operations test this list directly instead of walking base pointers.
template <class Self, class... Bases>
struct VKLClassChain {
  static void* Cast(Self* object, const VKLRuntimeClass* pClass) {
    if (pClass == &Self::m_RuntimeClass) {
      return object;
    }
    void* result = nullptr;
    ((result = result ? result : Bases::VKLCastFrom(static_cast<Bases*>(object), pClass)), ...);
    return result;
  }
};

// Declares the record and the query operations of an engine class deriving
// from VKLObject. Bases lists the direct bases that carry a record.
#define VKL_DECLARE_RUNTIME_CLASS(Self, ...)                                        \
 public:                                                                            \
  ZORVIK_API static const VKLRuntimeClass m_RuntimeClass;                           \
  static void* VKLCastFrom(Self* object, const VKLRuntimeClass* pClass) {           \
    return VKLClassChain<Self __VA_OPT__(,) __VA_ARGS__>::Cast(object, pClass);                \
  }                                                                                 \
  const VKLRuntimeClass* GetRuntimeClass() const override;                          \
  bool IsKindOf(const VKLRuntimeClass* pClass) const override;                      \
  void* DynamicCast(const VKLRuntimeClass* pClass) override;                        \
                                                                                    \
 private:

// Declares the record of an interface that is not rooted in VKLObject.
#define VKL_DECLARE_INTERFACE_CLASS(Self, ...)                                      \
 public:                                                                            \
  ZORVIK_API static const VKLRuntimeClass m_RuntimeClass;                           \
  static void* VKLCastFrom(Self* object, const VKLRuntimeClass* pClass) {           \
    return VKLClassChain<Self __VA_OPT__(,) __VA_ARGS__>::Cast(object, pClass);                \
  }                                                                                 \
                                                                                    \
 private:

#define VKL_IMPLEMENT_RUNTIME_CLASS_EX(Self, Name, BaseRecord, CreateFn)             \
  const VKLRuntimeClass Self::m_RuntimeClass = {Name, BaseRecord, CreateFn};        \
  const VKLRuntimeClass* Self::GetRuntimeClass() const { return &m_RuntimeClass; }   \
  bool Self::IsKindOf(const VKLRuntimeClass* pClass) const {                         \
    return VKLCastFrom(const_cast<Self*>(this), pClass) != nullptr;                  \
  }                                                                                  \
  void* Self::DynamicCast(const VKLRuntimeClass* pClass) { return VKLCastFrom(this, pClass); }

// Defines the record and query operations declared by VKL_DECLARE_RUNTIME_CLASS.
#define VKL_IMPLEMENT_RUNTIME_CLASS(Self, Name, Base) \
  VKL_IMPLEMENT_RUNTIME_CLASS_EX(Self, Name, &Base::m_RuntimeClass, nullptr)

#define VKL_IMPLEMENT_INTERFACE_CLASS(Self, Name) \
  const VKLRuntimeClass Self::m_RuntimeClass = {Name, nullptr, nullptr};

class ZORVIK_API VKLObject {
 public:
  ZORVIK_API static const VKLRuntimeClass m_RuntimeClass;

  VKLObject() = default;
  virtual ~VKLObject();
  virtual const VKLRuntimeClass* GetRuntimeClass() const;
  virtual const char* GetClassName() const;
  virtual bool IsKindOf(const VKLRuntimeClass* pClass) const;
  virtual void* DynamicCast(const VKLRuntimeClass* pClass);

  static void* VKLCastFrom(VKLObject* object, const VKLRuntimeClass* pClass) {
    return pClass == &m_RuntimeClass ? object : nullptr;
  }

  static void* operator new(size_t size);
  static void* operator new(size_t size, void* place) noexcept { return place; }
  static void* operator new(size_t size, const char* file, int line);
  static void operator delete(void* block);
  static void operator delete(void*, void*) noexcept {}
  static void operator delete(void* block, const char* file, int line);
};

// Typed form of DynamicCast: the T sub-object of object, or null. It takes
// any engine class, those with two engine bases too (where the conversion
// to VKLObject would be ambiguous), and asks the object's own DynamicCast.
template <class T, class U>
T* vkl_cast(U* object) {
  return object ? static_cast<T*>(object->DynamicCast(&T::m_RuntimeClass)) : nullptr;
}
