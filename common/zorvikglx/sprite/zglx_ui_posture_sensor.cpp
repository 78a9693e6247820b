// ZorvikGL::UI::ZGLPostureSensor.
#include "common/zorvikglx/sprite/zglx_ui_posture_sensor.h"

namespace ZorvikGL::UI {

// Sets the three posture matrices to the identity; in a row-major 3 x 3 array, indices 0, 4 and 8
// are the diagonal.
ZGL_IMPLEMENT_DYNCREATE(ZGLPostureSensor, "ZorvikGL::UI::ZGLPostureSensor", ZGLObject, zglNewPostureSensor)

ZGLPostureSensor::ZGLPostureSensor() {
  for (double* matrix : m_matrices) {
    for (unsigned i = 0; i < 9; ++i) {
      matrix[i] = i % 4 == 0 ? 1.0 : 0.0;
    }
  }
}

}  // namespace ZorvikGL::UI
