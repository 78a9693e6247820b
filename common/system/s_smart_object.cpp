// A wrapper that owns an object and deletes itself when unreferenced.
#include "common/system/s_smart_object.h"

namespace SSystem {

S_IMPLEMENT_FORWARDING_CLASS(SSmartObject, "SSystem::SSmartObject", SObject, ForwardObject)

SSmartObject::~SSmartObject() { delete ReleaseObject(); }

void SSmartObject::OnLastReferenceDetached() { delete this; }

}  // namespace SSystem
