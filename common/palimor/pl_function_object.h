// Palimor::PLFunctionObject: a function value: a named list of overloads in
// resolution order (the overloads of a class before those inherited from its
// bases). It is a dynamic object too, so a function can hold members.
//
// Script threads read the list while a definition on another thread may add
// to it: the list is a block published whole, which only ever grows (an
// overload added at its end in place, one added before others in a new
// block, one replaced in its slot), and a replaced overload and a left block
// stay until the function ends. So a count read once stays in range, and an
// overload found, running or kept by a call site is never freed under it.
#pragma once

#include "common/palimor/pl_dynamic_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/system/s_array.h"
#include "common/system/s_string.h"

namespace Palimor {

class ZORVIK_API PLFunctionObject : public PLDynamicObject {
  VKL_DECLARE_RUNTIME_CLASS(PLFunctionObject, PLDynamicObject)

 private:
  // A published list: nCount overloads of room for nCapacity; pLeft, the
  // block it replaced, kept until the function ends.
  struct Overloads {
    uint32_t nCount;
    uint32_t nCapacity;
    Overloads* pLeft;
    PLFunctionPrototype* items[1];
  };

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
  // Each overload's captured scope released (through context when given,
  // see PLFunctionPrototype::ReleaseCapturedScope).
  void ReleaseCapturedScopes(PLContext* context = nullptr);

  // The overloads as one reading of the list found them, for a walk over
  // them or a look at the only one.
  class OverloadView {
   public:
    int32_t GetCount() const { return m_nCount; }
    PLFunctionPrototype* Get(int32_t index) const { return __atomic_load_n(&m_pList->items[index], __ATOMIC_ACQUIRE); }
    // The overload when there is exactly one, else null.
    PLFunctionPrototype* GetSole() const { return m_nCount == 1 ? Get(0) : nullptr; }

   private:
    friend class PLFunctionObject;
    OverloadView(const Overloads* list, int32_t count) : m_pList(list), m_nCount(count) {}
    const Overloads* m_pList;
    int32_t m_nCount;
  };
  OverloadView GetOverloads() const {
    const Overloads* list = __atomic_load_n(&m_pOverloads, __ATOMIC_ACQUIRE);
    return {list, list != nullptr ? static_cast<int32_t>(__atomic_load_n(&list->nCount, __ATOMIC_ACQUIRE)) : 0};
  }
  int32_t GetPrototypeCount() const {
    const Overloads* list = __atomic_load_n(&m_pOverloads, __ATOMIC_ACQUIRE);
    return list != nullptr ? static_cast<int32_t>(__atomic_load_n(&list->nCount, __ATOMIC_ACQUIRE)) : 0;
  }
  // index below a count this function answered.
  PLFunctionPrototype* GetPrototype(int32_t index) const {
    const Overloads* list = __atomic_load_n(&m_pOverloads, __ATOMIC_ACQUIRE);
    return __atomic_load_n(&list->items[index], __ATOMIC_ACQUIRE);
  }
  PLFunctionPrototype* GetFirstPrototype() const { return __atomic_load_n(&m_pFirst, __ATOMIC_ACQUIRE); }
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
  static Overloads* NewOverloads(uint32_t capacity, Overloads* left);
  // Puts prototype at position, in place when it is the end and there is
  // room, else in a new block published after it is filled.
  void InsertOverload(uint32_t position, PLFunctionPrototype* prototype);
  void DeletePrototypes();
  void NoteOverloadChange() { __atomic_store_n(&m_nOverloadStamp, NewOverloadStamp(), __ATOMIC_RELEASE); }
  static uint64_t NewOverloadStamp();

  SSystem::SString m_strName;
  PLClass* m_pOwnerClass = nullptr;  // borrowed
  PLFunctionPrototype* m_pFirst = nullptr;
  Overloads* m_pOverloads = nullptr;  // changed under the writers' lock
  SSystem::SObjectArray<PLFunctionPrototype> m_replaced;  // kept until the end
  uint64_t m_nOverloadStamp = NewOverloadStamp();
};

}  // namespace Palimor
