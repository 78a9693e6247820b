// QYSZorvik2::ReferenceObject: a script-visible weak reference to another
// machine object, cleared when the target dies, and its script constructor.
//
// A reference answers class questions for its own classes and passes the
// rest to its target, and it addresses the target's memory under its own
// handle. A reference may target another reference, so every question that
// follows targets is bounded: a chain longer than kMaxChain (a cycle, for
// one) answers as a reference without target.
//
// Saved record: u32 handle of the target (0 for none).
#pragma once

#include <cstdint>

#include "common/script_vm/qys_object.h"
#include "common/system/s_reference.h"

namespace QYSZorvik2 {

class ZORVIK_API ReferenceObject : public Object, public SSystem::SSyncReference {
  VKL_DECLARE_RUNTIME_CLASS(ReferenceObject, Object, SSystem::SSyncReference)

 public:
  using Object::operator new;
  using Object::operator delete;

  // How many references a question follows before it gives up.
  static constexpr unsigned kMaxChain = 16;

  ReferenceObject() = default;
  const char* GetClassName() const override;

  // The target as a machine object, or null.
  Object* GetTargetObject();
  void SetTargetObject(Object* target) { SSyncReference::Attach(target); }

  bool GetMemoryBlock(QYSZorvik2Processor::MEMORY_BLOCK& block) override;
  void* GetSubBuffer(int index) override;
  const char16_t* GetScriptClassName() override;
  // Registers the target's class name with the machine and prepares it.
  int PrepareSave(StandardVM* machine, Context* context) override;
  // Fails without writing when the target is an object without handle.
  int SaveObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;
  int LoadObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;
  // Attaches to the object the loaded handle names, if any.
  int ResolveAfterLoad(StandardVM* machine, Context* context) override;

  // The target's handle read by a load and not yet resolved.
  uint32_t pending_handle = 0;
};

}  // namespace QYSZorvik2

extern "C" {
// A new reference without target that no heap holds yet.
ZORVIK_API QYSZorvik2::Object* qys_new_object_SSystem_Reference();
}
