// Palimor::PLFunctionObject: function values and their overloads.
#include "common/palimor/pl_function_object.h"

#include <mutex>

#include "common/palimor/pl_context.h"

namespace Palimor {

// Keeps a function's overloads in a list that can be read while a definition adds to it. Writers
// in AddPrototype take one mutex and publish with release stores; lists that were outgrown and
// prototypes that were replaced stay allocated until DeletePrototypes. The function owns its
// prototypes, and their captured scopes have to be released through a context before the
// prototypes go.
VKL_IMPLEMENT_RUNTIME_CLASS(PLFunctionObject, "Palimor::PLFunctionObject", PLDynamicObject)

PLFunctionObject::~PLFunctionObject() { DeletePrototypes(); }

const char* PLFunctionObject::GetClassName() const { return "Function"; }

uint64_t PLFunctionObject::NewOverloadStamp() {
  static uint64_t s_nStamp = 0;
  // Stamps start at 1 and are shared by all functions. Relaxed order is enough because only their
  // being distinct matters.
  return __atomic_add_fetch(&s_nStamp, 1, __ATOMIC_RELAXED);
}

namespace {

// Overloads are added by definitions, seldom on two threads at once.
std::mutex s_writers;

}  // namespace

PLFunctionObject::Overloads* PLFunctionObject::NewOverloads(uint32_t capacity, Overloads* left) {
  // Overloads already contains one item, hence capacity - 1; capacity must be at least 1.
  const size_t size = sizeof(Overloads) + sizeof(PLFunctionPrototype*) * (capacity - 1);
  auto* list = static_cast<Overloads*>(SSystem::AllocateMemory(size));
  list->nCount = 0;
  list->nCapacity = capacity;
  list->pLeft = left;
  return list;
}

void PLFunctionObject::InsertOverload(uint32_t position, PLFunctionPrototype* prototype) {
  Overloads* list = m_pOverloads;
  const uint32_t count = list != nullptr ? list->nCount : 0;
  if (list != nullptr && position == count && count < list->nCapacity) {
    // The item is stored before the count, so a reader that sees the new count also finds the item
    // filled in.
    __atomic_store_n(&list->items[count], prototype, __ATOMIC_RELEASE);
    __atomic_store_n(&list->nCount, count + 1, __ATOMIC_RELEASE);
    return;
  }
  // Inserting before the end or into a full list builds a new one, as shifting items in place
  // would disturb readers. The old list stays linked through pLeft.
  Overloads* grown = NewOverloads(count < 2 ? 4 : count * 2, list);
  for (uint32_t i = 0, from = 0; i <= count; ++i) {
    // With [a, b] and position 1 this gives a, the new one, b: from stands still while the new
    // item is placed.
    grown->items[i] = i == position ? prototype : list->items[from++];
  }
  grown->nCount = count + 1;
  __atomic_store_n(&m_pOverloads, grown, __ATOMIC_RELEASE);
}

void PLFunctionObject::DeletePrototypes() {
  NoteOverloadChange();
  Overloads* list = m_pOverloads;
  m_pOverloads = nullptr;
  m_pFirst = nullptr;
  // Prototypes are deleted from the newest list only, since older lists hold the same pointers;
  // going through those too would delete them twice.
  for (uint32_t i = 0; list != nullptr && i < list->nCount; ++i) {
    delete list->items[i];
  }
  while (list != nullptr) {
    Overloads* left = list->pLeft;
    vkl_stub_free(list);
    list = left;
  }
  m_replaced.RemoveAll();
}

// Two overloads match when parameter count, parameter types in order and the variadic flag agree.
// The return and this classes are not compared.
int32_t PLFunctionObject::FindPrototype(const PLFunctionPrototype* prototype) const {
  const int32_t count = GetPrototypeCount();
  for (int32_t i = 0; i < count; ++i) {
    const PLFunctionPrototype* overload = GetPrototype(i);
    if (overload->m_paramTypes.GetLength() != prototype->m_paramTypes.GetLength() ||
        ((overload->m_nFlags ^ prototype->m_nFlags) & PLFunctionPrototype::flagVariadic) != 0) {
      continue;
    }
    bool same = true;
    for (unsigned p = 0; p < prototype->m_paramTypes.GetLength() && same; ++p) {
      same = overload->m_paramTypes[p] == prototype->m_paramTypes[p];
    }
    if (same) {
      return i;
    }
  }
  return -1;
}

// Takes ownership of prototype and returns the index of the overload. With replace false and a
// matching overload present, the passed prototype is deleted and the existing index returned, so
// callers must not use their pointer afterwards.
int32_t PLFunctionObject::AddPrototype(PLFunctionPrototype* prototype, bool replace) {
  prototype->m_pFunction = this;
  PLFunctionPrototype* refused = nullptr;
  int32_t at;
  {
    std::lock_guard<std::mutex> lock(s_writers);
    const int32_t found = FindPrototype(prototype);
    const int32_t count = GetPrototypeCount();
    if (found < 0) {
      at = 0;
      // A new overload goes behind the leading run with the same this class: with this classes [A,
      // A, B], another A goes to index 2 and another B to index 0.
      while (at < count && GetPrototype(at)->m_pThisClass == prototype->m_pThisClass) {
        ++at;
      }
      InsertOverload(static_cast<uint32_t>(at), prototype);
      if (m_pFirst == nullptr) {
        __atomic_store_n(&m_pFirst, prototype, __ATOMIC_RELEASE);
      }
    } else if (replace) {
      PLFunctionPrototype* old = GetPrototype(found);
      __atomic_store_n(&m_pOverloads->items[found], prototype, __ATOMIC_RELEASE);
      if (m_pFirst == old) {
        __atomic_store_n(&m_pFirst, prototype, __ATOMIC_RELEASE);
      }
      // Calls running it, and call sites that kept it, still read it.
      m_replaced.Add(old);
      at = found;
    } else {
      refused = prototype;
      at = found;
    }
    if (refused == nullptr) {
      NoteOverloadChange();
    }
  }
  // Deleted after the lock is released, so the mutex is not held while the destructor runs.
  delete refused;
  return at;
}

void PLFunctionObject::ReleaseCapturedScopes(PLContext* context) {
  const int32_t count = GetPrototypeCount();
  for (int32_t i = 0; i < count; ++i) {
    GetPrototype(i)->ReleaseCapturedScope(context);
  }
  // Replaced prototypes still hold their scopes and need the same release.
  for (PLFunctionPrototype* prototype : m_replaced) {
    prototype->ReleaseCapturedScope(context);
  }
}

// The end of a function a context let go of: its scopes go through that
// context, so that the objects only a closure's scope held are finalized
// when the closure ends, as they are when their scope ends with its call.
void PLFunctionObject::Reset(PLContext* context) {
  PLDynamicObject::Reset(context);
  // Must precede DeletePrototypes, which leaves no prototypes to release scopes from.
  ReleaseCapturedScopes(context);
  DeletePrototypes();
}

// Deep and plain copies are the same: the members as a dynamic object's
// copy, the overloads copied in order.
PLObject* PLFunctionObject::Clone(PLContext* context) {
  auto* copy = new PLFunctionObject(m_pClass);
  copy->m_nTypeCode = m_nTypeCode;
  copy->m_nModifiers = m_nModifiers;
  copy->m_members.CopyLocked(context, m_members);
  copy->m_strName = m_strName;
  copy->m_pOwnerClass = m_pOwnerClass;
  const int32_t count = GetPrototypeCount();
  for (int32_t i = 0; i < count; ++i) {
    // Each function deletes its own prototypes, so the copy needs duplicates; sharing them would
    // free them twice.
    auto* duplicate = new PLFunctionPrototype(*GetPrototype(i));
    duplicate->m_pFunction = copy;
    copy->InsertOverload(static_cast<uint32_t>(i), duplicate);
  }
  copy->m_pFirst = count != 0 ? copy->GetPrototype(0) : nullptr;
  return copy;
}

PLObject* PLFunctionObject::CloneDeep(PLContext* context) { return Clone(context); }

}  // namespace Palimor
