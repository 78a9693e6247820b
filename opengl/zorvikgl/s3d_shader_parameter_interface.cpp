// The effect parameter interfaces: their records, the Gaussian weights and
// the compute dispatch carried to the GL thread.
#include "opengl/zorvikgl/s3d_shader_parameter_interface.h"

#include <cmath>

#include "common/system/s_procedure.h"
#include "opengl/zorvikgl/s3d_render_device.h"

namespace ZorvikGL {

// Computes Gaussian weights for the blur and shadow map filters and carries a compute dispatch
// from any caller to the device's GL thread. A compute effect's Execute snapshots its uniforms and
// group counts under the parameter lock, then passes them to ExecuteRequest, which posts an
// ExecuterProc and waits for Dispatch to run. The request, the uniform map and the procedure all
// live on the caller's stack, so the posting has to be synchronous.
VKL_IMPLEMENT_INTERFACE_CLASS(S3DShaderParameterInterface, "ZorvikGL::S3DShaderParameterInterface")
VKL_IMPLEMENT_INTERFACE_CLASS(S3DComputeShaderParameterInterface, "ZorvikGL::S3DComputeShaderParameterInterface")
VKL_IMPLEMENT_INTERFACE_CLASS(S3DDrawWithDepthShaderInterface, "ZorvikGL::S3DDrawWithDepthShaderInterface")
VKL_IMPLEMENT_INTERFACE_CLASS(S3DGaussianBlurShaderInterface, "ZorvikGL::S3DGaussianBlurShaderInterface")
VKL_IMPLEMENT_INTERFACE_CLASS(S3DGaussianRadialBlurShaderInterface, "ZorvikGL::S3DGaussianRadialBlurShaderInterface")
VKL_IMPLEMENT_INTERFACE_CLASS(S3DDepthBlenderShaderInterface, "ZorvikGL::S3DDepthBlenderShaderInterface")
VKL_IMPLEMENT_INTERFACE_CLASS(S3DDelayLightShaderInterface, "ZorvikGL::S3DDelayLightShaderInterface")
VKL_IMPLEMENT_INTERFACE_CLASS(S3DSSGISamplerInterface, "ZorvikGL::S3DSSGISamplerInterface")
VKL_IMPLEMENT_INTERFACE_CLASS(S3DSSGIComposerInterface, "ZorvikGL::S3DSSGIComposerInterface")
VKL_IMPLEMENT_INTERFACE_CLASS(S3DSimpleWaterShaderInterface, "ZorvikGL::S3DSimpleWaterShaderInterface")
VKL_IMPLEMENT_INTERFACE_CLASS(S3DShadowmapDepthFilter5x5Interface, "ZorvikGL::S3DShadowmapDepthFilter5x5Interface")
VKL_IMPLEMENT_INTERFACE_CLASS(S3DComputeShaderInterface, "ZorvikGL::S3DComputeShaderInterface")

// One dispatch, run on the GL thread while its caller waits.
class S3DComputeShaderInterface::ExecuterProc : public SSystem::SProcedure {
  VKL_DECLARE_INTERFACE_CLASS(ExecuterProc, SSystem::SProcedure)

 public:
  // The request is copied, but its uniform map is only pointed to and must outlive Run.
  ExecuterProc(S3DComputeShaderInterface* shader, S3DRenderDevice* device, const DispatchRequest& request)
      : m_pShader(shader), m_pDevice(device), m_request(request) {}
  void Run() override { m_nResult = m_pShader->Dispatch(m_pDevice, m_request); }

  // Starts as a failure, so a procedure that never ran does not report success.
  int m_nResult = 1;

 private:
  S3DComputeShaderInterface* m_pShader;
  S3DRenderDevice* m_pDevice;
  DispatchRequest m_request;
};
VKL_IMPLEMENT_INTERFACE_CLASS(S3DComputeShaderInterface::ExecuterProc,
                              "ZorvikGL::S3DComputeShaderInterface::ExecuterProc")

void S3DGaussianBlurShaderInterface::ComputeGaussianWeights(double radius, double total, float (&weights)[9]) {
  const float r = float(radius);
  const float r2 = r * r;
  for (int i = 0; i < 9; ++i) {
    // Samples lie at the odd distances 1, 3, 5 up to 17, each weighted exp(-d²/(2r²)). For radius
    // 1 and total 1 the raw values 0.6065 and 0.0111 become about 0.9646 and 0.0177 after scaling.
    const float d = float(2 * i + 1);
    weights[i] = float(std::exp(-0.5 * double(d * d) / double(r2)));
  }
  float tail = 0.0f;
  for (int i = 1; i < 9; ++i) {
    tail += weights[i];
  }
  const float sum = weights[0] + 2.0f * tail;
  // At radius 0 the exponent is minus infinity and every weight is 0, so dividing by the sum must
  // be avoided; the total plays no part in this case.
  if (!(sum > 0.0f)) {
    // Radius 0 or one so small that every weight underflows.
    weights[0] = 1.0f;
    return;
  }
  const float scale = float(total / double(sum));
  for (float& weight : weights) {
    weight *= scale;
  }
}

void S3DShadowmapDepthFilter5x5Interface::ComputeKernel(float radius, float (&kernel)[25]) {
  const double s = double(radius * radius);
  float w[3];
  for (int i = 0; i < 3; ++i) {
    const double d = double(2 * i + 1);
    w[i] = float(std::exp(-d * d * 0.5 / s));
  }
  const float sum = w[0] + 2.0f * (w[1] + w[2]);
  if (sum > 0.0f) {
    for (float& weight : w) {
      weight /= sum;
    }
  } else {
    // Radius 0 ends here, and the products below then give 1 at kernel[12], the centre, and 0
    // elsewhere.
    w[0] = 1.0f;
    w[1] = w[2] = 0.0f;
  }
  float total = 0.0f;
  for (int j = -2; j <= 2; ++j) {
    const float g = w[std::abs(j)];
    // The kernel is separable: each entry is the row's weight times the column's, mirrored about
    // the centre. For radius 1 the centre is about 0.9646² = 0.93.
    const float row[5] = {g * w[2], g * w[1], g * w[0], g * w[1], g * w[2]};
    for (int i = 0; i < 5; ++i) {
      kernel[(j + 2) * 5 + i] = row[i];
      total += row[i];
    }
  }
  // The one-dimensional weights are already normalised; this second scaling takes out the rounding
  // left by the 25 products.
  const float scale = 1.0f / total;
  for (float& value : kernel) {
    value *= scale;
  }
}

void S3DShadowmapDepthFilter5x5Interface::ComputeWeights(float radius) {
  float kernel[25];
  ComputeKernel(radius, kernel);
  // The array ends with this call, so an implementation of SetKernel has to copy the 25 values.
  SetKernel(kernel);
}

int S3DComputeShaderParameterInterface::Execute(S3DRenderDevice* device, uint32_t barrierFlags) {
  // The cast goes through void*, so the run-time class passed in must be exactly the type of the
  // static_cast.
  auto* compute = static_cast<S3DComputeShaderInterface*>(DynamicCast(&S3DComputeShaderInterface::m_RuntimeClass));
  if (compute == nullptr) {
    return 1;
  }
  S3DCustomShader::UniformMap map;
  S3DComputeShaderInterface::DispatchRequest request{0, 0, 0, &map, barrierFlags};
  {
    // Uniforms and group counts are taken under one lock so that they belong to the same settings.
    // The lock is released before the wait below; holding it could block a GL thread that needs
    // it.
    SSystem::SCriticalSection::Scope scope(m_lockParameters);
    StoreUniforms(&map);
    GetDispatchSize(request.groupsX, request.groupsY, request.groupsZ);
  }
  const int result = compute->ExecuteRequest(device, request);
  map.RemoveAll();
  return result;
}

int S3DComputeShaderInterface::Execute(S3DRenderDevice* device, uint32_t x, uint32_t y, uint32_t z,
                                       S3DCustomShader::UniformMap* map, uint32_t barrierFlags) {
  return ExecuteRequest(device, DispatchRequest{x, y, z, map, barrierFlags});
}

int S3DComputeShaderInterface::ExecuteRequest(S3DRenderDevice* device, const DispatchRequest& request) {
  if (device == nullptr) {
    return 1;
  }
  ExecuterProc procedure(this, device, request);
  const int posted = device->PostProcedure(&procedure, procedureSync);
  // A posting failure takes precedence, since Dispatch then has no result to give. The value 1 can
  // also come from Dispatch itself after a GL error.
  return posted != 0 ? posted : procedure.m_nResult;
}

}  // namespace ZorvikGL
