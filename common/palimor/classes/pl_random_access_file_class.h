// Palimor::PLRandomAccessFileClass: the script class "RandomAccessFile", a
// seekable file opened by path ("r", "rw", "rws", "rwd"), read and written
// at a position with the stream classes' members, with UTF-8 lines, length
// changes and text streams over the same file. Its objects are native
// objects whose engine object is an SSystem::SFileInterface; the streams it
// hands out share the file, which lives until both it and they are gone.
#pragma once

#include "common/palimor/pl_class.h"

namespace SSystem {
class SFileInterface;
}

namespace Palimor {

class ZORVIK_API PLRandomAccessFileClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLRandomAccessFileClass, PLClass)

 public:
  PLRandomAccessFileClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  // An empty native object as the template, then the members.
  void DefineMembers(PLContext* context) override;
  // True for an SSystem::SFileInterface.
  bool AcceptsEngineObject(VKLObject* object) override;

  // A new "RandomAccessFile" that owns file; null (file deleted) when the
  // machine has no such class.
  static PLObject* NewFile(PLContext* context, SSystem::SFileInterface* file);
};

PLClass* MakeRandomAccessFileClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
