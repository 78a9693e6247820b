// QYSZorvik2::Object: the defaults of the virtual operations.
#include "common/script_vm/qys_object.h"

namespace QYSZorvik2 {

// Gives derived objects neutral behaviour: no memory block, no sub-buffer, and save and load steps
// that return 0 without touching the file. SaveObjectState and LoadObjectState go through the
// virtual SaveObject and LoadObject, so a class that overrides just the plain pair gets matching
// state forms; one that overrides a single state form must keep its partner in step.
VKL_IMPLEMENT_RUNTIME_CLASS(Object, "QYSZorvik2::Object", SSystem::SObject)

bool Object::GetMemoryBlock(QYSZorvik2Processor::MEMORY_BLOCK&) { return false; }

void* Object::GetSubBuffer(int) { return nullptr; }

void Object::OnRelease(StandardVM*, Context*) {}

int Object::PrepareSave(StandardVM*, Context*) { return 0; }

int Object::SaveObject(SSystem::SFileInterface*, StandardVM*, Context*) { return 0; }

int Object::SaveObjectState(SSystem::SFileInterface* file, StandardVM* machine, Context* context) {
  return SaveObject(file, machine, context);
}

int Object::LoadObject(SSystem::SFileInterface*, StandardVM*, Context*) { return 0; }

int Object::LoadObjectState(SSystem::SFileInterface* file, StandardVM* machine, Context* context) {
  return LoadObject(file, machine, context);
}

int Object::ResolveAfterLoad(StandardVM*, Context*) { return 0; }

int Object::NotifyAfterLoad(StandardVM*, Context*) { return 0; }

}  // namespace QYSZorvik2
