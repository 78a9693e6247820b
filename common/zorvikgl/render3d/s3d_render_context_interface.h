// ZorvikGL::S3DRenderContextInterface: the abstract 3D render context: a 2D
// painter (ZGLPaintContextInterface, first base) that is also a 3D render
// buffer (S3DRenderBufferInterface, second base), with the scene-wide
// settings of a frame: projection screen, perspective, camera, parallax
// (stereo) views, z clipping, lights, shadow maps, fog, the ray-tracing
// parameter, environment maps, several targets, and the bracket
// Begin3DRenderer / End3DRenderer. Scenes, models, sprites and scripts draw
// through it only; renderers implement it.
//
// The camera (C, c) maps a world point w to view coordinates C·w − c (view
// direction +z, up −y); the current render-buffer transformation (M, t)
// places local points, so a local p is seen at C·(M·p + t) − c.
//
// Operations without a body of their own answer 1 (or null, 0, false,
// nothing), the result of an operation the context does not support.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"
#include "common/zorvikgl/zgl_paint_context_interface.h"

namespace SSystem {
class SSignalEvent;
}

namespace ZorvikGL {

class S3DRenderDevice;

// Stereo views: both eyes, the right eye, the left eye.
constexpr int s3dMonoview = -1;
constexpr int s3dRightView = 0;
constexpr int s3dLeftView = 1;

class ZORVIK_API S3DRenderContextInterface : public ZGLPaintContextInterface, public S3DRenderBufferInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DRenderContextInterface, ZGLPaintContextInterface, S3DRenderBufferInterface)

 public:
  using Light = S3DLightEntry;
  using ShadowMapInfo = S3DShadowMapInfo;
  // Stored and handed on, never read by the contexts of the engine.
  struct RayTracingParameter {
    int32_t nRayParam0;
    float fpRayParam1;
    float fpRayParam2;
    int32_t nRayParam3;
    int32_t nRayParam4;
  };
  // What a renderer can do: 32 words handed to scripts as they are; a word
  // a renderer does not set is 0.
  struct RenderingCapacity {
    uint64_t nFlags;           // the recording renderers set bits 0 and 1
    uint32_t nShading;         // 0x1 Gouraud, 0x2 Phong, 0x100 shadow maps
    uint32_t nReserved0;
    uint32_t nPrecision;       // 256 in the OpenGL renderers, 1 in the software one
    uint32_t nMaxTextureSize;
    uint32_t nTextureUnits;
    uint32_t nMaxLights;
    uint32_t nMaxShadowMaps;
    uint32_t nFeatures;        // 0x1 depth textures, 0x2 any size, 0x4 units, 0x8 programs, 0x100, 0x200
    uint32_t nReserved[22];
  };

  // The operations both bases have: one implementation serves the paint
  // side and the render-buffer side.
  int PushTransformation() override = 0;
  int PopTransformation() override = 0;
  int ResetTransformation() override = 0;
  int Flush() override = 0;

  // source's target image (flags 1), z-buffer (2) or both (0) copied to
  // (x, y) of this target.
  virtual int CopyBuffer(S3DRenderContextInterface* source, uint32_t flags, int32_t x, int32_t y,
                         const ZGLImageRect* sourceRect);
  virtual int AttachMultiTargetImages(ZGLImageObject* const* images, unsigned count);
  // The targets and their count (null and 0 here).
  virtual ZGLImageObject* const* GetMultiTargetImages(unsigned* count);
  // screen: the centre x, y and the screen distance z (0: orthographic).
  virtual int SetProjectionScreen(const float screen[3], double zScale, double pixelAspect);
  virtual int GetProjectionScreen(float screen[3], double* zScale, double* pixelAspect);
  // 16 floats row after row; false when the context has none.
  virtual bool GetPerspectiveMatrix(float matrix[16]);
  // view 0 or 1, or any other value for both.
  virtual void SetPerspectiveMatrix(int view, const float matrix[16], bool enable);
  virtual void EnablePerspectiveMatrix(bool enable);
  virtual void SetCamera(const S3DMatrix& matrix, const S3DVector& position);
  virtual void GetCamera(S3DMatrix* matrix, S3DVector* position);
  // Whether a sphere (local centre) may be seen: tested against the view
  // port's planes through the camera and the current transformation.
  virtual bool IsSphereIntoView(const S3DVector& centre, double radius);
  // The screen point (x, y) of a local point; false when it lies on or
  // behind the eye plane or further out than limit times its depth.
  virtual bool GetProjectedPosition(double out[2], const S3DVector& point, double limit);
  virtual void SetParallax(double xParallax, double zFocusRate, double xScreenDelta);
  virtual double GetParallax();  // 0
  virtual int SetZClipRange(double zMin, double zMax);
  virtual int SetLightEntries(const Light* lights, unsigned count);
  // A null image removes the light's shadow maps.
  virtual int SetShadowMap(int32_t idLight, ZGLImageObject* image, const ShadowMapInfo* info,
                           ZGLImageObject* secondImage);
  virtual void SetFog(uint32_t rgb, double zNear, double zFar);
  virtual void EnableFog(bool enable);
  virtual void SetRayTracingParameter(const RayTracingParameter& parameter);
  // flags: the kind, 0x100 the refraction map, 0x200 the global image.
  virtual void SetEnvironmentMappingImage(ZGLImageObject* image, uint32_t flags);
  virtual void SetEnvironmentMappingMatrix(const S3DFloatMatrix& matrix);
  virtual int GetRenderingCapacity(RenderingCapacity* capacity);
  // The parallax view drawn (s3dMonoview, s3dRightView, s3dLeftView).
  virtual int CurrentParallaxView();  // s3dMonoview
  virtual int SelectParallaxView(int view);
  virtual int SetRenderingBufferSize(unsigned count);
  virtual int Begin3DRenderer(uint64_t flags);
  // 0 or the renderer's Flush result.
  virtual int64_t End3DRenderer(uint64_t flags);
  // Flush (flags 1: Finish), then signal event when given: the low 32 bits
  // of the flush result.
  virtual int FlushAndSignal(uint32_t flags, SSystem::SSignalEvent* event);
  virtual int ReservedOperation(uint32_t a, uint32_t b);  // 0
  // function (parameter), run where the renderer does its device work
  // (here on the calling thread); its result.
  virtual int64_t CallRenderProc(int64_t (*function)(void* parameter), void* parameter);
  virtual S3DRenderDevice* GetRenderDevice(uint32_t a, uint32_t b);  // null
  // 0 accepted, 1 refused (here).
  virtual int SetRenderDevice(S3DRenderDevice* device, uint32_t a, uint32_t b);

  // SetCamera with the matrix S3DMatrix::SetLookAt builds for the target
  // p1 seen from the eye p2 (the view runs along p1 − p2) and the position
  // it returns.
  void SetCameraLookAt(const S3DVector& p1, const S3DVector& p2, const S3DVector& up);
  // Draws what follows in view coordinates: the render buffer's matrix
  // transformation becomes the camera's inverse, with effect and
  // transparency.
  void SetInverseCameraTransformation(const ZGLColorEffect* effect, unsigned transparency);
};
static_assert(sizeof(S3DRenderContextInterface::RenderingCapacity) == 128, "scripts read the capacity as 128 bytes");

}  // namespace ZorvikGL
