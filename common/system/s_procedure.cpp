// Runnable work: everything that runs on another thread is a procedure.
#include "common/system/s_procedure.h"

namespace SSystem {

VKL_IMPLEMENT_INTERFACE_CLASS(SProcedure, "SSystem::SProcedure")

void SProcedure::OnBegin() {}

void SProcedure::OnEnd() {}

void SProcedure::OnRequestStop(int) {}

}  // namespace SSystem
