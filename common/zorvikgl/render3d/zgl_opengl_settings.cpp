// The process-wide OpenGL device settings.
#include "common/zorvikgl/render3d/zgl_opengl_settings.h"

namespace ZorvikGL {

ZGLOpenGLSettings& GetOpenGLSettings() {
  static ZGLOpenGLSettings settings;
  return settings;
}

void ResetOpenGLSettings() { GetOpenGLSettings() = ZGLOpenGLSettings(); }

}  // namespace ZorvikGL
