// The two abstract entropy coder classes.
#include "common/codec/oxmir_coder_context.h"

#include "common/codec/oxmir_bit_stream.h"

namespace OXMIR {

// Registers the two abstract coder classes as runtime classes and gives encoders a default Flush
// that forwards to the attached bit stream, or returns 1 without one.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLAbstractDecodeContext, "OXMIR::ZGLAbstractDecodeContext",
                            SSystem::SInputStream)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLAbstractEncodeContext, "OXMIR::ZGLAbstractEncodeContext",
                            SSystem::SOutputStream)

int ZGLAbstractEncodeContext::Flush() { return m_pBitStream != nullptr ? m_pBitStream->Flush() : 1; }

}  // namespace OXMIR
