// The exception classes.
#include "common/palimor/classes/pl_exception_class.h"

#include <iterator>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_exception.h"
#include "common/palimor/pl_native_class.h"

namespace Palimor {

// Gives exceptions their message in two ways: NewInstance builds a new exception object from the
// script's arguments, while the native "<init>" sets the message on an object that already exists,
// as a derived class's constructor needs. Both dereference a value before using it.
VKL_IMPLEMENT_RUNTIME_CLASS(PLExceptionClass, "Palimor::PLExceptionClass", PLClass)

namespace {

// The constructor of script classes derived from an exception class.
PLObject* ExceptionConstruct(PLContext*, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  // A null self, or one that is not a PLException, is left alone without raising anything.
  PLObject* target = self != nullptr ? self->Dereference() : nullptr;
  if (auto* exception = target != nullptr ? target->DynamicCast(&PLException::m_RuntimeClass) : nullptr) {
    static_cast<PLException*>(exception)->SetMessage(PLArguments(args, count).GetString(0));
  }
  return nullptr;
}

const PLNativeMethod kExceptionMethods[] = {
    {u"<init>", nullptr, u"String err", &ExceptionConstruct, PLNativeMethodKind::method, nullptr},
};

}  // namespace

void PLExceptionClass::DefineMembers(PLContext* context) {
  DefineNativeMethods(context, this, kExceptionMethods, std::size(kExceptionMethods));
}

PLObject* PLExceptionClass::NewInstance(PLContext* context, PLObject* arguments) {
  // A null argument object counts as no arguments and also gives the empty message.
  int32_t count = arguments != nullptr ? arguments->GetElementCount() : 0;
  if (count == 0) {
    return context->NewException(u"");
  }
  if (count > 1) {
    return RaiseNative(context, (m_strName + u" の構築引数が多すぎます").GetString());
  }
  PLObject* element = arguments->GetElement(context, 0);
  PLObject* target = element != nullptr ? element->Dereference() : nullptr;
  SSystem::SString text;
  // The text is taken before the element is released, because target is reached through element
  // and may not outlive it. A null element and a failed conversion both end in the raise below.
  bool converted = target != nullptr && target->ToString(text);
  context->ReleaseObject(element);
  if (!converted) {
    return RaiseNative(context, (m_strName + u" の初期値が不正です").GetString());
  }
  return context->NewException(text.GetString());
}

PLClass* MakeExceptionClass(PLClass* classClass, const char16_t* name) { return new PLExceptionClass(classClass, name); }

}  // namespace Palimor
