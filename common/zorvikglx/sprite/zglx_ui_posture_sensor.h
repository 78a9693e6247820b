// ZorvikGL::UI::ZGLPostureSensor: posture matrices for scripts. Nothing on
// this system fills them: they stay the identity.
#pragma once

#include "common/system/s_stopwatch.h"
#include "common/zorvikgl/zgl_object.h"

namespace ZorvikGL::UI {

class ZORVIK_API ZGLPostureSensor : public ZGLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLPostureSensor, ZGLObject)

 public:
  static constexpr double kGravity = 9.80665;

  ZGLPostureSensor();

  // Matrix 0-2, row-major 3 x 3.
  const double* GetMatrix(unsigned index) const { return m_matrices[index]; }
  double GetGravity() const { return m_rGravity; }

 private:
  double m_matrices[3][9];
  SSystem::SStopwatch m_stopwatch;
  double m_rGravity = kGravity;
};

}  // namespace ZorvikGL::UI
