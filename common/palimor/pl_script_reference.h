// Palimor::PLScriptReference: a script object held from engine code, with
// the context through which it goes back: one reference to the object (or
// none), and the context (or none) whose ReleaseObject lets go of it.
// Without a context the object is let go of directly (the last reference
// deletes it).
#pragma once

#include <cstddef>

#include "common/system/vkl_object.h"
#include "common/system/zorvik_api.h"

namespace Palimor {

class PLContext;
class PLObject;

class ZORVIK_API PLScriptReference {
 public:
  static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
  static void operator delete(void* block) { vkl_stub_free(block); }

  PLScriptReference() = default;
  // Takes the caller's reference to object.
  PLScriptReference(PLObject* object, PLContext* context) : m_pObject(object), m_pContext(context) {}
  ~PLScriptReference() { Assign(nullptr, nullptr); }
  PLScriptReference(const PLScriptReference&) = delete;
  PLScriptReference& operator=(const PLScriptReference&) = delete;

  PLObject* GetObject() const { return m_pObject; }
  PLContext* GetContext() const { return m_pContext; }
  // Lets go of the held object, then takes the caller's reference to object.
  void Assign(PLObject* object, PLContext* context);
  // Holds other's object too (one more reference to it), letting go of the
  // object held so far through this reference's context; the context stays.
  PLScriptReference& Assign(const PLScriptReference& other);
  // A new reference to what the held object refers to (a reference chain
  // followed to its end; any other object is itself), in the same context;
  // the caller owns it.
  PLScriptReference* Duplicate() const;

 private:
  PLObject* m_pObject = nullptr;
  PLContext* m_pContext = nullptr;
};

}  // namespace Palimor
