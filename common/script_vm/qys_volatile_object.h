// QYSZorvik2::QYSVolatileObject: the base of the engine-object wrappers that
// a script object represents on the script side. The wrapper keeps that
// object's VM address across a save, and after the machine is loaded again
// lets it restore the wrapper (its virtual function 0).
#pragma once

#include <cstdint>

#include "common/script_vm/qys_object.h"

namespace QYSZorvik2 {

class ZORVIK_API QYSVolatileObject : public Object {
  VKL_DECLARE_RUNTIME_CLASS(QYSVolatileObject, Object)

 public:
  QYSVolatileObject() = default;
  const char* GetClassName() const override;
  // "SSystem::VolatileObject".
  const char16_t* GetScriptClassName() override;
  // The 8 bytes of interface.
  int SaveObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;
  int LoadObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;
  // Calls virtual function 0 of the script object at interface with its own
  // address; 0.
  int NotifyAfterLoad(StandardVM* machine, Context* context) override;

  // The script object that represents this wrapper; 0 for none.
  uint64_t interface = 0;
};

}  // namespace QYSZorvik2

extern "C" {
ZORVIK_API QYSZorvik2::Object* qys_new_object_SSystem_VolatileObject();
// (this, VM address of the script object): interface = the address.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_VolatileObject_AttachVolatileInterface(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
}
