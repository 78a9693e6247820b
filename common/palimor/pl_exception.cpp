// Palimor::PLException: the exception objects the context raises.
#include "common/palimor/pl_exception.h"

#include "common/system/s_string.h"

namespace Palimor {

// Lets scripts treat a raised error as a value: converting it to a string yields its message, and
// a type test by name accepts "Exception" before falling back to PLObject's test.
VKL_IMPLEMENT_RUNTIME_CLASS(PLException, "Palimor::PLException", PLGenericObject)

const char16_t* PLException::GetTypeName() { return u"Exception"; }

PLObject* PLException::IsInstanceOfName(const char16_t* name) {
  if (name != nullptr && SSystem::SString::Compare(name, u"Exception") == 0) {
    return this;
  }
  return PLObject::IsInstanceOfName(name);
}

bool PLException::ToString(SSystem::SString& text) {
  text = m_strMessage;
  return true;
}

}  // namespace Palimor
