// Engine objects that weak references can point at.
#include "common/system/s_object.h"

#include "common/system/s_critical_section.h"
#include "common/system/s_reference.h"

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SObject, "SSystem::SObject", VKLObject)

SObject::~SObject() {
  // Without references nobody can reach the object through one, so the lock
  // is only needed when there are some.
  if (GetFirstReference() == nullptr) {
    return;
  }
  SCriticalSection::Scope scope(*g_csmutexGlobal);
  if (SReference* first = GetFirstReference()) {
    first->DetachAll();
  }
}

void SObject::OnLastReferenceDetached() {}

}  // namespace SSystem
