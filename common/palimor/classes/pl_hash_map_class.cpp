// The class "HashMap".
#include "common/palimor/classes/pl_hash_map_class.h"

#include <iterator>

#include "common/palimor/pl_array.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_dynamic_object.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_object_holder.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_string.h"
#include "linux/platform/pf_single_threaded.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLDynamicObjectClass, "Palimor::PLDynamicObjectClass", PLClass)

PLDynamicObject* ThisHashMap(PLContext* context, PLObject* self, const char16_t* method) {
  // A bare call's `this` is the map itself: only maps have its type code.
  if (self != nullptr && self->GetTypeCode() == typeDynamicObject) {
    return static_cast<PLDynamicObject*>(self);
  }
  PLObject* target = self != nullptr ? self->Dereference() : nullptr;
  if (void* map = target != nullptr ? target->DynamicCast(&PLDynamicObject::m_RuntimeClass) : nullptr) {
    return static_cast<PLDynamicObject*>(map);
  }
  RaiseNativeText(context, PLNativeText::methodThisIsNot, u"HashMap", method);
  return nullptr;
}

namespace {

// A map method's key: the first argument's text as PLArguments::GetString
// reads it ("" without one), up to its first 0 unit, which is all the
// table's look-ups take. A String lends its own text while the key holds
// it (or borrows it, with one thread), with no copy made, and knows that
// length without a search when it made its text itself.
class MapKey {
 public:
  MapKey(PLContext* context, PLObject* const* args, int count) {
    PLObject* key = BorrowedKey(count > 0 ? args[0] : nullptr);
    if (key == nullptr) {
      m_held.Attach(AcquireKey(context, count > 0 ? args[0] : nullptr), context);
      key = m_held.Get();
    }
    if (key != nullptr && key->GetRuntimeClass() == &PLString::m_RuntimeClass) {
      const auto* text = static_cast<const PLString*>(key);
      m_pText = text->GetText().GetString();
      m_nLength = static_cast<int>(text->GetLengthUpToZero());
      return;
    }
    m_copy = PLArguments(args, count).GetString(0);
    m_pText = m_copy.GetString();
    m_nLength = static_cast<int>(TextUpToZero(m_copy));
  }
  const char16_t* GetText() const { return m_pText; }
  int GetLength() const { return m_nLength; }

 private:
  // The key when it is a String or a variable's cell holding one, read
  // without the cell's lock or a reference while the process has one
  // thread: a map's method runs no script code before its look-up or store
  // is done, and no other thread can store into the cell meanwhile. Null
  // otherwise.
  static PLObject* BorrowedKey(PLObject* key) {
    if (key == nullptr || !ZPlatform::IsSingleThreaded()) {
      return nullptr;
    }
    PLObject* target = key->GetTypeCode() == typePointer ? static_cast<PLReference*>(key)->GetTarget() : key;
    return target != nullptr && target->GetTypeCode() == typeString ? target : nullptr;
  }
  // The key dereferenced, held: a String (the usual key) is its own
  // target, with no look through cells.
  static PLObject* AcquireKey(PLContext* context, PLObject* key) {
    return key != nullptr && key->GetTypeCode() == typeString ? PLObject::Retain(key)
                                                              : AcquireDereferenced(context, key);
  }

  PLObjectHolder m_held;  // the key's reference of its own, empty when borrowed
  SSystem::SString m_copy;
  const char16_t* m_pText = nullptr;
  int m_nLength = 0;
};

PLDynamicObject* AsHashMap(PLObject* self) {
  PLObject* target = self != nullptr ? self->Dereference() : nullptr;
  return target != nullptr ? static_cast<PLDynamicObject*>(target->DynamicCast(&PLDynamicObject::m_RuntimeClass))
                           : nullptr;
}

PLObject* MapConstruct(PLContext*, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  if (PLDynamicObject* map = AsHashMap(self)) {
    PLObject* value = PLArguments(args, count).GetObject(0);
    map->SetValueClassSetting(value != nullptr && value->GetTypeCode() == typeClass ? static_cast<PLClass*>(value)
                                                                                     : nullptr);
  }
  return nullptr;
}

PLObject* MapKeyAt(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLObject* target = self != nullptr ? self->Dereference() : nullptr;
  const char16_t* name = target != nullptr ? target->GetMemberName(PLArguments(args, count).GetInt(0)) : nullptr;
  return context->NewString(name != nullptr ? name : u"");
}

PLObject* MapKeys(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  auto* keys = static_cast<PLArray*>(context->NewArray(PLArray::kUnlimited, context->GetBuiltins().pString));
  PLObject* target = self != nullptr ? self->Dereference() : nullptr;
  int32_t count = target != nullptr ? target->GetMemberCount() : 0;
  for (int32_t i = 0; i < count; ++i) {
    const char16_t* name = target->GetMemberName(i);
    keys->GetElements().Add(context->NewString(name != nullptr ? name : u""));
  }
  return keys;
}

PLObject* MapSize(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  PLObject* target = self != nullptr ? self->Dereference() : nullptr;
  return context->NewInteger(target != nullptr ? target->GetMemberCount() : 0, integerInt64);
}

PLObject* MapClear(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (PLObject* target = self != nullptr ? self->Dereference() : nullptr) {
    target->Reset(context);
  }
  return nullptr;
}

PLObject* MapFreeze(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (PLDynamicObject* map = ThisHashMap(context, self, u"freeze")) {
    map->SetFreezeState(PLDynamicObject::freezeFrozen);
  }
  return nullptr;
}

PLObject* MapIsEmpty(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLDynamicObject* map = ThisHashMap(context, self, u"isEmpty");
  if (map == nullptr) {
    return nullptr;
  }
  const MapKey key(context, args, count);
  PLObject* member = map->GetMembers().FindLocked(key.GetText(), key.GetLength());
  bool empty = member == nullptr;
  context->ReleaseObject(member);
  return context->NewBoolean(empty);
}

using Kind = PLNativeMethodKind;

const PLNativeMethod kHashMapMethods[] = {
    {u"<init>", nullptr, u"Class cls", &MapConstruct, Kind::method, nullptr},
    {u"keyAt", u"String", u"int index", &MapKeyAt, Kind::constMethod, nullptr},
    {u"keys", u"String[]", nullptr, &MapKeys, Kind::constMethod, nullptr},
    {u"size", u"int", nullptr, &MapSize, Kind::constMethod, nullptr},
    {u"clear", nullptr, nullptr, &MapClear, Kind::method, nullptr},
    {u"remove", u"Object", u"String key", &PLDynamicObjectClass::Remove, Kind::method, nullptr},
    {u"freeze", nullptr, nullptr, &MapFreeze, Kind::method, nullptr},
    {u"isEmpty", u"boolean", u"String key", &MapIsEmpty, Kind::constMethod, nullptr},
    {u"get", u"Object", u"String key", &PLDynamicObjectClass::Get, Kind::constMethod, nullptr},
    {u"put", u"Object", u"String key, Object obj", &PLDynamicObjectClass::Put, Kind::method, nullptr},
};

}  // namespace

PLObject* PLDynamicObjectClass::Remove(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args,
                                       int count) {
  PLDynamicObject* map = ThisHashMap(context, self, u"remove");
  return map != nullptr ? map->GetMembers().RemoveLocked(MapKey(context, args, count).GetText()) : nullptr;
}

PLObject* PLDynamicObjectClass::Get(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLDynamicObject* map = ThisHashMap(context, self, u"get");
  if (map == nullptr) {
    return nullptr;
  }
  const MapKey key(context, args, count);
  return map->GetMembers().FindLocked(key.GetText(), key.GetLength());
}

// Stores into the member table directly: neither the freeze state nor the
// value class applies. Answers the member found before the store (a member's
// cell, which the store points at the new value), found and stored under one
// hold of the table's lock.
PLObject* PLDynamicObjectClass::Put(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLDynamicObject* map = ThisHashMap(context, self, u"put");
  if (map == nullptr) {
    return nullptr;
  }
  MapKey key(context, args, count);
  PLObject* value = PLObject::Retain(PLArguments(args, count).GetObject(1));
  PLObject* found = nullptr;
  context->ReleaseObject(map->GetMembers().SetCellLocked(context, key.GetText(), value, key.GetLength(), &found));
  return found;
}

void PLDynamicObjectClass::DefineMembers(PLContext* context) {
  DefineNativeMethods(context, this, kHashMapMethods, std::size(kHashMapMethods));
}

PLClass* MakeHashMapClass(PLClass* classClass, const char16_t* name) { return new PLDynamicObjectClass(classClass, name); }

}  // namespace Palimor
