// Palimor::PLContext::SArgList: reading native-call arguments.
#include "common/palimor/pl_arg_list.h"

#include "common/palimor/pl_native_object.h"

namespace Palimor {

PLObject* PLContext::SArgList::ObjectAt(int index) const {
  if (index < 0 || index >= m_nCount || m_ppArgs[index] == nullptr) {
    return nullptr;
  }
  return m_ppArgs[index]->Dereference();
}

int64_t PLContext::SArgList::GetIntegerArg(int index, int32_t fallback) const {
  int64_t value = 0;
  if (index >= 0 && index < m_nCount && m_ppArgs[index] != nullptr && m_ppArgs[index]->GetInteger(value)) {
    return value;
  }
  return fallback;
}

SSystem::SString& PLContext::SArgList::GetStringArg(SSystem::SString& out, int index, const char16_t* fallback) const {
  SSystem::SString text;
  PLObject* object = ObjectAt(index);
  if (object != nullptr && object->ToString(text)) {
    out = text;
  } else {
    out = fallback != nullptr ? fallback : u"";
  }
  return out;
}

SSystem::SObject* PLContext::SArgList::GetNativeObjectArg(int index) const {
  PLObject* object = ObjectAt(index);
  void* native = object != nullptr ? object->DynamicCast(&PLNativeObject::m_RuntimeClass) : nullptr;
  return native != nullptr ? static_cast<PLNativeObject*>(native)->GetEngineObject() : nullptr;
}

PLObject* PLContext::SArgList::Take(bool& present) {
  present = m_nCursor < m_nCount;
  if (!present) {
    return nullptr;
  }
  PLObject* argument = m_ppArgs[m_nCursor++];
  return argument != nullptr ? argument->Dereference() : nullptr;
}

int64_t PLContext::SArgList::NextInteger() {
  bool present;
  PLObject* object = Take(present);
  int64_t value = 0;
  if (object == nullptr || !object->GetInteger(value)) {
    return 0;
  }
  return value;
}

double PLContext::SArgList::NextReal() {
  bool present;
  PLObject* object = Take(present);
  double value = 0.0;
  if (object == nullptr || !object->GetReal(value)) {
    return 0.0;
  }
  return value;
}

char16_t PLContext::SArgList::NextCharacter() { return static_cast<char16_t>(NextInteger()); }

const char16_t* PLContext::SArgList::NextString(SSystem::SString& out) {
  bool present;
  PLObject* object = Take(present);
  SSystem::SString text;
  if (object == nullptr || !object->ToString(text)) {
    out = u"(null)";
  } else {
    out = text;
  }
  return out.GetString();
}

}  // namespace Palimor
