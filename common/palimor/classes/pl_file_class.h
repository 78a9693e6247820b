// Palimor::PLFileClass: the script class "File", a path object that answers
// questions about a file or directory and deletes, creates, renames and
// lists through the engine's openers. Every path it changes or lists is
// checked against the machine's policy first; a refusal is the member's
// plain failure (false, an empty array) and changes nothing.
#pragma once

#include "common/palimor/pl_class.h"

namespace Palimor {

class ZORVIK_API PLFileClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLFileClass, PLClass)

 public:
  PLFileClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  // A File with an empty path as the template, then the members.
  void DefineMembers(PLContext* context) override;
};

PLClass* MakeFileClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
