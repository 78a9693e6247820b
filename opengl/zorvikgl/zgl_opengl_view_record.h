// ZorvikGL::ZGLOpenGLViewRecord: how one OpenGL renderer's logical screen
// sits in the window's client area (fitted, and turned by a quarter when
// the screen and the client disagree on landscape and portrait), its
// viewport and its projection. The renderer owns it; it is used on the
// thread that holds the GL context.
#pragma once

#include <cstdint>

#include "common/zorvikgl/scene/s4d_matrix.h"

namespace ZorvikGL {

class ZGLOpenGLShaderProgram;

// A 2-D affine {m11, m12, m21, m22, dx, dy}: (x, y) becomes
// (m11·x + m21·y + dx, m12·x + m22·y + dy).
struct ZGLViewAffine {
  float m11, m12, m21, m22, dx, dy;
};

class ZORVIK_API ZGLOpenGLViewRecord {
 public:
  ZGLOpenGLViewRecord() { Initialize(); }

  // The start values: client 800 × 480, screen 640 × 480, fitted viewport
  // the screen, identity matrices, near 10 and far 100000.
  void Initialize();
  // Fits the screen into the client area, centred, and turns it when
  // rotation is allowed and the two differ in orientation.
  void UpdateLayout();
  // A rectangle {x, y, width, height} other than the whole screen becomes a
  // sub-viewport; null or the whole screen restores the fitted viewport.
  void SetViewport(const int32_t* rect);
  // Uploads a projection to the program (null: the fixed-function
  // projection).
  void SetProjectionMatrix(ZGLOpenGLShaderProgram* program, const S4DMatrix& matrix);
  void SetProjectionAndScreen(ZGLOpenGLShaderProgram* program, const S4DMatrix& matrix, float p0, float p1,
                              float p2);
  // The perspective of the screen seen from distance at (cx, cy), its width
  // stretched by scale.
  void SetPerspective(ZGLOpenGLShaderProgram* program, float distance, float scale, float cx, float cy);
  // Identity model-view, the y axis turned over when flip is set.
  void ResetModelView(ZGLOpenGLShaderProgram* program, bool flip);

  int32_t clientWidth, clientHeight;
  int32_t screenWidth, screenHeight;
  int32_t fittedViewport[4];
  int32_t currentViewport[4];
  float centerOffsetX, centerOffsetY;
  // left, right, bottom, top
  float viewportFloats[4];
  bool rotationAllowed;
  bool rotated;
  bool subViewportActive;
  uint8_t projectionKind;  // nonzero: depth from -1 to 1
  bool screenProjection;
  float zNear, zFar;
  bool projectionValid;
  S4DMatrix projection;
  float depthTerms[2];
  ZGLViewAffine layout;
  ZGLViewAffine layoutInverse;
  ZGLViewAffine rotation;
  ZGLViewAffine screenToViewport;

 private:
  void UploadProjection(ZGLOpenGLShaderProgram* program, const S4DMatrix& matrix);
  void RecordProjection(const S4DMatrix& matrix);
};

}  // namespace ZorvikGL
