// The two byte-stream interfaces.
#include "common/system/s_stream.h"

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SInputStream, "SSystem::SInputStream", VKLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(SOutputStream, "SSystem::SOutputStream", VKLObject)

}  // namespace SSystem
