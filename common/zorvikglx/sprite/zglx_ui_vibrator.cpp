// ZorvikGL::UI::ZGLVibrator.
#include "common/zorvikglx/sprite/zglx_ui_vibrator.h"

namespace ZorvikGL::UI {

// Stores a vibration pattern and its two integers for later reading, while Start, Stop and
// IsInstalled give fixed answers that do not depend on the pattern.
ZGL_IMPLEMENT_DYNCREATE(ZGLVibrator, "ZorvikGL::UI::ZGLVibrator", ZGLObject, zglNewVibrator)

void ZGLVibrator::SetPattern(const int32_t* values, unsigned count, int32_t first, int32_t second) {
  m_pattern.assign(values, values != nullptr ? values + count : values);
  m_nFirst = first;
  m_nSecond = second;
}

int ZGLVibrator::Start() { return 1; }

void ZGLVibrator::Stop() {}

bool ZGLVibrator::IsInstalled() { return false; }

}  // namespace ZorvikGL::UI
