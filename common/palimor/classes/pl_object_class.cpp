// The class "Object".
#include "common/palimor/classes/pl_object_class.h"

#include <iterator>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"

namespace Palimor {

// Provides the methods that script values inherit from "Object" by forwarding to the virtual
// machine's object: comparison, text, class and monitor. Most of the callbacks also accept a null
// `this` and give it a plain meaning: it equals null, reads as "null", has no class and has nobody
// to notify. Only waiting on null raises.
VKL_IMPLEMENT_RUNTIME_CLASS(PLGenricObjectClass, "Palimor::PLGenricObjectClass", PLClass)

namespace {

// A null `this` equals null and anything that stands for nothing.
PLObject* ObjectEquals(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLArguments arguments(args, count);
  if (self == nullptr) {
    return context->NewBoolean(arguments.GetObject(0) == nullptr);
  }
  return context->NewBoolean(self->Equals(arguments.Get(0)));
}

PLObject* ObjectToString(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (self == nullptr) {
    return context->NewString(u"null");
  }
  SSystem::SString text;
  // A failed conversion raises instead of returning a partly filled text.
  if (!self->ToString(text)) {
    return RaiseNative(context, u"Object を文字列へ変換できません");
  }
  return context->NewString(text.GetString(), static_cast<int>(text.GetLength()));
}

PLObject* ObjectGetClass(PLContext*, uintptr_t, PLObject* self, PLObject* const*, int) {
  // The class object is shared, so the caller gets an added reference that it can release without
  // taking the class away from others.
  return self != nullptr ? PLObject::Retain(self->GetClass()) : nullptr;
}

PLObject* ObjectNotify(PLContext*, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (self != nullptr) {
    // Wakes the first waiter only, whereas notifyAll signals all that wait for a notification.
    self->SignalFirstMonitorWaiter(PLObject::Monitor::kindNotify);
  }
  return nullptr;
}

PLObject* ObjectNotifyAll(PLContext*, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (self != nullptr) {
    self->SignalMonitorWaiters(PLObject::Monitor::kindNotify);
  }
  return nullptr;
}

// The time-out in milliseconds, 0 (no limit) when absent.
PLObject* ObjectWait(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  int64_t timeout = PLArguments(args, count).GetLong(0, 0);
  if (self == nullptr) {
    // Null has no monitor that a thread could own, so this is raised before any waiting starts.
    return RaiseNative(context, u"オブジェクトモニタを所有していません", u"IllegalMonitorStateException");
  }
  self->WaitMonitor(context, timeout);
  return nullptr;
}

using Kind = PLNativeMethodKind;

// Both "wait" rows use one callback: wait() finds no argument and gets 0, no limit, while
// wait(500) waits up to 500 milliseconds. "finalize" has only the placeholder callback, so that
// the name can be called on any object.
const PLNativeMethod kObjectMethods[] = {
    {u"finalize", nullptr, u"", &PlaceholderNativeCallback, Kind::method, nullptr},
    {u"equals", u"boolean", u"Object obj", &ObjectEquals, Kind::constMethod, nullptr},
    {u"toString", u"String", nullptr, &ObjectToString, Kind::constMethod, nullptr},
    {u"getClass", u"Class", nullptr, &ObjectGetClass, Kind::constMethod, nullptr},
    {u"notify", nullptr, u"", &ObjectNotify, Kind::method, nullptr},
    {u"notifyAll", nullptr, u"", &ObjectNotifyAll, Kind::method, nullptr},
    {u"wait", nullptr, u"", &ObjectWait, Kind::method, nullptr},
    {u"wait", nullptr, u"long timeout", &ObjectWait, Kind::method, nullptr},
};

}  // namespace

void PLGenricObjectClass::DefineMembers(PLContext* context) {
  DefineNativeMethods(context, this, kObjectMethods, std::size(kObjectMethods));
}

PLClass* MakeObjectClass(PLClass* classClass, const char16_t* name) { return new PLGenricObjectClass(classClass, name); }

}  // namespace Palimor
