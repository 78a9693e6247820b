// ZorvikGL::ZGLOpenGLRenderingContext: the fixed-function path of the 3D
// renderers for contexts (or content) without shaders: client-side vertex
// arrays drawn with GL lights, fog, GL materials, one 2D texture and
// blending. The owning renderer sets the lighting and smoothing switches
// and the effect colour, sets lights and fog once a frame, draws primitive
// lists and resets the state when it leaves this path.
//
// Everything runs on the thread that has the renderer's GL context
// current; the caches hold plain pointers the renderer keeps alive.
#pragma once

#include <cstdint>
#include <vector>

#include "common/system/s_array.h"
#include "common/system/zorvik_api.h"
#include "common/zorvikgl/render3d/s3d_rendering_shader.h"
#include "opengl/zorvikgl/zgl_opengl_texture_buffer.h"

namespace ZorvikGL {

class ZGLOpenGLContext;
class ZGLImageObject;
class S3DMaterial;
struct S3DLightEntry;
struct S3DSurfaceAttribute;
struct S3DVertexPosition;
struct S3DVertexColorPair;
struct S2DVector;
struct ZGLPixelPair;

class ZORVIK_API ZGLOpenGLRenderingContext {
 public:
  ZGLOpenGLRenderingContext() = default;
  virtual ~ZGLOpenGLRenderingContext() = default;
  ZGLOpenGLRenderingContext(const ZGLOpenGLRenderingContext&) = delete;
  ZGLOpenGLRenderingContext& operator=(const ZGLOpenGLRenderingContext&) = delete;

  // The effect colours (null: none) and the transparency (0 opaque, 256
  // and more invisible).
  void SetEffectColor(const ZGLPixelPair* effect, uint32_t transparency);
  // Up to eight GL lights from the entries, plus one for the ambient sum.
  void SetLights(const S3DLightEntry* entries, unsigned count);
  // Linear fog between start and end in colour 0x00RRGGBB (GL_FOG itself is
  // the caller's).
  void SetFog(double start, double end, uint32_t color);
  // One primitive list (kinds of the render buffer) with material's front
  // side, then its back side when it has one. 0.
  virtual int DrawPrimitives(const S3DMaterial* material, const void* unused, int32_t kind, uint32_t indexCount,
                             uint32_t vertexCount, const S3DVertexPosition* positions,
                             const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                             const S3DVertexColorPair* colors, const uint32_t* indices);
  // The same with colour pairs in levels, fractions kept (what the CPU
  // lighting computes before it rounds to bytes).
  int DrawExactPrimitives(const S3DMaterial* material, int32_t kind, uint32_t indexCount, uint32_t vertexCount,
                          const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                          const S2DVector* textureCoordinates, const S3DRenderingShader::ExactColorPair* colors,
                          const uint32_t* indices);
  // Lighting, fog, texturing and depth off; the caches forgotten.
  void ResetRenderState();

  // 0 applied or unchanged, 3 no back side to draw.
  int ApplyMaterial(ZGLOpenGLContext* context, const S3DMaterial* material, bool back);
  ZGLOpenGLTextureBuffer::GLResource* BindTexture(ZGLImageObject* image);
  void SetTextureFilter(bool smooth);
  void SetTextureWrap(bool repeat);
  void SetVertexArrays(const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                       const S2DVector* textureCoordinates, uint32_t vertexCount);
  // Whether an additive pass is needed.
  bool SetColorArrays(const S3DRenderingShader::ExactColorPair* colors, uint32_t vertexCount);
  void DisableArrays();

  // Set by the owning renderer.
  bool m_bLighting = false;
  bool m_bSmoothing = false;

  float GetEffectiveAlpha() const { return m_fpEffectiveAlpha; }
  float GetBaseAlpha() const { return m_fpBaseAlpha; }
  const float* GetTextureTransform() const { return m_texTransform; }
  const float* GetTransformedCoordinates() const { return m_arrayTexCoords.GetData(); }

 private:
  // The colour of a pair drawn without texture: rgbAdd × alpha over what
  // lies behind, which shows through by the mean of rgbMul.
  using ExactColorPair = S3DRenderingShader::ExactColorPair;
  void ConvertColorPair(const ZGLPixelPair& pair, float e, bool effect, float out[4]) const;
  void ConvertLevels(const ExactColorPair& pair, float e, bool effect, float out[4]) const;
  void ConvertColorPairs(const ExactColorPair* colors, uint32_t count, float* out) const;
  void ConvertMulColors(const ExactColorPair* colors, uint32_t count, float* out) const;
  void UseAddColorArray();
  void BeginAddPass(ZGLOpenGLContext* context);
  void EndAddPass(ZGLOpenGLContext* context);
  void ApplyBlend(ZGLOpenGLContext* context);
  void ApplyLitMaterial(const S3DSurfaceAttribute& surface, bool textured);
  void Draw(uint32_t mode, uint32_t indexCount, uint32_t vertexCount, const uint32_t* indices);
  static void GrowScratch(SSystem::SArray<float>& scratch, uint32_t floats);

  const S3DMaterial* m_pLastMaterial = nullptr;
  uint8_t m_nLastSide = 0;
  bool m_bAlphaBlend = false;
  bool m_bReplaceBlend = false;
  const S3DSurfaceAttribute* m_pCurrentSurface = nullptr;
  ZGLImageObject* m_pLastImage = nullptr;
  ZGLOpenGLTextureBuffer::GLResource* m_pLastTexture = nullptr;
  // u' = u·m00 + v·m10 + tx, v' = v·m11 + u·m01 + ty (m00, m01, m10, m11, tx, ty).
  float m_texTransform[6] = {1, 0, 0, 1, 0, 0};
  bool m_bEffectMul = false;
  bool m_bEffectAdd = false;
  float m_effectMul[3] = {1, 1, 1};
  float m_effectAdd[3] = {0, 0, 0};
  float m_fpBaseAlpha = 1.0f;
  float m_fpEffectiveAlpha = 1.0f;
  SSystem::SArray<float> m_arrayTexCoords;
  SSystem::SArray<float> m_arrayAddColors;
  SSystem::SArray<float> m_arrayMainColors;
  std::vector<S3DRenderingShader::ExactColorPair> m_arrayExactColors;
};

}  // namespace ZorvikGL
