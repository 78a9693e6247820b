// QYSZorvik2::ReferenceObject.
#include "common/script_vm/qys_reference_object.h"

#include "common/script_vm/qys_record_stream.h"
#include "common/script_vm/qys_standard_vm.h"

namespace QYSZorvik2 {

// Lets a weak reference stand in for its target: class questions it cannot answer itself, memory
// requests and save preparation go on to the object that GetTarget gives. As that object may be a
// reference too, these paths hold a ReferenceChainStep while they forward, and a per-thread depth
// ends long chains. Saving writes the target's handle; loading parks it in pending_handle, and
// ResolveAfterLoad attaches the object once the machine can find it.
const VKLRuntimeClass ReferenceObject::m_RuntimeClass = {"QYSZorvik2::ReferenceObject",
                                                         &Object::m_RuntimeClass, nullptr};

const VKLRuntimeClass* ReferenceObject::GetRuntimeClass() const { return &m_RuntimeClass; }

const char* ReferenceObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

namespace {

// How deep the calling thread is in questions passed along references.
thread_local unsigned t_referenceChainDepth = 0;

// One step along a chain of references; Allowed() is false past the bound.
class ReferenceChainStep {
 public:
  // Compares before counting, so depths 0 to 15 pass and a 17th nested step is refused. A refused
  // step is counted as well, because the destructor lowers the depth in either case.
  ReferenceChainStep() : m_allowed(t_referenceChainDepth < ReferenceObject::kMaxChain) {
    ++t_referenceChainDepth;
  }
  ~ReferenceChainStep() { --t_referenceChainDepth; }
  ReferenceChainStep(const ReferenceChainStep&) = delete;
  ReferenceChainStep& operator=(const ReferenceChainStep&) = delete;
  bool Allowed() const { return m_allowed; }

 private:
  bool m_allowed;
};

}  // namespace

void* ReferenceObject::DynamicCast(const VKLRuntimeClass* pClass) {
  if (void* own = VKLCastFrom(this, pClass)) {
    return own;
  }
  SSystem::SObject* target = GetTarget();
  // A reference to itself has nothing to add to the answer above, so it stops without using up the
  // chain.
  if (!target || target == static_cast<Object*>(this)) {
    return nullptr;
  }
  ReferenceChainStep step;
  return step.Allowed() ? target->DynamicCast(pClass) : nullptr;
}

bool ReferenceObject::IsKindOf(const VKLRuntimeClass* pClass) const {
  // Goes through DynamicCast so that both questions agree, including for classes that only the
  // target has.
  return const_cast<ReferenceObject*>(this)->DynamicCast(pClass) != nullptr;
}

Object* ReferenceObject::GetTargetObject() {
  SSystem::SObject* target = GetTarget();
  return target ? vkl_cast<Object>(target) : nullptr;
}

bool ReferenceObject::GetMemoryBlock(QYSZorvik2Processor::MEMORY_BLOCK& block) {
  // The step must live until the return, so that a step taken inside the target's own
  // GetMemoryBlock counts on top of it.
  ReferenceChainStep step;
  Object* target = step.Allowed() ? GetTargetObject() : nullptr;
  return target ? target->GetMemoryBlock(block) : false;
}

void* ReferenceObject::GetSubBuffer(int index) {
  ReferenceChainStep step;
  Object* target = step.Allowed() ? GetTargetObject() : nullptr;
  return target ? target->GetSubBuffer(index) : nullptr;
}

const char16_t* ReferenceObject::GetScriptClassName() { return u"SSystem::Reference"; }

int ReferenceObject::PrepareSave(StandardVM* machine, Context* context) {
  ReferenceChainStep step;
  Object* target = step.Allowed() ? GetTargetObject() : nullptr;
  // Having no target is no failure; there is just nothing to prepare.
  if (!target || !machine) {
    return 0;
  }
  machine->AddConstructorName(target->GetScriptClassName());
  return target->PrepareSave(machine, context);
}

int ReferenceObject::SaveObject(SSystem::SFileInterface* file, StandardVM*, Context*) {
  Object* target = GetTargetObject();
  // Without a handle the target could not be found again after a load, whereas no target at all is
  // saved as 0.
  if (target && target->handle == 0) {
    return 1;
  }
  return WriteRecordWord(file, target ? target->handle : 0) ? 0 : 1;
}

int ReferenceObject::LoadObject(SSystem::SFileInterface* file, StandardVM*, Context*) {
  // Cleared first, because a failed read leaves the value as it was and an old handle would then
  // be resolved.
  pending_handle = 0;
  return ReadRecordWord(file, pending_handle) ? 0 : 1;
}

int ReferenceObject::ResolveAfterLoad(StandardVM* machine, Context*) {
  // Taken and cleared at once, so a second call attaches nothing. A handle that names no object
  // leaves the reference as it is and still returns 0.
  const uint32_t wanted = pending_handle;
  pending_handle = 0;
  if (wanted == 0 || !machine) {
    return 0;
  }
  if (Object* target = machine->GetObject(wanted)) {
    SetTargetObject(target);
  }
  return 0;
}

}  // namespace QYSZorvik2

QYSZorvik2::Object* qys_new_object_SSystem_Reference() { return new QYSZorvik2::ReferenceObject; }
