// Palimor::PLException: the exception objects the context raises: a generic
// object of an exception class with a message and the source position current
// when it was made.
#pragma once

#include "common/palimor/pl_code.h"
#include "common/palimor/pl_generic_object.h"
#include "common/system/s_string.h"

namespace Palimor {

class ZORVIK_API PLException : public PLGenericObject {
  VKL_DECLARE_RUNTIME_CLASS(PLException, PLGenericObject)

 public:
  PLException(PLClass* exceptionClass, const char16_t* message, const PLPosition& position)
      : PLGenericObject(exceptionClass, typeGenericObject), m_strMessage(message), m_position(position) {}

  // "Exception", whatever the class.
  const char16_t* GetTypeName() override;
  PLObject* IsInstanceOfName(const char16_t* name) override;
  // The message.
  bool ToString(SSystem::SString& text) override;

  const SSystem::SString& GetMessage() const { return m_strMessage; }
  void SetMessage(const SSystem::SString& message) { m_strMessage = message; }
  const PLPosition& GetPosition() const { return m_position; }

 private:
  SSystem::SString m_strMessage;
  PLPosition m_position;
};

}  // namespace Palimor
