// Palimor::PLVirtualInputClass: the script class "VirtualInput", a native
// object that owns an engine ZGLVirtualInput: keyboard, mouse and joystick
// input turned into queued input events and prioritised commands through
// the filter table and the input map, both also read from filter documents
// (a path the machine's policy lets scripts read, or a script stream).
//
// Its nested classes "VirtualInput.InputEvent" and "VirtualInput.Command"
// are plain objects converted member by member to and from the engine's
// event and command records. An event or command argument that is null
// raises the class's null-argument text and changes nothing: a queue is
// never drained into nowhere, a table never gets half an entry.
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"

namespace Palimor {

class ZORVIK_API PLVirtualInputClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLVirtualInputClass, RGenericNativeObjectClass)

 public:
  PLVirtualInputClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // "InputEvent", "Command", the constants, "<init>", then the methods.
  void DefineMembers(PLContext* context) override;
  // Only engine virtual inputs may stand for a VirtualInput.
  bool AcceptsEngineObject(VKLObject* object) override;

  class ZORVIK_API InputEventClass : public PLClass {
    VKL_DECLARE_RUNTIME_CLASS(InputEventClass, PLClass)

   public:
    InputEventClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}
    void DefineMembers(PLContext* context) override;
  };

  class ZORVIK_API CommandClass : public PLClass {
    VKL_DECLARE_RUNTIME_CLASS(CommandClass, PLClass)

   public:
    CommandClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}
    void DefineMembers(PLContext* context) override;
  };
};

PLClass* MakeVirtualInputClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
