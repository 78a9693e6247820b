// The volatile-object wrapper base and its native.
#include "common/script_vm/qys_volatile_object.h"

#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_file_interface.h"

namespace QYSZorvik2 {

// Ties an engine-side wrapper to the script object that stands for it. A script attaches its
// address through the native, SaveObject and LoadObject carry that address across a save, and
// NotifyAfterLoad then calls back into the script object, so it must run after LoadObject.
VKL_IMPLEMENT_RUNTIME_CLASS(QYSVolatileObject, "QYSZorvik2::QYSVolatileObject", Object)

const char* QYSVolatileObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* QYSVolatileObject::GetScriptClassName() { return u"SSystem::VolatileObject"; }

int QYSVolatileObject::SaveObject(SSystem::SFileInterface* file, StandardVM*, Context*) {
  file->Write(&interface, sizeof interface);
  return 0;
}

int QYSVolatileObject::LoadObject(SSystem::SFileInterface* file, StandardVM*, Context*) {
  uint64_t value = 0;
  // Reading into a temporary means that a short read leaves interface as it was, never half
  // overwritten.
  if (file->Read(&value, sizeof value) == sizeof value) {
    interface = value;
  }
  return 0;
}

int QYSVolatileObject::NotifyAfterLoad(StandardVM* machine, Context*) {
  if (interface != 0 && machine != nullptr) {
    // The argument array is a local copy, so a script that attaches another address during the
    // call does not change it.
    const uint64_t self = interface;
    machine->CallVirtual(self, 0, &self, 1);
  }
  return 0;
}

}  // namespace QYSZorvik2

QYSZorvik2::Object* qys_new_object_SSystem_VolatileObject() {
  return new QYSZorvik2::QYSVolatileObject;
}

const char16_t* qys_nakedcall_SSystem_VolatileObject_AttachVolatileInterface(
    QYSZorvik2Processor::Context* context, uint64_t* arguments) {
  constexpr const char16_t* kInvalidThis =
      u"invalid this pointer at VolatileObject::AttachVolatileInterface";
  QYSZorvik2::StandardVM* machine = context->pVM;
  // Both slots are needed: this in slot 0 and the address in slot 1.
  if (machine == nullptr || context->countArgumentSlots < 2) {
    return kInvalidThis;
  }
  // Held from the lookup to the write, so the object table cannot change in between.
  SSystem::SCriticalSection::Scope guard(machine->machine_lock);
  // The object's handle is the upper half of the address: 0x0000000500000000 names object 5. The
  // lower half is ignored.
  auto* object = vkl_cast<QYSZorvik2::QYSVolatileObject>(
      machine->GetObject(static_cast<uint32_t>(arguments[0] >> 32)));
  if (object == nullptr) {
    return kInvalidThis;
  }
  object->interface = arguments[1];
  return nullptr;
}
