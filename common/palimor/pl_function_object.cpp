// Palimor::PLFunctionObject: function values and their overloads.
#include "common/palimor/pl_function_object.h"

#include "common/palimor/pl_context.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLFunctionObject, "Palimor::PLFunctionObject", PLDynamicObject)

PLFunctionObject::~PLFunctionObject() { DeletePrototypes(); }

const char* PLFunctionObject::GetClassName() const { return "Function"; }

uint64_t PLFunctionObject::NewOverloadStamp() {
  static uint64_t s_nStamp = 0;
  return __atomic_add_fetch(&s_nStamp, 1, __ATOMIC_RELAXED);
}

void PLFunctionObject::DeletePrototypes() {
  NoteOverloadChange();
  m_overloads.RemoveAll();
  m_pFirst = nullptr;
}

int32_t PLFunctionObject::FindPrototype(const PLFunctionPrototype* prototype) const {
  for (unsigned i = 0; i < m_overloads.GetLength(); ++i) {
    const PLFunctionPrototype* overload = m_overloads[i];
    if (overload->m_paramTypes.GetLength() != prototype->m_paramTypes.GetLength() ||
        ((overload->m_nFlags ^ prototype->m_nFlags) & PLFunctionPrototype::flagVariadic) != 0) {
      continue;
    }
    bool same = true;
    for (unsigned p = 0; p < prototype->m_paramTypes.GetLength() && same; ++p) {
      same = overload->m_paramTypes[p] == prototype->m_paramTypes[p];
    }
    if (same) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

int32_t PLFunctionObject::AddPrototype(PLFunctionPrototype* prototype, bool replace) {
  prototype->m_pFunction = this;
  int32_t found = FindPrototype(prototype);
  int32_t at;
  if (found < 0) {
    unsigned position = 0;
    while (position < m_overloads.GetLength() && m_overloads[position]->m_pThisClass == prototype->m_pThisClass) {
      ++position;
    }
    at = static_cast<int32_t>(m_overloads.InsertAt(position, prototype));
  } else if (replace) {
    PLFunctionPrototype* old = m_overloads[found];
    m_overloads[found] = prototype;
    if (m_pFirst == old) {
      m_pFirst = prototype;
    }
    // Moved on before the old one is freed: a kept choice of it no longer
    // holds by then.
    NoteOverloadChange();
    delete old;
    at = found;
  } else {
    delete prototype;
    return found;
  }
  if (m_pFirst == nullptr) {
    m_pFirst = m_overloads[at];
  }
  if (found < 0) {
    NoteOverloadChange();
  }
  return at;
}

void PLFunctionObject::ReleaseCapturedScopes() {
  for (PLFunctionPrototype* prototype : m_overloads) {
    prototype->ReleaseCapturedScope();
  }
}

void PLFunctionObject::Reset(PLContext* context) {
  PLDynamicObject::Reset(context);
  ReleaseCapturedScopes();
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
  for (PLFunctionPrototype* prototype : m_overloads) {
    auto* duplicate = new PLFunctionPrototype(*prototype);
    duplicate->m_pFunction = copy;
    copy->m_overloads.Add(duplicate);
  }
  copy->m_pFirst = copy->m_overloads.GetLength() != 0 ? copy->m_overloads[0] : nullptr;
  return copy;
}

PLObject* PLFunctionObject::CloneDeep(PLContext* context) { return Clone(context); }

}  // namespace Palimor
