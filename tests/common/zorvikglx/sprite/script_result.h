// A script run by the sprite tests that drive script classes: the text of
// its `result` global, or "!" and the message of the exception it left.
#pragma once

#include <algorithm>
#include <string>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_string.h"
#include "support/string_conversions.h"

namespace ZorvikTest {

// Runs source (its single quotes stand for the double quotes of Palimor
// strings) on machine in context; a pending exception is taken and cleared.
inline std::string RunScriptForResult(Palimor::PLVirtualMachine* machine, Palimor::PLContext* context,
                                      std::string source) {
  std::replace(source.begin(), source.end(), '\'', '"');
  SSystem::SString text = Utf16(source);
  machine->RunScriptText(context, text.GetString(), u"case.txt");
  if (context->HasException()) {
    Palimor::PLObject* exception = context->TakeException();
    SSystem::SString message;
    const bool told = exception != nullptr && exception->ToString(message);
    context->ReleaseObject(exception);
    context->ClearException();
    return "!" + (told ? Utf8(message) : std::string());
  }
  Palimor::PLObject* value = machine->GetMember(context, u"result");
  SSystem::SString out;
  const bool converted = value != nullptr && value->ToString(out);
  context->ReleaseObject(value);
  return converted ? Utf8(out) : "<none>";
}

}  // namespace ZorvikTest
