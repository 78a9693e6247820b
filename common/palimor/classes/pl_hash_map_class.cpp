// The class "HashMap".
#include "common/palimor/classes/pl_hash_map_class.h"

#include <iterator>

#include "common/palimor/pl_array.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_dynamic_object.h"
#include "common/palimor/pl_native_class.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLDynamicObjectClass, "Palimor::PLDynamicObjectClass", PLClass)

PLDynamicObject* ThisHashMap(PLContext* context, PLObject* self, const char16_t* method) {
  PLObject* target = self != nullptr ? self->Dereference() : nullptr;
  if (void* map = target != nullptr ? target->DynamicCast(&PLDynamicObject::m_RuntimeClass) : nullptr) {
    return static_cast<PLDynamicObject*>(map);
  }
  RaiseNativeText(context, PLNativeText::methodThisIsNot, u"HashMap", method);
  return nullptr;
}

namespace {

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
  PLObject* member = map->GetMembers().FindLocked(PLArguments(args, count).GetString(0).GetString());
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
  return map != nullptr ? map->GetMembers().RemoveLocked(PLArguments(args, count).GetString(0).GetString()) : nullptr;
}

PLObject* PLDynamicObjectClass::Get(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLDynamicObject* map = ThisHashMap(context, self, u"get");
  return map != nullptr ? map->GetMembers().FindLocked(PLArguments(args, count).GetString(0).GetString()) : nullptr;
}

// Stores into the member table directly: neither the freeze state nor the
// value class applies. Answers the member found before the store.
PLObject* PLDynamicObjectClass::Put(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLDynamicObject* map = ThisHashMap(context, self, u"put");
  if (map == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  SSystem::SString key = arguments.GetString(0);
  PLObject* found = map->GetMembers().FindLocked(key.GetString());
  PLObject* value = PLObject::Retain(arguments.GetObject(1));
  context->ReleaseObject(map->GetMembers().SetCellLocked(context, key.GetString(), value));
  return found;
}

void PLDynamicObjectClass::DefineMembers(PLContext* context) {
  DefineNativeMethods(context, this, kHashMapMethods, std::size(kHashMapMethods));
}

PLClass* MakeHashMapClass(PLClass* classClass, const char16_t* name) { return new PLDynamicObjectClass(classClass, name); }

}  // namespace Palimor
