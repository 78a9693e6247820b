// ZorvikGL::S3DRenderContextInterface: the answers of a context that
// supports nothing, the visibility and projection computed from the
// getters, and the camera helpers.
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"

#include <cmath>

#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/zgl_color_effect.h"

namespace ZorvikGL {

// Gives the 3D render context its default behaviour. Most operations do nothing but report that
// they are unsupported, so a renderer overrides just the ones it can perform. The sphere test and
// the point projection work for a renderer that overrides the getters: both take a fresh snapshot
// of view port, projection screen, camera and current transformation, then compute in view
// coordinates. The two camera helpers likewise go through the virtual camera and matrix calls and
// keep no state of their own.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DRenderContextInterface, "ZorvikGL::S3DRenderContextInterface",
                            ZGLPaintContextInterface)

namespace {

// What IsSphereIntoView and GetProjectedPosition read through the getters.
struct ContextProjection {
  // These starting values matter because the getter results are ignored: the base
  // GetProjectionScreen and GetCamera write nothing, so a context without them is seen through an
  // identity camera, orthographically, with scale and aspect 1.
  ZGLImageRect view = {0, 0, 0, 0};
  float screen[3] = {0, 0, 0};
  double zScale = 1.0;
  double aspect = 1.0;
  S3DMatrix camera{1, 0, 0, 0, 1, 0, 0, 0, 1};
  S3DVector cameraPosition{0, 0, 0};
  S3DMatrix matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
  S3DVector translation{0, 0, 0};

  // Effect and transparency are passed as null, so an override of GetMatrixTransformation has to
  // accept null for outputs the caller does not want.
  explicit ContextProjection(S3DRenderContextInterface& context) {
    context.GetViewPort(&view);
    context.GetProjectionScreen(screen, &zScale, &aspect);
    context.GetCamera(&camera, &cameraPosition);
    context.GetMatrixTransformation(&matrix, &translation, nullptr, nullptr);
  }
  // v = C·(M·p + t) − c.
  S3DVector ToView(const S3DVector& p) const {
    // The camera position is subtracted after the camera matrix is applied, so it is measured
    // along the view axes, not the world axes. With both matrices identity, p (1, 2, 3), t (10, 0,
    // 0) and c (1, 0, -5) give (10, 2, 8).
    S3DVector placed, seen;
    matrix.TransformVector(placed, p).Add(placed, translation);
    camera.TransformVector(seen, placed).Subtract(seen, cameraPosition);
    return seen;
  }
};

// [a0, a1] and [b0, b1] meet (touching counts).
bool ContextRangesMeet(double a0, double a1, double b0, double b1) { return a0 <= b1 && b0 <= a1; }

}  // namespace

int S3DRenderContextInterface::CopyBuffer(S3DRenderContextInterface*, uint32_t, int32_t, int32_t,
                                          const ZGLImageRect*) {
  return 1;
}

int S3DRenderContextInterface::AttachMultiTargetImages(ZGLImageObject* const*, unsigned) { return 1; }

ZGLImageObject* const* S3DRenderContextInterface::GetMultiTargetImages(unsigned* count) {
  // The count is cleared as well, so a caller looping over it never touches the null array.
  if (count != nullptr) {
    *count = 0;
  }
  return nullptr;
}

int S3DRenderContextInterface::SetProjectionScreen(const float[3], double, double) { return 1; }

int S3DRenderContextInterface::GetProjectionScreen(float[3], double*, double*) { return 1; }

bool S3DRenderContextInterface::GetPerspectiveMatrix(float[16]) { return false; }

void S3DRenderContextInterface::SetPerspectiveMatrix(int, const float[16], bool) {}

void S3DRenderContextInterface::EnablePerspectiveMatrix(bool) {}

void S3DRenderContextInterface::SetCamera(const S3DMatrix&, const S3DVector&) {}

// Leaves both outputs untouched, so callers set an identity camera before asking.
void S3DRenderContextInterface::GetCamera(S3DMatrix*, S3DVector*) {}

bool S3DRenderContextInterface::IsSphereIntoView(const S3DVector& centre, double radius) {
  const ContextProjection p(*this);
  const S3DVector v = p.ToView(centre);
  const double sx = p.screen[0], sy = p.screen[1], sz = p.screen[2];
  const double x0 = p.view.x, y0 = p.view.y, w = p.view.w, h = p.view.h;
  if (sz == 0.0) {
    // Without perspective, depth plays no part and the radius becomes a half extent on screen.
    // With scale 2, aspect 1, centre x 320, v.x 10 and radius 3, the sphere covers 334 to 346.
    const double r = radius * p.zScale;
    const double x = v.x * p.zScale / p.aspect + sx, y = v.y * p.zScale + sy;
    return ContextRangesMeet(x - r / p.aspect, x + r / p.aspect, x0, x0 + w) &&
           ContextRangesMeet(y - r, y + r, y0, y0 + h);
  }
  const double d = sz * p.zScale, a = p.aspect;
  // Outward normals of planes through the eye: behind the eye, then top, bottom, left and right of
  // the view port. They are the projection inequalities multiplied by depth. With d 400, aspect 1,
  // sx 320 and x0 0 the left one is (-400, 0, -320); the point (-100, 0, 100) gives 8000, outside,
  // and indeed projects to x -80.
  S3DVector normals[5] = {{0, 0, -1},
                          {0, -d, y0 - sy},
                          {0, d, -(y0 + h - sy)},
                          {-d, 0, (x0 - sx) * a},
                          {d, 0, -(x0 + w - sx) * a}};
  // The radius is in local units but the plane distances are in view units, so the offset is taken
  // back through the inverse of camera times matrix. If the matrix scales by 2, a distance of 6
  // becomes 3, which a radius of 4 still reaches.
  S3DMatrix toLocal, cameraLocal;
  p.camera.Multiply(cameraLocal, p.matrix);
  toLocal.Inverse(cameraLocal);
  for (S3DVector& n : normals) {
    n.Normalize();
    const double s = n.DotProduct(v);
    if (s > 0.0) {
      S3DVector outside, local;
      n.Multiply(s, outside);
      if (radius < toLocal.TransformVector(local, outside).Length()) {
        return false;
      }
    }
  }
  // Each plane is tested alone, so a sphere near a corner can pass without being visible; true
  // means only that no single plane excludes it.
  return true;
}

bool S3DRenderContextInterface::GetProjectedPosition(double out[2], const S3DVector& point, double limit) {
  const ContextProjection p(*this);
  const S3DVector v = p.ToView(point);
  const double sz = p.screen[2];
  double k = p.zScale;
  if (sz != 0.0) {
    // Tested before the division below, and written so that a NaN depth also fails. The limit
    // applies to the offset before zScale and aspect; on failure out is not written.
    if (!(v.z > 0.0) || std::fabs(sz * v.x) > v.z * limit || std::fabs(sz * v.y) > v.z * limit) {
      return false;
    }
    // With sz 400, scale and aspect 1, centre (320, 240) and v (50, 25, 200), k is 2 and the
    // result is (420, 290).
    k = sz / v.z * p.zScale;
  }
  out[0] = v.x * k / p.aspect + p.screen[0];
  out[1] = v.y * k + p.screen[1];
  return true;
}

void S3DRenderContextInterface::SetParallax(double, double, double) {}

double S3DRenderContextInterface::GetParallax() { return 0.0; }

int S3DRenderContextInterface::SetZClipRange(double, double) { return 1; }

int S3DRenderContextInterface::SetLightEntries(const Light*, unsigned) { return 1; }

int S3DRenderContextInterface::SetShadowMap(int32_t, ZGLImageObject*, const ShadowMapInfo*, ZGLImageObject*) {
  return 1;
}

void S3DRenderContextInterface::SetFog(uint32_t, double, double) {}

void S3DRenderContextInterface::EnableFog(bool) {}

void S3DRenderContextInterface::SetRayTracingParameter(const RayTracingParameter&) {}

void S3DRenderContextInterface::SetEnvironmentMappingImage(ZGLImageObject*, uint32_t) {}

void S3DRenderContextInterface::SetEnvironmentMappingMatrix(const S3DFloatMatrix&) {}

int S3DRenderContextInterface::GetRenderingCapacity(RenderingCapacity*) { return 1; }

int S3DRenderContextInterface::CurrentParallaxView() { return s3dMonoview; }

int S3DRenderContextInterface::SelectParallaxView(int) { return 1; }

int S3DRenderContextInterface::SetRenderingBufferSize(unsigned) { return 1; }

int S3DRenderContextInterface::Begin3DRenderer(uint64_t) { return 1; }

int64_t S3DRenderContextInterface::End3DRenderer(uint64_t) { return 1; }

int S3DRenderContextInterface::FlushAndSignal(uint32_t, SSystem::SSignalEvent*) { return 1; }

int S3DRenderContextInterface::ReservedOperation(uint32_t, uint32_t) { return 0; }

int64_t S3DRenderContextInterface::CallRenderProc(int64_t (*function)(void* parameter), void* parameter) {
  // A null function yields 1, which cannot be told from a function that itself returns 1.
  return function != nullptr ? function(parameter) : 1;
}

S3DRenderDevice* S3DRenderContextInterface::GetRenderDevice(uint32_t, uint32_t) { return nullptr; }

int S3DRenderContextInterface::SetRenderDevice(S3DRenderDevice*, uint32_t, uint32_t) { return 1; }

void S3DRenderContextInterface::SetCameraLookAt(const S3DVector& p1, const S3DVector& p2, const S3DVector& up) {
  S3DMatrix matrix;
  S3DVector position;
  matrix.SetLookAt(position, p1, p2, up);
  SetCamera(matrix, position);
}

void S3DRenderContextInterface::SetInverseCameraTransformation(const ZGLColorEffect* effect, unsigned transparency) {
  S3DMatrix camera{1, 0, 0, 0, 1, 0, 0, 0, 1};
  S3DVector position{0, 0, 0};
  GetCamera(&camera, &position);
  // Solving C·(M·p + t) − c = p gives M = C⁻¹ and t = C⁻¹·c. The camera is read once, so this has
  // to be called again after the camera changes.
  S3DMatrix inverse;
  inverse.Inverse(camera);
  S3DVector translation;
  inverse.TransformVector(translation, position);
  SetMatrixTransformation(inverse, translation, effect, transparency);
}

}  // namespace ZorvikGL
