// The direct OpenGL renderer's surroundings of the lit scene: the shadow
// maps of the lights, the environment reflected and refracted, the outline
// and the projection it reports.
#include <algorithm>

#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"

namespace ZorvikGL {

// Each map whose light is in the list, with the light's place in it. The
// programs take a view point back into the world themselves, so the
// matrix each map's view is multiplied by is the identity.
void S3DOpenGLDirectlyRenderer::ApplyShadowMaps(ZGLOpenGLDefaultShader* program) {
  std::vector<S4DMatrix> matrices;
  std::vector<int32_t> lightIndices;
  std::vector<S3DShadowMapInfo> infos;
  std::vector<ZGLImageObject*> images;
  std::vector<ZGLImageObject*> subImages;
  // Only the lights of the three lists carry the index they were given;
  // the ambient terms after them carry none.
  const size_t lights = m_arrayVectorLights.size() + m_arrayPointLights.size() + m_arrayFogLights.size();
  for (const ShadowMapEntry& entry : m_arrayShadowMaps) {
    if (entry.pShadowDepth == nullptr) {
      continue;
    }
    const auto end = m_arrayLights.begin() + std::ptrdiff_t(std::min(lights, m_arrayLights.size()));
    const auto light = std::find_if(m_arrayLights.begin(), end, [&entry](const S3DLightEntry& candidate) {
      return candidate.nReserved2[0] == entry.idLight;
    });
    if (light == end) {
      continue;
    }
    matrices.push_back(S4DMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    lightIndices.push_back(int32_t(light - m_arrayLights.begin()));
    infos.push_back(entry.infShadowMap);
    images.push_back(entry.pShadowDepth);
    subImages.push_back(entry.pShadowSubImage);
  }
  program->SetShadowMaps(unsigned(images.size()), matrices.data(), lightIndices.data(), infos.data(),
                         images.data(), subImages.data());
}

// The main map as the global environment of surfaces asking for it (mode:
// its kind + 1), the refraction map as the viewport image with the global
// image as its depth. The programs turn a view direction back into the
// world themselves, so the environment's matrix is the stored inverse of
// the one given, without the camera.
void S3DOpenGLDirectlyRenderer::ApplyEnvironmentMapping() {
  ZGLOpenGLDefaultShader* program = m_pProgram;
  if (program == nullptr) {
    return;
  }
  program->m_pGlobalEnvironment = m_envmap.pImage;
  program->m_nGlobalEnvironmentMode = m_envmap.pImage != nullptr ? int32_t(m_envmap.typeMap & envMappingTypeMask) + 1 : 0;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) {
      program->m_matEnvironment[row][column] = m_envmap.matMap.At(row, column);
    }
  }
  const uint32_t refraction = m_envmapRefract.typeMap & envMappingTypeMask;
  program->m_pViewport = m_envmapRefract.pImage;
  program->m_nViewportMode = m_envmapRefract.pImage != nullptr ? int32_t(refraction) + 1 : 0;
  program->m_fpViewportParameter =
      refraction == envMappingViewport ? float(double(m_vScreen[2]) * m_zScale * 0.1) : 1.0f;
  program->m_pViewportDepth = m_pGlobalEnvImage;
  // The next material binds the environment afresh.
  program->ApplyMaterial(nullptr, false, 0, 0, 0, 0);
}

void S3DOpenGLDirectlyRenderer::ApplyOffsetBorder() {
  if (m_pProgram == nullptr) {
    return;
  }
  m_pProgram->m_rgbBorderColor = m_ctxset.opbBorder.rgbBorder;
  m_pProgram->m_fpBorderCoefficientA = m_ctxset.opbBorder.aThickness;
  m_pProgram->m_fpBorderCoefficientB = m_ctxset.opbBorder.bThickness;
}

void S3DOpenGLDirectlyRenderer::ApplySceneState() {
  ApplyCameraView();
  ApplyLightingState();
  ApplyEnvironmentMapping();
  ApplyOffsetBorder();
}

int S3DOpenGLDirectlyRenderer::SetShadowMap(int32_t idLight, ZGLImageObject* image, const ShadowMapInfo* info,
                                            ZGLImageObject* secondImage) {
  const int result = S3DRenderParameterContext::SetShadowMap(idLight, image, info, secondImage);
  if (m_b3DFrame) {
    ApplyLightingState();
  }
  return result;
}

void S3DOpenGLDirectlyRenderer::SetEnvironmentMappingImage(ZGLImageObject* image, uint32_t flags) {
  S3DRenderParameterContext::SetEnvironmentMappingImage(image, flags);
  if (m_b3DFrame) {
    ApplyEnvironmentMapping();
  }
}

void S3DOpenGLDirectlyRenderer::SetEnvironmentMappingMatrix(const S3DFloatMatrix& matrix) {
  S3DRenderParameterContext::SetEnvironmentMappingMatrix(matrix);
  if (m_b3DFrame) {
    ApplyEnvironmentMapping();
  }
}

void S3DOpenGLDirectlyRenderer::SetOffsetBorderColor(uint32_t rgb) {
  S3DRenderParameterContext::SetOffsetBorderColor(rgb);
  if (m_b3DFrame) {
    ApplyOffsetBorder();
  }
}

void S3DOpenGLDirectlyRenderer::SetOffsetBorderCoefficient(float a, float b) {
  S3DRenderParameterContext::SetOffsetBorderCoefficient(a, b);
  if (m_b3DFrame) {
    ApplyOffsetBorder();
  }
}

bool S3DOpenGLDirectlyRenderer::GetPerspectiveMatrix(float matrix[16]) {
  if (m_flagPersMatrix != 0 || !m_bProjected) {
    return S3DRenderParameterContext::GetPerspectiveMatrix(matrix);
  }
  std::copy_n(&m_matProjection.m11, 16, matrix);
  return true;
}

}  // namespace ZorvikGL
