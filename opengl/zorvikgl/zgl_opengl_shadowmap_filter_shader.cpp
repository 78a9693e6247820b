// The shadow-map 5 × 5 depth filter: a compute shader over a layered (or
// multi-frame) depth image, with its parameters and the dispatch on the GL thread.
#include <algorithm>

#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "linux/platform/pf_gl.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_effect_shaders.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_error.h"

namespace ZorvikGL {

namespace {

enum : int { sfOutput, sfInput, sfKernel, sfWidth, sfHeight, sfLayers };

}  // namespace

S3DOpenGLShadowmapDepthFilter5x5Shader::S3DOpenGLShadowmapDepthFilter5x5Shader(ZGLOpenGLContext* context)
    : ZGLOpenGLComputeShader(context) {
  // The work-group size its source declares, known before it is built so
  // that the dispatch size is right from the start.
  const uint32_t localSize[3] = {16, 16, 1};
  SetComputeLocalSize(localSize);
  float kernel[25];
  std::fill(std::begin(kernel), std::end(kernel), 0.04f);
  const int32_t zero = 0;
  m_parameters.Define(sfOutput, u"u_imageOutput", uniformImageWrite, 1, nullptr);
  m_parameters.Define(sfInput, u"u_imageInput", uniformSampler, 1, nullptr);
  m_parameters.Define(sfKernel, u"u_filterKernel", uniformFloat, 25, kernel);
  // Stored only with an input image (see StoreUniforms).
  m_parameters.Define(sfWidth, u"u_nImageWidth", uniformInt, 1, &zero, false);
  m_parameters.Define(sfHeight, u"u_nImageHeight", uniformInt, 1, &zero, false);
  m_parameters.Define(sfLayers, u"u_nImageLayers", uniformInt, 1, &zero, false);
}

void S3DOpenGLShadowmapDepthFilter5x5Shader::ImageExtent(ZGLImageObject* image, int32_t& width, int32_t& height,
                                                         int32_t& layers) {
  width = height = 0;
  layers = 1;
  ZGLImageInfo info{};
  if (image == nullptr || image->GetImageInfo(&info) != 0) {
    return;
  }
  width = info.width;
  height = info.height;
  // The layers are counted on the root of a layer's view.
  const ZGLImageBuffer* buffer = image->GetImageBuffer();
  if (buffer != nullptr && buffer->pParent != nullptr) {
    buffer = buffer->pParent;
  }
  if (buffer != nullptr && buffer->nLayerCount > 1) {
    layers = buffer->nLayerCount;
    width = buffer->nLayerWidth > 0 ? buffer->nLayerWidth : width;
    height = buffer->nLayerHeight > 0 ? buffer->nLayerHeight : height / layers;
    return;
  }
  // Otherwise each frame of the image is a layer.
  layers = int32_t(std::max(1u, image->GetFrameCount()));
}

void S3DOpenGLShadowmapDepthFilter5x5Shader::DeclareUniforms() {
  m_parameters.Declare(this);
  ComputeWeights(3.0f);
}

void S3DOpenGLShadowmapDepthFilter5x5Shader::StoreUniforms(S3DCustomShader::UniformMap* map) {
  if (map == nullptr) {
    return;
  }
  m_parameters.Store(map);
  if (m_pInput != nullptr) {
    m_parameters.StoreOne(map, sfWidth);
    m_parameters.StoreOne(map, sfHeight);
    m_parameters.StoreOne(map, sfLayers);
  }
}

void S3DOpenGLShadowmapDepthFilter5x5Shader::GetDispatchSize(uint32_t& x, uint32_t& y, uint32_t& z) {
  x = y = z = 0;
  if (m_pOutput == nullptr) {
    return;
  }
  int32_t width = 0;
  int32_t height = 0;
  int32_t layers = 1;
  ImageExtent(m_pOutput, width, height, layers);
  uint32_t lx = 1;
  uint32_t ly = 1;
  uint32_t lz = 1;
  GetLocalSize(lx, ly, lz);
  x = (uint32_t(std::max(width, 0)) + lx - 1) / lx;
  y = (uint32_t(std::max(height, 0)) + ly - 1) / ly;
  z = uint32_t(std::max(layers, 1));
}

int S3DOpenGLShadowmapDepthFilter5x5Shader::SetInputImage(ZGLImageObject* image) {
  m_pInput = image;
  const int result = m_parameters.Set(this, sfInput, &image);
  if (image == nullptr) {
    return result;
  }
  int32_t width = 0;
  int32_t height = 0;
  int32_t layers = 1;
  ImageExtent(image, width, height, layers);
  m_parameters.Set(this, sfWidth, &width);
  m_parameters.Set(this, sfHeight, &height);
  return m_parameters.Set(this, sfLayers, &layers);
}

int S3DOpenGLShadowmapDepthFilter5x5Shader::SetOutputImage(ZGLImageObject* image) {
  m_pOutput = image;
  return m_parameters.Set(this, sfOutput, &image);
}

int S3DOpenGLShadowmapDepthFilter5x5Shader::SetKernel(const float* kernel) {
  return m_parameters.Set(this, sfKernel, kernel);
}

}  // namespace ZorvikGL
