// The view producer's default mapping between display and client points.
#include "common/zorvikgl/window/zgl_window_view_producer.h"

#include <cmath>

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLWindowViewProducer, "ZorvikGL::ZGLWindowViewProducer", VKLObject)

void ZGLWindowViewProducer::DisplayToClient(double point[2]) {
  float m[6] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
  GetDisplayToClientTransform(m);
  const double x = point[0], y = point[1];
  point[0] = double(m[0]) * x + double(m[2]) * y + double(m[4]);
  point[1] = double(m[1]) * x + double(m[3]) * y + double(m[5]);
}

void ZGLWindowViewProducer::ClientToDisplay(double point[2]) {
  float m[6] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
  GetDisplayToClientTransform(m);
  const double a = m[0], b = m[1], c = m[2], d = m[3], tx = m[4], ty = m[5];
  double det = d * a - c * b;
  // A singular transform keeps its determinant as the factor: the point then
  // moves somewhere harmless instead of to infinity.
  if (std::fabs(det) > 1e-8) {
    det = 1.0 / det;
  }
  const double x = point[0], y = point[1];
  point[0] = (d * det) * x - (c * det) * y - ((d * det) * tx - (c * det) * ty);
  point[1] = -(b * det) * x + (a * det) * y - (-(b * det) * tx + (a * det) * ty);
}

}  // namespace ZorvikGL
