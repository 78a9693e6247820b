// The parameter interfaces of the render device's effect shaders. A caller
// asks the device for an effect by name, casts it with DynamicCast to the
// effect's interface, sets its parameters and draws with the shader
// selected, or, for a compute effect, has the interface dispatch it on the
// GL thread. Each interface keeps the current value of every parameter,
// converted to the form of its uniform, and replays them by name
// (StoreUniforms, StoreUniformsTo), so values set before the program
// declared its uniforms still reach a draw.
#pragma once

#include <cstdint>

#include "common/system/s_critical_section.h"
#include "common/system/vkl_object.h"
#include "opengl/zorvikgl/s3d_custom_shader.h"

namespace ZorvikGL {

class S3DRenderContextInterface;
class S3DRenderDevice;
class ZGLImageObject;
struct S3DLightEntry;

class ZORVIK_API S3DShaderParameterInterface {
  VKL_DECLARE_INTERFACE_CLASS(S3DShaderParameterInterface)

 public:
  S3DShaderParameterInterface() = default;
  virtual ~S3DShaderParameterInterface() = default;
  S3DShaderParameterInterface(const S3DShaderParameterInterface&) = delete;
  S3DShaderParameterInterface& operator=(const S3DShaderParameterInterface&) = delete;
  // The implementing object's run-time class operations.
  virtual const VKLRuntimeClass* GetRuntimeClass() const = 0;
  virtual bool IsKindOf(const VKLRuntimeClass* pClass) const = 0;
  virtual void* DynamicCast(const VKLRuntimeClass* pClass) = 0;

  // Writes every current parameter into map, in the interface's order.
  virtual void StoreUniforms(S3DCustomShader::UniformMap* map) = 0;
  // Writes the same sequence into the custom program context has attached
  // (its SetCustomShaderUniform, which a buffered context records).
  virtual void StoreUniformsTo(S3DRenderContextInterface* context) = 0;
  // Held by a caller whose settings and store must reach one draw together
  // (the program is shared by everything drawing on the device).
  SSystem::SCriticalSection& GetParameterLock() { return m_lockParameters; }

 protected:
  SSystem::SCriticalSection m_lockParameters;
};

class ZORVIK_API S3DComputeShaderParameterInterface : public S3DShaderParameterInterface {
  VKL_DECLARE_INTERFACE_CLASS(S3DComputeShaderParameterInterface, S3DShaderParameterInterface)

 public:
  virtual void GetDispatchSize(uint32_t& x, uint32_t& y, uint32_t& z) = 0;
  // Dispatches the effect with a snapshot of its parameters and the
  // barrier flags: 1 when this object is no compute shader, else
  // S3DComputeShaderInterface::ExecuteRequest's result.
  virtual int Execute(S3DRenderDevice* device, uint32_t barrierFlags);
};

class ZORVIK_API S3DDrawWithDepthShaderInterface : public S3DShaderParameterInterface {
  VKL_DECLARE_INTERFACE_CLASS(S3DDrawWithDepthShaderInterface, S3DShaderParameterInterface)

 public:
  virtual int SetDepthImage(ZGLImageObject* image) = 0;
  virtual int SetSamplePerspective(const float* matrix) = 0;
};

class ZORVIK_API S3DGaussianBlurShaderInterface : public S3DShaderParameterInterface {
  VKL_DECLARE_INTERFACE_CLASS(S3DGaussianBlurShaderInterface, S3DShaderParameterInterface)

 public:
  virtual int SetBlurRadius(double radius) = 0;
  virtual int SetSamplingDirection(double x, double y) = 0;
  virtual int SetWeightTotal(double total) = 0;

  // The nine weights of radius and total: the centre once and the others
  // twice sum to total (a radius whose weights all underflow gives w[0] = 1).
  static void ComputeGaussianWeights(double radius, double total, float (&weights)[9]);
};

class ZORVIK_API S3DGaussianRadialBlurShaderInterface : public S3DShaderParameterInterface {
  VKL_DECLARE_INTERFACE_CLASS(S3DGaussianRadialBlurShaderInterface, S3DShaderParameterInterface)

 public:
  virtual int SetBlurRadius(double radius) = 0;
  virtual int SetRadialCenter(double x, double y) = 0;
  virtual int SetWeightTotal(double total) = 0;
  virtual int SetSamplingUnit(double unit) = 0;
  virtual int SetBlurScale(double scale, double power) = 0;
};

class ZORVIK_API S3DDepthBlenderShaderInterface : public S3DShaderParameterInterface {
  VKL_DECLARE_INTERFACE_CLASS(S3DDepthBlenderShaderInterface, S3DShaderParameterInterface)

 public:
  virtual int SetDepthImage(ZGLImageObject* image) = 0;
  virtual int SetFocusDepth(double depth) = 0;
  virtual int SetFocusRange(double nearRange, double farRange) = 0;
  virtual int SetPerspectiveDepth(double m22, double m23) = 0;
};

class ZORVIK_API S3DDelayLightShaderInterface : public S3DShaderParameterInterface {
  VKL_DECLARE_INTERFACE_CLASS(S3DDelayLightShaderInterface, S3DShaderParameterInterface)

 public:
  virtual int SetLight(const S3DLightEntry& light) = 0;
  virtual int SetReflectance(float diffusion, float specular) = 0;
  virtual int SetAirScattering(float scattering, float unit) = 0;
  virtual int SetSamplePerspective(const float* matrix) = 0;
  virtual int SetSourceImages(ZGLImageObject* const* images, unsigned count, ZGLImageObject* depth) = 0;
};

class ZORVIK_API S3DSSGISamplerInterface : public S3DShaderParameterInterface {
  VKL_DECLARE_INTERFACE_CLASS(S3DSSGISamplerInterface, S3DShaderParameterInterface)

 public:
  virtual int SetReach(float reach, float reachByZ) = 0;
  virtual int SetAOSamplingCount(int count) = 0;
  virtual int SetGISamplingCount(int count) = 0;
  virtual int SetDiffusionLuminousness(float luminousness) = 0;
  virtual int SetSamplePerspective(const float* matrix) = 0;
  virtual int SetSourceImages(ZGLImageObject* const* images, unsigned count, ZGLImageObject* depth) = 0;
  virtual int Enable3WayMapping(bool with) = 0;
  virtual int Set3WayPerspective(const float* matrix) = 0;
  virtual int Set3WayImages(ZGLImageObject* const* images, unsigned count, ZGLImageObject* depth) = 0;
};

class ZORVIK_API S3DSSGIComposerInterface : public S3DShaderParameterInterface {
  VKL_DECLARE_INTERFACE_CLASS(S3DSSGIComposerInterface, S3DShaderParameterInterface)

 public:
  virtual int SetSamplingScale(float x, float y) = 0;
  virtual int SetBlend(float ao, float gi) = 0;
  virtual int SetAOShadeColor(const uint32_t* rgb) = 0;
  virtual int SetSourceImages(ZGLImageObject* const* images, unsigned count) = 0;
};

class ZORVIK_API S3DSimpleWaterShaderInterface : public S3DShaderParameterInterface {
  VKL_DECLARE_INTERFACE_CLASS(S3DSimpleWaterShaderInterface, S3DShaderParameterInterface)

 public:
  struct Wave {
    float amplitude;
    float frequency;
    float time;
    float directionX;
    float directionY;
  };
  struct WaveParameters {
    Wave main[4];
    Wave bump[4];
    float axisX[3];
    float axisY[3];
    float amplitude;
    float normalAmplitude;
    float cascadeFarZ;
    float cascadePhase1;
    float cascadeAmplitude1;
  };

  virtual int SetWaves(const WaveParameters& parameters) = 0;
  virtual int SetWaveTime(const float* times, const float* bumpTimes) = 0;
};

class ZORVIK_API S3DShadowmapDepthFilter5x5Interface : public S3DComputeShaderParameterInterface {
  VKL_DECLARE_INTERFACE_CLASS(S3DShadowmapDepthFilter5x5Interface, S3DComputeShaderParameterInterface)

 public:
  virtual int SetInputImage(ZGLImageObject* image) = 0;
  virtual int SetOutputImage(ZGLImageObject* image) = 0;
  virtual int SetKernel(const float* kernel) = 0;
  // The 5 × 5 Gaussian kernel of radius (summing to 1; radius 0 gives the
  // identity), passed to SetKernel.
  void ComputeWeights(float radius);
  static void ComputeKernel(float radius, float (&kernel)[25]);
};

// What a compute shader is dispatched with.
class ZORVIK_API S3DComputeShaderInterface {
  VKL_DECLARE_INTERFACE_CLASS(S3DComputeShaderInterface)

 public:
  // Barrier flags.
  enum : uint32_t {
    barrierImageAccess = 0x1,
    barrierVertexAttribArray = 0x2,
    barrierElementArray = 0x4,
    barrierUniform = 0x8,
    barrierTextureFetch = 0x10,
  };
  struct DispatchRequest {
    uint32_t groupsX;
    uint32_t groupsY;
    uint32_t groupsZ;
    S3DCustomShader::UniformMap* uniforms;  // or null
    uint32_t barrierFlags;
  };
  class ExecuterProc;

  virtual ~S3DComputeShaderInterface() = default;
  virtual void GetLocalSize(uint32_t& x, uint32_t& y, uint32_t& z) = 0;
  // On the thread that has the device's GL context: 0, 1 after a GL error,
  // -1 without compute entry points.
  virtual int Dispatch(S3DRenderDevice* device, const DispatchRequest& request) = 0;
  virtual int Execute(S3DRenderDevice* device, uint32_t x, uint32_t y, uint32_t z, S3DCustomShader::UniformMap* map,
                      uint32_t barrierFlags);
  // Dispatches on the device's GL thread and waits: the posting failure,
  // else Dispatch's result.
  virtual int ExecuteRequest(S3DRenderDevice* device, const DispatchRequest& request);
};

}  // namespace ZorvikGL
