// Palimor::PLFunctionObject: a function value: a named list of overloads in
// resolution order (the overloads of a class before those inherited from its
// bases). It is a dynamic object too, so a function can hold members.
#pragma once

#include "common/palimor/pl_dynamic_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/system/s_array.h"
#include "common/system/s_string.h"

namespace Palimor {

class ZORVIK_API PLFunctionObject : public PLDynamicObject {
  VKL_DECLARE_RUNTIME_CLASS(PLFunctionObject, PLDynamicObject)

 public:
  explicit PLFunctionObject(PLClass* owner) : PLDynamicObject(owner, typeFunction) {}
  ~PLFunctionObject() override;

  // Takes prototype over as an overload; returns its index. With replace set
  // an overload of the same signature is replaced, else the new one is
  // deleted and the old index returned.
  int32_t AddPrototype(PLFunctionPrototype* prototype, bool replace);
  // The first overload with the same parameter count, variadic bit and
  // parameter types, or -1.
  int32_t FindPrototype(const PLFunctionPrototype* prototype) const;
  void ReleaseCapturedScopes();

  int32_t GetPrototypeCount() const { return static_cast<int32_t>(m_overloads.GetLength()); }
  PLFunctionPrototype* GetPrototype(int32_t index) const { return m_overloads[index]; }
  PLFunctionPrototype* GetFirstPrototype() const { return m_pFirst; }
  // A number that every change of the overload list (an overload added,
  // replaced or removed) moves on, never given to two lists: a caller that
  // noted it, and finds the same function with the same number, finds the
  // same overloads in the same order.
  uint64_t GetOverloadStamp() const { return __atomic_load_n(&m_nOverloadStamp, __ATOMIC_ACQUIRE); }
  // Whether test(type, k) holds for every typed parameter that choosing
  // overload index for count arguments tested: those of the overloads
  // before it, which refused the arguments, and its own. A caller that
  // keeps the choice asks whether those tests can answer alike next time.
  template <class Test>
  bool EveryTestedParameter(int32_t index, int count, Test test) const {
    for (int32_t i = 0; i <= index; ++i) {
      const PLFunctionPrototype* prototype = GetPrototype(i);
      const int32_t typed = count < prototype->GetParameterCount() ? count : prototype->GetParameterCount();
      for (int32_t k = 0; k < typed; ++k) {
        if (!test(prototype->m_paramTypes[k], k)) {
          return false;
        }
      }
    }
    return true;
  }
  const SSystem::SString& GetName() const { return m_strName; }
  void SetName(const char16_t* name) { m_strName = name; }
  PLClass* GetOwnerClass() const { return m_pOwnerClass; }
  void SetOwnerClass(PLClass* owner) { m_pOwnerClass = owner; }

  const char* GetClassName() const override;
  void Reset(PLContext* context) override;
  PLObject* CloneDeep(PLContext* context) override;
  PLObject* Clone(PLContext* context) override;

 private:
  void DeletePrototypes();
  void NoteOverloadChange() { __atomic_store_n(&m_nOverloadStamp, NewOverloadStamp(), __ATOMIC_RELEASE); }
  static uint64_t NewOverloadStamp();

  SSystem::SString m_strName;
  PLClass* m_pOwnerClass = nullptr;  // borrowed
  PLFunctionPrototype* m_pFirst = nullptr;
  SSystem::SObjectArray<PLFunctionPrototype> m_overloads;
  uint64_t m_nOverloadStamp = NewOverloadStamp();
};

}  // namespace Palimor
