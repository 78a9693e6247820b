// Palimor::PLVirtualMachine: the classes the machine derives from others by
// name (arrays, hash maps, function types) and the file-opener stack.
#include "common/palimor/classes/pl_generic_array_class.h"
#include "common/palimor/classes/pl_generic_function_class.h"
#include "common/palimor/classes/pl_generic_hash_map_class.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_global_lock.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"

namespace Palimor {

namespace {

// Answers null both for an unknown name and for an entry whose type code is not typeClass, so the
// static_cast sees nothing but class objects. The pointer is borrowed from the registry.
PLClass* RegistryClass(PLMemberTable& registry, const char16_t* name) {
  PLObject* value = registry.FindValue(name);
  return value != nullptr && value->GetTypeCode() == typeClass ? static_cast<PLClass*>(value) : nullptr;
}

SSystem::SString TypeName(const PLClass* type, const char16_t* missing) {
  return type != nullptr ? type->GetQualifiedName() : SSystem::SString(missing);
}

}  // namespace

// Builds one dimension per pass, each on the class of the pass before: int with dimensions 2 gives
// "int[]", then "int[][]". With dimensions 0 the element itself comes back, and a null element
// gives null.
PLClass* PLVirtualMachine::GetArrayClass(PLClass* element, int32_t dimensions) {
  PLClass* current = element;
  for (int32_t d = 0; d < dimensions && current != nullptr; ++d) {
    PLClass* created = nullptr;
    PLClass* next;
    {
      PLGlobalLock lock;
      // The cache on the element class spares building the name and searching the registry.
      // Look-up and creation share one lock scope, so two threads cannot both make the class.
      next = current->GetArrayClassCache();
      if (next == nullptr) {
        SSystem::SString name = current->GetQualifiedName() + u"[]";
        next = RegistryClass(m_registry, name.GetString());
        if (next == nullptr) {
          created = new PLGenericArrayClass(m_builtins.pClass, name.GetString(), current);
          PLObject::Release(m_registry.Set(nullptr, name.GetString(), created));
    // Comes after the registry change and inside the lock, so a look-up cached under the old stamp
    // is not reused once the new name exists.
    ChangeClassStamp();
          next = created;
        }
        // The registry keeps the reference that came with the new object; the cache needs one of
        // its own, also when the class was found in the registry.
        current->SetArrayClassCache(static_cast<PLClass*>(Retain(next)));
      }
    }
    // Runs after the lock scope has closed, and just in the call that made the class. The base is
    // set before Initialize.
    if (created != nullptr) {
      PLContext temporary(this);
      if (m_builtins.pArray != nullptr) {
        created->SetBaseClass(&temporary, m_builtins.pArray);
      }
      created->Initialize(&temporary);
    }
    current = next;
  }
  return current;
}

// Follows the steps of GetArrayClass for a single level: the value class int[] gives
// "HashMap<int[]>". valueClass must not be null, since it is used unchecked.
PLClass* PLVirtualMachine::GetHashMapClass(PLClass* valueClass) {
  PLClass* created = nullptr;
  PLClass* result;
  {
    PLGlobalLock lock;
    result = valueClass->GetHashMapClassCache();
    if (result == nullptr) {
      SSystem::SString name = SSystem::SString(u"HashMap<") + valueClass->GetQualifiedName() + u">";
      result = RegistryClass(m_registry, name.GetString());
      if (result == nullptr) {
        created = new PLGenericHashMapClass(m_builtins.pClass, name.GetString(), valueClass);
        PLObject::Release(m_registry.Set(nullptr, name.GetString(), created));
    ChangeClassStamp();
        result = created;
      }
      valueClass->SetHashMapClassCache(static_cast<PLClass*>(Retain(result)));
    }
  }
  if (created != nullptr) {
    PLContext temporary(this);
    if (m_builtins.pHashMap != nullptr) {
      created->SetBaseClass(&temporary, m_builtins.pHashMap);
    }
    created->Initialize(&temporary);
  }
  return result;
}

// A failed exchange reloads made, so the cap is tested again before every new attempt and the
// count cannot pass it when threads compete. Relaxed order is enough because the counter publishes
// no other data.
bool PLVirtualMachine::TakeRecordClass() {
  uint32_t made = __atomic_load_n(&m_nRecordClasses, __ATOMIC_RELAXED);
  do {
    if (made >= SSystem::kMaxScriptRecordMadeClasses) {
      return false;
    }
  } while (!__atomic_compare_exchange_n(&m_nRecordClasses, &made, made + 1, true, __ATOMIC_RELAXED,
                                        __ATOMIC_RELAXED));
  return true;
}

PLClass* PLVirtualMachine::GetRecordArrayClass(PLClass* element) {
  PLClass* made;
  {
    PLGlobalLock lock;
    made = element->GetArrayClassCache();
  }
  // A cached class costs nothing from the cap, because the || skips TakeRecordClass. The lock is
  // already released here; GetArrayClass takes it itself.
  return made != nullptr || TakeRecordClass() ? GetArrayClass(element, 1) : nullptr;
}

PLClass* PLVirtualMachine::GetRecordHashMapClass(PLClass* valueClass) {
  PLClass* made;
  {
    PLGlobalLock lock;
    made = valueClass->GetHashMapClassCache();
  }
  return made != nullptr || TakeRecordClass() ? GetHashMapClass(valueClass) : nullptr;
}

// The name alone identifies the type, so it is built on every call; there is no cache on another
// class as for arrays. A prototype without return or this class and with one int argument gives
// "Function<void,Object,int>".
PLClass* PLVirtualMachine::GetFunctionClass(const PLFunctionPrototype* prototype) {
  SSystem::SString name(u"Function<");
  name += TypeName(prototype->m_pReturnClass, u"void");
  name += u',';
  name += TypeName(prototype->m_pThisClass, u"Object");
  for (PLClass* argument : prototype->m_paramTypes) {
    name += u',';
    name += TypeName(argument, u"Object");
  }
  name += u'>';
  PLClass* created;
  {
    PLGlobalLock lock;
    if (PLClass* existing = RegistryClass(m_registry, name.GetString())) {
      return existing;
    }
    // The type describes calls and runs nothing: its copy keeps no scope of
    // the closure that first named it alive.
    auto* described = new PLFunctionPrototype(*prototype);
    described->ReleaseCapturedScope();
    created = new PLGenericFunctionClass(m_builtins.pClass, name.GetString(), described);
    PLObject::Release(m_registry.Set(nullptr, name.GetString(), created));
    ChangeClassStamp();
  }
  PLContext temporary(this);
  created->Initialize(&temporary);
  return created;
}

// Pushes are not counted: after two pushes of one opener, a single pop removes it. The opener must
// live until it is popped, since OpenScriptFile calls through the stored pointer.
void PLVirtualMachine::PushFileOpener(SSystem::SFileInterface* opener) {
  for (SSystem::SFileInterface* pushed : m_openers) {
    if (pushed == opener) {
      return;
    }
  }
  m_openers.Add(opener);
}

void PLVirtualMachine::PopFileOpener(SSystem::SFileInterface* opener) {
  for (unsigned i = 0; i < m_openers.GetLength(); ++i) {
    if (m_openers[i] == opener) {
      m_openers.RemoveBetween(i, 1);
      return;
    }
  }
}

}  // namespace Palimor
