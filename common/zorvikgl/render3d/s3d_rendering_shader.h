// ZorvikGL::S3DRenderingShader: the CPU vertex lighting of the software
// renderer. It turns a material's surface, optional vertex colours and the
// camera-space lights into one colour pair per vertex: the filter word
// (what the texel, or the background of an untextured pixel, is multiplied
// by) and the additive word, both 0x00RRGGBB.
//
// Arithmetic is integer per 8-bit channel with 256 as full scale; the
// geometry (normals, positions, light vectors) is single-precision float,
// every sum and product rounded to float, so that an outside reference can
// reproduce each byte. Only the colour channels are computed: the top byte
// of an input word is carried unchanged, a computed word has top byte 0.
// The same terms also come unrounded, in float, for renderers that hand
// float colours to GL.
//
// No lock: the owner sets the lights and fog and calls the shader from one
// thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "common/system/vkl_object.h"

namespace ZorvikGL {

struct S3DLightEntry;
struct S3DSurfaceAttribute;
struct S3DVertexColorPair;
struct S3DVertexPosition;

class ZORVIK_API S3DRenderingShader : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DRenderingShader, VKLObject)

 public:
  // One light in camera space. Directional colours are already scaled by
  // the brightness (rounded, limited to 0..256); a fog light keeps its
  // density (1 / brightness) in fpBrightness.
  struct LightRecord {
    float x, y, z;
    float dx, dy, dz;  // normalised when longer than 0
    uint32_t kind;
    float fpBrightness;
    float fpExponent;
    float fpCutOff;
    float fpSoftWidth;
    int32_t r, g, b;
    // The colour before rounding: r, g, b as floats.
    float exact[3];
  };

  // A vertex's colour pair before it is rounded to bytes: the filter and
  // additive channels in levels (0..255, fractions kept) and the top bytes
  // of the two words (0xFF000000 masks).
  struct ExactColorPair {
    float filter[3];
    float additive[3];
    uint32_t topFilter;
    uint32_t topAdditive;
  };

  S3DRenderingShader() = default;

  // Rebuilds the ambient sums and the three light tables from camera-space
  // entries (kinds other than ambient, vector, point, spot and fog are
  // ignored).
  void SetLights(const S3DLightEntry* entries, unsigned count);

  // Whether the surface changes a vertex's colour pair at all: without
  // given colours a surface that does not leaves them neutral.
  static bool ChangesColors(const S3DSurfaceAttribute& surface);

  // Base colours of the surface (optionally scaled by the vertex colours
  // in), then ApplyLighting. out may be in. Returns out.
  virtual S3DVertexColorPair* ComputeVertexColors(S3DVertexColorPair* out, const S3DSurfaceAttribute& surface,
                                                  const S3DVertexPosition* normals,
                                                  const S3DVertexPosition* positions,
                                                  const S3DVertexColorPair* in, unsigned count);
  // The same colours unrounded, full light taken as 255 as a GL program
  // takes it: what a renderer that hands float colours to GL draws with,
  // so that it paints what the programs paint within a level.
  ExactColorPair* ComputeExactVertexColors(ExactColorPair* out, const S3DSurfaceAttribute& surface,
                                           const S3DVertexPosition* normals, const S3DVertexPosition* positions,
                                           const S3DVertexColorPair* in, unsigned count) const;
  // Lighting, transparency or depth fading, fog lights and distance fog,
  // in place. Nothing for shading method 0 (low byte of the flags).
  virtual void ApplyLighting(const S3DSurfaceAttribute& surface, const S3DVertexPosition* normals,
                             const S3DVertexPosition* positions, S3DVertexColorPair* pairs, unsigned count);

  const std::vector<LightRecord>& DirectionalLights() const { return m_arrayVector; }
  const std::vector<LightRecord>& PointLights() const { return m_arrayPoint; }
  const std::vector<LightRecord>& FogLights() const { return m_arrayFog; }

  int32_t m_ambientR = 0;
  int32_t m_ambientG = 0;
  int32_t m_ambientB = 0;
  // Fog, set by the owner: on/off, 0x00RRGGBB, the start depth and
  // 1 / (end - start).
  uint32_t m_flagFog = 0;
  uint32_t m_rgbFog = 0;
  float m_zFogStart = 0.0f;
  float m_fogScale = 0.0f;

 private:
  std::vector<LightRecord> m_arrayVector;
  std::vector<LightRecord> m_arrayPoint;
  std::vector<LightRecord> m_arrayFog;
};

}  // namespace ZorvikGL
