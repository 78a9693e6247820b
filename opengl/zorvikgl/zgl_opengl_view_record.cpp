// The view record's layout, viewport and projections.
#include "opengl/zorvikgl/zgl_opengl_view_record.h"

#include <cmath>
#include <utility>

#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_error.h"
#include "opengl/zorvikgl/zgl_projection.h"

namespace ZorvikGL {
namespace {

// Keeps the geometry of one rendered view and passes it on to OpenGL. UpdateLayout turns the
// client and screen sizes into a fitted rectangle and affine maps without calling GL; SetViewport
// then applies that rectangle or a sub-rectangle and leaves the map that SetPerspective reads. The
// projection setters upload their matrix, through a device hook when there is a program and
// through the fixed-function stack otherwise, then record it and make this the current context's
// view. Sizes and rotation therefore have to be settled before the viewport, and the viewport
// before the perspective.
constexpr ZGLViewAffine kViewIdentity = {1, 0, 0, 1, 0, 0};

// Inverts the 2×2 part through its determinant and carries the negated offset through the result.
// A determinant within 1e-8 of zero is not divided by, so the layout of a zero-width client, whose
// scales are 0, gives an all-zero inverse instead of infinities.
ZGLViewAffine InvertViewAffine(const ZGLViewAffine& m) {
  float f = m.m11 * m.m22 - m.m12 * m.m21;
  if (std::fabs(f) > 1e-8f) {
    f = 1.0f / f;
  }
  return ZGLViewAffine{m.m22 * f,
                       -m.m12 * f,
                       -m.m21 * f,
                       m.m11 * f,
                       -(m.m22 * f * m.dx + (-m.m21 * f) * m.dy),
                       -(m.m11 * f * m.dy + (-m.m12 * f) * m.dx)};
}

S4DMatrix TransposedMatrix(const S4DMatrix& m) {
  S4DMatrix t;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      t.At(c, r) = m.At(r, c);
    }
  }
  return t;
}

}  // namespace

void ZGLOpenGLViewRecord::Initialize() {
  clientWidth = 800;
  clientHeight = 480;
  screenWidth = 640;
  screenHeight = 480;
  fittedViewport[0] = fittedViewport[1] = 0;
  fittedViewport[2] = 640;
  fittedViewport[3] = 480;
  for (int i = 0; i < 4; ++i) {
    currentViewport[i] = fittedViewport[i];
  }
  centerOffsetX = centerOffsetY = 0.0f;
  viewportFloats[0] = 0.0f;
  viewportFloats[1] = 640.0f;
  viewportFloats[2] = 480.0f;
  viewportFloats[3] = 0.0f;
  rotationAllowed = rotated = subViewportActive = false;
  projectionKind = 0;
  screenProjection = false;
  zNear = 10.0f;
  zFar = 100000.0f;
  projectionValid = false;
  projection = S4DMatrix{};
  depthTerms[0] = depthTerms[1] = 0.0f;
  layout = layoutInverse = rotation = screenToViewport = kViewIdentity;
}

void ZGLOpenGLViewRecord::UpdateLayout() {
  // Both screen sizes are divisors below, so they are held at 1 or more.
  screenWidth = screenWidth < 1 ? 1 : screenWidth;
  screenHeight = screenHeight < 1 ? 1 : screenHeight;
  int64_t w = clientWidth, h = clientHeight;
  const int64_t sw = screenWidth, sh = screenHeight;
  // The comparisons are strict, so a square screen or client never turns.
  const bool turned =
      rotationAllowed && ((sw > sh && clientWidth < clientHeight) || (sw < sh && clientWidth > clientHeight));
  if (turned) {
    std::swap(w, h);
  }
  int64_t fw, fh, ox, oy;
  // Cross-multiplied aspect ratios pick the side that limits the fit. Client 800 × 480 with screen
  // 640 × 480 compares 384000 to 307200, so the height limits: fh = 480, fw = 640, ox = 80.
  if (w * sh <= h * sw) {
    fw = w;
    fh = w * sh / sw;
    ox = 0;
    oy = (h - fh) / 2;
  } else {
    fh = h;
    fw = h * sw / sh;
    ox = (w - fw) / 2;
    oy = 0;
  }
  if (!turned) {
    fittedViewport[0] = int32_t(ox);
    fittedViewport[1] = int32_t(oy);
    fittedViewport[2] = int32_t(fw);
    fittedViewport[3] = int32_t(fh);
    // Integer division can leave one pixel over, which halving drops from the offset; the viewport
    // takes it so no bare column remains. A client of 801 × 600 fits 800 and is widened to 801.
    if (fw + 1 == w) {
      fittedViewport[0] = 0;
      fittedViewport[2] = int32_t(w);
    }
    if (fh + 1 == h) {
      fittedViewport[1] = 0;
      fittedViewport[3] = int32_t(h);
    }
    layout = ZGLViewAffine{float(fw) / float(sw), 0, 0, float(fh) / float(sh), 0, 0};
    rotation = kViewIdentity;
    viewportFloats[0] = 0.0f;
    viewportFloats[1] = float(sw);
    viewportFloats[2] = float(sh);
    viewportFloats[3] = 0.0f;
  } else {
    fittedViewport[0] = int32_t(oy);
    fittedViewport[1] = int32_t(ox);
    fittedViewport[2] = int32_t(fh);
    fittedViewport[3] = int32_t(fw);
    // A quarter turn: (x, y) becomes (fh - y·fh/sh, x·fw/sw). It is relative to the fitted
    // rectangle's corner, as ox and oy are left out.
    layout = ZGLViewAffine{0, float(fw) / float(sw), -float(fh) / float(sh), 0, float(fh), 0};
    rotation = ZGLViewAffine{0, 1, -1, 0, float(sh), 0};
    viewportFloats[0] = 0.0f;
    viewportFloats[1] = float(sh);
    viewportFloats[2] = float(sw);
    viewportFloats[3] = 0.0f;
  }
  layoutInverse = InvertViewAffine(layout);
  rotated = turned;
}

void ZGLOpenGLViewRecord::SetViewport(const int32_t* rect) {
  const bool whole =
      rect == nullptr || (rect[0] == 0 && rect[1] == 0 && rect[2] == screenWidth && rect[3] == screenHeight);
  const int32_t* applied = whole ? fittedViewport : rect;
  if (g_gl.glViewport != nullptr) {
    g_gl.glViewport(applied[0], applied[1], applied[2], applied[3]);
    zglTraceGLError("glViewport");
  }
  if (whole) {
    // GL gets the fitted pixels, but the record keeps the logical screen rectangle.
    currentViewport[0] = currentViewport[1] = 0;
    currentViewport[2] = screenWidth;
    currentViewport[3] = screenHeight;
    viewportFloats[0] = 0.0f;
    viewportFloats[1] = float(screenWidth);
    viewportFloats[2] = float(screenHeight);
    viewportFloats[3] = 0.0f;
    subViewportActive = false;
  } else {
    for (int i = 0; i < 4; ++i) {
      currentViewport[i] = rect[i];
    }
    viewportFloats[0] = float(rect[0]);
    viewportFloats[1] = float(int64_t(rect[0]) + rect[2]);
    viewportFloats[2] = float(int64_t(rect[1]) + rect[3]);
    viewportFloats[3] = float(rect[1]);
    // A rectangle without area maps as one a pixel wide, not to infinity.
    const float m11 = float(screenWidth) / float(rect[2] > 0 ? rect[2] : 1);
    const float m22 = float(screenHeight) / float(rect[3] > 0 ? rect[3] : 1);
    // Maps the rectangle onto the whole screen. The rectangle's y counts from the bottom and the
    // map's from the top, hence the subtraction from screenHeight. On a 640 × 480 screen, {320, 0,
    // 320, 240} gives scales of 2 and offsets -640 and -480, so (320, 240) goes to (0, 0).
    screenToViewport = ZGLViewAffine{m11, 0, 0, m22, -float(rect[0]) * m11,
                                     -float(int64_t(screenHeight) - (int64_t(rect[1]) + rect[3])) * m22};
    subViewportActive = true;
  }
  // Each viewport change clears the centre offsets, so they must be set after it.
  centerOffsetX = centerOffsetY = 0.0f;
}

void ZGLOpenGLViewRecord::UploadProjection(ZGLOpenGLShaderProgram* program, const S4DMatrix& matrix) {
  if (program != nullptr) {
    if (g_openGLDeviceHooks.pfnSetProgramPerspectiveMatrix != nullptr) {
      g_openGLDeviceHooks.pfnSetProgramPerspectiveMatrix(program, matrix);
    }
    return;
  }
  if (g_gl.glMatrixMode == nullptr) {
    return;
  }
  g_gl.glMatrixMode(GL_PROJECTION);
  zglTraceGLError("glMatrixMode(GL_PROJECTION)");
  g_gl.glLoadIdentity();
  zglTraceGLError("glLoadIdentity");
  // glMultMatrixf reads sixteen consecutive floats column by column, hence the transposed copy.
  const S4DMatrix columns = TransposedMatrix(matrix);
  g_gl.glMultMatrixf(&columns.m11);
  zglTraceGLError("glMultMatrixf");
}

// Keeps the two depth terms apart from the matrix and claims the current context's view.
// ZGLOpenGLWindowProducer clears that view on its outermost detach, so a later attach needs a
// projection set again.
void ZGLOpenGLViewRecord::RecordProjection(const S4DMatrix& matrix) {
  projection = matrix;
  depthTerms[0] = matrix.m33;
  depthTerms[1] = matrix.m34;
  projectionValid = true;
  if (ZGLOpenGLContext* context = ZGLOpenGLContext::GetCurrentContext()) {
    context->SetCurrentView(this);
  }
}

void ZGLOpenGLViewRecord::SetProjectionMatrix(ZGLOpenGLShaderProgram* program, const S4DMatrix& matrix) {
  UploadProjection(program, matrix);
  screenProjection = true;
  RecordProjection(matrix);
}

void ZGLOpenGLViewRecord::SetProjectionAndScreen(ZGLOpenGLShaderProgram* program, const S4DMatrix& matrix, float p0,
                                                 float p1, float p2) {
  UploadProjection(program, matrix);
  if (program != nullptr && g_openGLDeviceHooks.pfnSetProgramScreenParameters != nullptr) {
    g_openGLDeviceHooks.pfnSetProgramScreenParameters(program, p0, p1, p2);
  }
  screenProjection = false;
  RecordProjection(matrix);
}

void ZGLOpenGLViewRecord::SetPerspective(ZGLOpenGLShaderProgram* program, float distance, float scale, float cx,
                                         float cy) {
  const float* turn = rotated ? &rotation.m11 : nullptr;
  S4DMatrix p;
  if (!subViewportActive) {
    zglMakePerspectiveMatrix(projectionKind, turn, cx * scale, cy, distance, float(screenWidth) * scale,
                             float(screenHeight), zNear, zFar, 0.0f, 0.0f, centerOffsetX * scale, centerOffsetY, &p);
  } else {
    const ZGLViewAffine& v = screenToViewport;
    // The eye moves into the sub-viewport's coordinates: with the rectangle {320, 0, 320, 240},
    // (480, 360) becomes (320, 240), the screen's middle. The map's cross terms are zero and left
    // out.
    zglMakePerspectiveMatrix(projectionKind, turn, (v.m11 * cx + v.dx) * scale, v.m22 * cy + v.dy, distance,
                             float(screenWidth) * scale, float(screenHeight), zNear, zFar, 0.0f, 0.0f,
                             centerOffsetX * scale, centerOffsetY, &p);
    // Only the scale is multiplied in; the offset is already in the mapped eye position.
    p.Multiply(S4DMatrix{v.m11, v.m21, 0, 0, v.m12, v.m22, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  }
  UploadProjection(program, p);
  if (program != nullptr && g_openGLDeviceHooks.pfnSetProgramScreenParameters != nullptr) {
    // The program gets the eye as the caller gave it, neither mapped nor scaled.
    g_openGLDeviceHooks.pfnSetProgramScreenParameters(program, cx, cy, distance);
  }
  screenProjection = false;
  RecordProjection(p);
}

void ZGLOpenGLViewRecord::ResetModelView(ZGLOpenGLShaderProgram* program, bool flip) {
  if (program != nullptr) {
    if (g_openGLDeviceHooks.pfnSetProgramModelViewMatrix != nullptr) {
      const S4DMatrix modelView{1, 0, 0, 0, 0, flip ? -1.0f : 1.0f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      g_openGLDeviceHooks.pfnSetProgramModelViewMatrix(program, modelView);
    }
  } else if (g_gl.glMatrixMode != nullptr) {
    g_gl.glMatrixMode(GL_MODELVIEW);
    zglTraceGLError("glMatrixMode(GL_MODELVIEW)");
    g_gl.glLoadIdentity();
    zglTraceGLError("glLoadIdentity");
    if (flip) {
      g_gl.glScalef(1.0f, -1.0f, 1.0f);
      zglTraceGLError("glScalef");
    }
  }
  if (g_gl.glFrontFace == nullptr) {
    return;
  }
  // Mirroring y reverses the winding of triangles, so the front face changes with it, for programs
  // and fixed function alike.
  g_gl.glFrontFace(flip ? GL_CW : GL_CCW);
  zglTraceGLError(flip ? "glFrontFace(GL_CW)" : "glFrontFace(GL_CCW)");
}

}  // namespace ZorvikGL
