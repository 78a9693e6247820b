// Palimor::PLObjectHolder: a {script value, owning context} pair through which
// other parts of the engine keep script values.
#pragma once

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_object.h"

namespace Palimor {

class ZORVIK_API PLObjectHolder {
 public:
  PLObjectHolder() = default;
  // Takes over the caller's reference on object; context is borrowed (may
  // be null).
  PLObjectHolder(PLObject* object, PLContext* context) : m_pObject(object), m_pContext(context) {}
  // With a context the value goes back through it (pooled kinds to its
  // pools); without one it is deleted when this was its last reference.
  ~PLObjectHolder() { ReleaseValue(m_pContext, m_pObject); }
  PLObjectHolder(const PLObjectHolder&) = delete;
  PLObjectHolder& operator=(const PLObjectHolder&) = delete;

  PLObject* Get() const { return m_pObject; }
  PLContext* GetContext() const { return m_pContext; }
  // Replaces the held value (reference taken over), releasing the old one.
  void Attach(PLObject* object, PLContext* context) {
    ReleaseValue(m_pContext, m_pObject);
    m_pObject = object;
    m_pContext = context;
  }
  // Hands the value (and its reference) over.
  PLObject* Detach() {
    PLObject* object = m_pObject;
    m_pObject = nullptr;
    return object;
  }

 private:
  PLObject* m_pObject = nullptr;
  PLContext* m_pContext = nullptr;
};

}  // namespace Palimor
