// Palimor::PLOutputStreamClass: the script class "OutputStream", a byte
// stream written to a path (created with its missing directories, truncated
// or appended to): raw bytes, little-endian numbers, "writeUTF" records and
// formatted text in the stream's charset. Its objects are native objects
// whose engine object is an SSystem::SBufferedFile owning the file.
#pragma once

#include "common/palimor/pl_class.h"

namespace Palimor {

class ZORVIK_API PLOutputStreamClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLOutputStreamClass, PLClass)

 public:
  PLOutputStreamClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  // An empty native object as the template, then the members.
  void DefineMembers(PLContext* context) override;
  // True for an SSystem::SFileInterface.
  bool AcceptsEngineObject(VKLObject* object) override;
};

PLClass* MakeOutputStreamClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
