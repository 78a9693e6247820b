// Palimor::PLSmartBufferFileClass: the script class "SmartBufferFile", a
// growable memory file (SSystem::SSmartBuffer) used through the members of
// its base class "RandomAccessFile".
#pragma once

#include "common/palimor/pl_class.h"

namespace Palimor {

class ZORVIK_API PLSmartBufferFileClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLSmartBufferFileClass, PLClass)

 public:
  PLSmartBufferFileClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  // "RandomAccessFile" as base class, then the members.
  void Initialize(PLContext* context) override;
  // An empty native object as the template, and the constructor.
  void DefineMembers(PLContext* context) override;
  // True for an SSystem::SSmartBuffer.
  bool AcceptsEngineObject(VKLObject* object) override;
};

PLClass* MakeSmartBufferFileClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
