// Palimor::PLInputStreamClass: the script class "InputStream", a byte stream
// read from a path or File through the engine's openers: raw bytes,
// little-endian numbers, "readUTF" records and text lines in the stream's
// charset. Its objects are native objects whose engine object is an
// SSystem::SBufferedFile owning the opened file; every class that takes a
// stream argument reaches the file through GetFileInterface.
#pragma once

#include "common/palimor/pl_class.h"

namespace SSystem {
class SFileInterface;
}

namespace Palimor {

class ZORVIK_API PLInputStreamClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLInputStreamClass, PLClass)

 public:
  PLInputStreamClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  // An empty native object as the template, then the members.
  void DefineMembers(PLContext* context) override;
  // True for an SSystem::SFileInterface.
  bool AcceptsEngineObject(VKLObject* object) override;

  // The file a script value stands for: the engine object of a native
  // object (dereferenced, an owning holder unwrapped) as a file interface;
  // null for anything else (a closed stream too). Raises nothing.
  static SSystem::SFileInterface* GetFileInterface(PLObject* value);
};

PLClass* MakeInputStreamClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
